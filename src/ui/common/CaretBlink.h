#pragma once

#include <QObject>
#include <QTimer>

class QApplication;

namespace qv::ui {

// A text caret blinks for a while after the last key press or click, then
// stays solid, as GNOME's own toolkit does, so an idle window arms no timer.
class CaretBlink final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBlinkForMs = 10000;

    explicit CaretBlink(QApplication &app, int blinkForMs = kBlinkForMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void resume();

    QTimer m_stop;
    int m_flashTime = 0;
    bool m_paused = false;
};

} // namespace qv::ui
