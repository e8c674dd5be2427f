/*
 * Watches events of the whole application and restarts a one-shot timer on each key press, mouse
 * press, focus gain or input-method event. When the timer runs out, the flash time becomes 0 and
 * carets stay solid until the next such event.
 */
#include "ui/common/CaretBlink.h"

#include <QApplication>
#include <QEvent>

namespace qv::ui {

CaretBlink::CaretBlink(QApplication &app, int blinkForMs)
    : QObject(&app)
    , m_flashTime(QApplication::cursorFlashTime())
{
    m_stop.setSingleShot(true);
    m_stop.setInterval(blinkForMs);
    connect(&m_stop, &QTimer::timeout, this, [this] {
        m_paused = true;
        QApplication::setCursorFlashTime(0);
    });
    app.installEventFilter(this);
    m_stop.start();
}

bool CaretBlink::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
    case QEvent::InputMethod:
        resume();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CaretBlink::resume()
{
    // The flash time saved at construction is put back only after a pause; otherwise restarting
    // the timer is enough.
    if (m_paused) {
        m_paused = false;
        QApplication::setCursorFlashTime(m_flashTime);
    }
    m_stop.start();
}

} // namespace qv::ui
