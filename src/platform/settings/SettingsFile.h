#pragma once

#include "platform/settings/DefaultsValue.h"
#include "platform/settings/UserDefaults.h"

#include <QMap>

#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace qv {

// Defaults kept in one file that several processes share. Every change is
// written at once under an advisory lock: the writer re-reads the file when
// another process changed it, applies only its own changed keys and replaces
// the file atomically, so concurrent writers of different keys lose nothing
// and a crash leaves the old or the new file, never a torn one. The file is
// 0600 in a 0700 folder; a file that can't be read reads as empty.
class SettingsFileDefaults final : public UserDefaults
{
public:
    explicit SettingsFileDefaults(QString filePath);

    std::optional<QByteArray> data(const QString &key) const override;
    void setData(const QString &key, const QByteArray &value) override;
    bool boolValue(const QString &key) const override;
    void setBool(const QString &key, bool value) override;
    std::optional<QString> string(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    bool contains(const QString &key) const override;
    void remove(const QString &key) override;
    void reload() override;

    QString filePath() const { return m_path; }

    // Whether the file can serve as defaults: its folder is (or can be made) a
    // usable directory and the file, when present, is a readable, writable
    // regular file. May create the folder.
    static bool canOpen(const QString &filePath);

private:
    // Identity of the file as last read or written; a different one means
    // another process replaced it. The token alone would do; the rest saves
    // reading it when the file plainly changed.
    struct Stamp
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        quint64 writeToken = 0;
        static Stamp of(const struct stat &info, quint64 writeToken);
        bool operator==(const Stamp &) const = default;
    };
    using Values = QMap<QString, DefaultsValue>;

    std::optional<DefaultsValue> value(const QString &key) const;
    void change(const QString &key, std::optional<DefaultsValue> value);
    bool refreshFromDiskLocked();
    bool flushLocked();

    QString m_path;
    mutable std::mutex m_mutex;
    Values m_values;
    // Changes not yet on disk (nothing = removed); kept until a write succeeds.
    QMap<QString, std::optional<DefaultsValue>> m_pending;
    std::optional<Stamp> m_stamp;
};

// The settings file of the app's shared suite, in the XDG config folder.
QString sharedDefaultsPath();
// The app's own settings file, used when the suite's can't be opened.
QString applicationDefaultsPath();
// Opens the shared suite's defaults, falling back to the app's own.
std::unique_ptr<UserDefaults> openSharedDefaults();

} // namespace qv
