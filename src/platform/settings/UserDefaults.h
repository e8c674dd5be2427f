#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace qv {

// The typed key-value store that every process of the app shares (the window,
// the command-line entry and the share-side writer). Values are data (bytes),
// Boolean or string; a key holds one of them. A change is seen by every read
// at once and reaches the disk at once, or soon after where the defaults
// write in the background (waitForWrites() then waits for it); reads come
// from what was last read, so call reload() where another process may have
// written in the meantime.
class UserDefaults
{
public:
    virtual ~UserDefaults() = default;

    // The bytes under `key`; nothing when the key is absent or holds no data value.
    virtual std::optional<QByteArray> data(const QString &key) const = 0;
    virtual void setData(const QString &key, const QByteArray &value) = 0;

    // The Boolean reading of any value: a Boolean as is; a string is true for
    // "true", "yes" or a non-zero number in any case; everything else is false.
    virtual bool boolValue(const QString &key) const = 0;
    virtual void setBool(const QString &key, bool value) = 0;

    // The text under `key`; nothing when the key is absent or holds no string.
    virtual std::optional<QString> string(const QString &key) const = 0;
    virtual void setString(const QString &key, const QString &value) = 0;

    // Whether any value is stored under `key`.
    virtual bool contains(const QString &key) const = 0;
    virtual void remove(const QString &key) = 0;

    // Re-reads what other processes wrote.
    virtual void reload() = 0;

    // Runs `change` as one step: it reads the values as they are now and, for
    // defaults shared with other processes, no other process writes between
    // that read and its writes, which land together when it returns. Lets a
    // process fill in a missing value only if no other one just did.
    virtual void atomically(const std::function<void()> &change) { change(); }

    // Runs `change` and writes what it changed in one write, without the
    // fresh read that atomically() makes first: for changes of this process's
    // own values, which need not wait for the disk.
    virtual void together(const std::function<void()> &change) { change(); }

    // Returns once every change made so far is written (or its write failed
    // and it waits for the next one).
    virtual void waitForWrites() { }

    // Called after a write that found the file damaged, emptied or deleted
    // and put back the keys this process still held. `keptAs` names the copy
    // of the damaged file; empty when there was nothing to keep.
    using RestoreObserver = std::function<void(const QString &keptAs)>;
    virtual void setRestoreObserver(RestoreObserver observer) { (void)observer; }
};

} // namespace qv
