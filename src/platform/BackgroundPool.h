#pragma once

#include <QCoreApplication>
#include <QThreadPool>

namespace qv {

// The pool our own work runs on. Qt's raster engine splits big fills over the
// global pool and waits for them, so a paint would wait behind a file read or a
// free of tens of MB there; it keeps that pool to itself.
inline QThreadPool *backgroundPool()
{
    static QThreadPool *const pool = [] {
        auto *created = new QThreadPool;
        // Drained with the application, as Qt drains its global pool.
        qAddPostRoutine([] { backgroundPool()->waitForDone(); });
        return created;
    }();
    return pool;
}

} // namespace qv
