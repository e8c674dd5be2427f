#pragma once

#include "model/RunRecords.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace qv::ui {

class StatusPill;

// The status pill and the three icon buttons at the top of the canvas.
// A plain widget: values in through the setters, clicks out through signals.
class HomeTopBar final : public QWidget
{
    Q_OBJECT
public:
    explicit HomeTopBar(QWidget *parent = nullptr);

    void setStatus(const QString &providerLabel, const EngineState &state);

    QString shownStatusTitle() const;

Q_SIGNALS:
    void openActionsRequested();
    void openEngineRoomRequested();
    void moreRequested();

private:
    StatusPill *m_pill = nullptr;
};

} // namespace qv::ui
