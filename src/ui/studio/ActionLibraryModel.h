#pragma once

// The action library as one flat list model: a header row before each section
// ("Pinned", "Recent", "All Actions") and one row per listed action. Actions are
// sorted and folded for search once per change of the list, so a search key
// only scans the folded texts (only the last matches when it narrows the
// search) and resets the rows.

#include "model/AIAction.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QHash>
#include <QList>
#include <QStyledItemDelegate>
#include <QUuid>
#include <optional>
#include <vector>

namespace qv::ui {

class ActionLibraryModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IsHeaderRole = Qt::UserRole + 1,
        ActionIDRole,
        SectionRole, // "pinned", "recent" or "all"
        SelectedRole, // the selected action's row
        PinnedRole,
        ProviderRole, // the short engine label
        SymbolRole,
        ColorRole,
        FirstInSectionRole,
        LastInSectionRole,
    };

    explicit ActionLibraryModel(QObject *parent = nullptr);

    // `visible` in any order (hidden kinds already left out), `recent` most recent first.
    void setActions(const QList<AIAction> &visible, const QList<QUuid> &recent, const QCollator &collator);
    void setRecent(const QList<QUuid> &recent);
    void setSelected(const std::optional<QUuid> &selected);
    void setQuery(const QString &query);
    QString query() const { return m_query; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    bool hasMatches() const { return m_matchCount > 0; }
    bool isSectionShown(const QString &section) const;
    // The rows of a section, in the order shown.
    QList<QModelIndex> rows(const QString &section) const;
    QModelIndex rowOf(const QUuid &id) const;
    bool isHeader(int row) const;
    // The action a row lists; null for a header or a row out of range.
    const AIAction *actionAt(int row) const;

private:
    struct Entry
    {
        AIAction action;
        // Name, prompt and skills as the search compares them.
        QString name;
        QString prompt;
        QString skills;
    };
    enum class Section { pinned, recent, all };
    struct Row
    {
        Section section;
        int entry = -1; // -1: the section's header
        bool first = false;
        bool last = false;
    };

    // Lists the rows again; with a replacement, over those entries, which take
    // the place of the current ones inside the reset.
    void rebuild(std::vector<Entry> *replacement = nullptr, QHash<QUuid, int> *replacementByID = nullptr);
    bool matches(const Entry &entry) const;
    static QString sectionName(Section section);

    std::vector<Entry> m_entries; // in display order
    QHash<QUuid, int> m_entryByID;
    QList<QUuid> m_recent;
    std::optional<QUuid> m_selected;
    QString m_query;
    QString m_needle;
    // Which entries the last search matched, and for which folded search: a longer
    // search that holds the last one only looks at those again.
    std::vector<char> m_matched;
    std::optional<QString> m_matchedNeedle;
    std::vector<Row> m_rows;
    QHash<QUuid, int> m_rowByID;
    int m_matchCount = 0;
    bool m_shows[3] = {};
};

// Paints a library row: symbol, elided name and engine label, then the
// selected and pinned marks at the right edge, inside the section's card.
class ActionLibraryDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where a row's name, engine label and marks go, for painting and for tests.
    struct Geometry
    {
        QRect box;
        QRect icon;
        QRect name;
        QRect provider;
        QRect check;
        QRect pin;
    };
    static Geometry geometry(const QRect &rowRect, const QModelIndex &index);
};

} // namespace qv::ui
