#include "platform/memory/PageRelease.h"

#include "platform/BackgroundPool.h"

#include <algorithm>
#include <atomic>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <unistd.h>

namespace qv {
namespace {

constexpr quintptr kStepBytes = 2 << 20;
// Smaller buffers are freed where they are let go.
constexpr qsizetype kBackgroundBytes = 1 << 20;

// The whole pages inside [data, data + bytes): the allocator's own words around
// them stay untouched.
void releasePages(const void *data, qsizetype bytes)
{
    if (bytes < qsizetype(2 * kStepBytes))
        return;
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    // Start rounds up and end rounds down: with 4096-byte pages, data at 0x1010 begins at 0x2000.
    const quintptr begin = (reinterpret_cast<quintptr>(data) + page - 1) & ~(page - 1);
    const quintptr end = (reinterpret_cast<quintptr>(data) + quintptr(bytes)) & ~(page - 1);
    for (quintptr at = begin; at < end; at += kStepBytes)
        madvise(reinterpret_cast<void *>(at), std::min(kStepBytes, end - at), MADV_DONTNEED);
}

template <class Buffer> void handOver(Buffer &buffer, qsizetype bytes)
{
    // Moved rather than copied: a second reference would make isDetached() false in the worker and
    // skip the stepped release.
    if (bytes >= kBackgroundBytes && buffer.isDetached())
        backgroundPool()->start([doomed = std::move(buffer)]() mutable { releaseInSteps(doomed); });
}

} // namespace

void releaseInSteps(QString &buffer)
{
    if (buffer.isDetached())
        releasePages(buffer.constData(), buffer.size() * qsizetype(sizeof(QChar)));
    buffer = QString();
}

void releaseInSteps(QByteArray &buffer)
{
    if (buffer.isDetached())
        releasePages(buffer.constData(), buffer.size());
    buffer = QByteArray();
}

void releaseInBackground(QString buffer) { handOver(buffer, buffer.size() * qsizetype(sizeof(QChar))); }

void releaseInBackground(QByteArray buffer) { handOver(buffer, buffer.size()); }

void returnFreeMemory()
{
#if defined(__GLIBC__)
    static std::atomic_bool pending { false };
    if (pending.exchange(true))
        return;
    backgroundPool()->start([] {
        // Cleared first: what is freed while the trim runs gets a trim of its own.
        pending = false;
        malloc_trim(0);
    });
#endif
}

} // namespace qv
