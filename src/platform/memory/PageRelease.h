#pragma once

#include <QByteArray>
#include <QString>

namespace qv {

// Empties `buffer`, giving a big one's pages back to the system a few MB at a
// time first. Freeing tens of MB at once is one munmap that holds the process's
// memory map for as long as it takes, and the window's thread waits on it at its
// next page fault or allocation; releasing in steps only ever holds it shared,
// and briefly. Meant for a worker thread, for a buffer nobody else shares.
void releaseInSteps(QString &buffer);
void releaseInSteps(QByteArray &buffer);

// Hands a big buffer to a worker that releases it as above; a small one is freed here.
void releaseInBackground(QString buffer);
void releaseInBackground(QByteArray buffer);

// Hands the allocator's free memory back to the system on a worker: after a big
// text or image is freed, glibc keeps most of it in its arenas. Calls made while
// one is pending are folded into it.
void returnFreeMemory();

} // namespace qv
