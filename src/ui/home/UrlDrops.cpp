/*
 * Accepts by the presence of URLs alone; an event without MIME data is ignored too.
 */
#include "ui/home/UrlDrops.h"

#include <QDropEvent>
#include <QMimeData>

namespace qv::ui {

bool acceptUrlDrop(QDropEvent *event)
{
    if (!event->mimeData() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return false;
    }
    event->acceptProposedAction();
    return true;
}

} // namespace qv::ui
