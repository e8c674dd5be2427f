#pragma once

// The sidebar's rows as one flat list model: the "Quick Actions" header, the
// pinned actions, the "All Actions" header, then the rest. Rows keep only what
// they show; texts, fonts and icons are made when the view asks for them, so
// ten thousand actions cost no item objects and no icons painted up front.

#include "model/AIAction.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QUuid>
#include <vector>

namespace qv::ui {

class ActionSidebarModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        // The row's action id; a null id for a header.
        ActionIDRole = Qt::UserRole + 1,
    };

    explicit ActionSidebarModel(QObject *parent = nullptr);

    // Both lists in display order. Resets the rows only when what a row shows
    // changed; returns whether it did.
    bool setActions(const std::vector<const AIAction *> &pinned, const std::vector<const AIAction *> &all);
    // The colours and fonts follow the theme: every row repaints.
    void themeChanged();

    // The first row listing `id`, or an invalid index.
    QModelIndex rowOf(const QUuid &id) const;
    QUuid actionIDAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Row
    {
        bool header = false;
        QUuid id;
        QString name;
        QString icon;
        QString colorHex;
        bool operator==(const Row &) const = default;
    };
    static std::vector<Row> rowsFor(
        const std::vector<const AIAction *> &pinned, const std::vector<const AIAction *> &all);

    std::vector<Row> m_rows;
};

} // namespace qv::ui
