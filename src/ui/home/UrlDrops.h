#pragma once

class QDropEvent;

namespace qv::ui {

// The canvas and its editor take drags and drops that carry URLs, with the
// proposed action, and ignore any other. Returns whether the event was taken.
// Drag-enter and drag-move events are drop events too.
bool acceptUrlDrop(QDropEvent *event);

} // namespace qv::ui
