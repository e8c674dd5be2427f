#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace qv {

// One running Quenvara per user. The running instance holds a lock file for its
// whole life and listens on a socket in the user's private runtime folder; a
// later launch finds the lock held, waits for the socket and hands its URLs
// (possibly none) to it, then exits. Both ends check that the other is the same user.
class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        // This process is the running instance; URLs from later launches arrive as activationRequested.
        primary,
        // The URLs were handed to the running instance; this process should exit.
        handedOver,
        // A running instance holds the lock but did not take the URLs in time.
        notAnswering,
        // No instance could be set up (no safe folder, a socket owned by someone else): run alone.
        standalone,
    };

    // The largest message a launch may send, and how long the running one waits for it.
    static constexpr qint64 kMaxMessageBytes = 64 * 1024;
    static constexpr int kTimeoutMs = 2000;
    // How long a later launch waits for a starting instance to listen and answer
    // (a busy desktop can take seconds to build the first window).
    static constexpr int kHandOverTimeoutMs = 30000;

    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // "<private folder>/instance.sock"; absent when no private folder can be made.
    static std::optional<QString> defaultSocketPath();

    Role start(const QStringList &urls);
    QString socketPath() const { return m_socketPath; }

Q_SIGNALS:
    // A later launch asked to be shown, with its URLs as given (possibly none).
    void activationRequested(const QStringList &urls);

private:
    enum class HandOver { done, notAnswering, nobodyListening };
    HandOver handOver(const QStringList &urls, int timeoutMs);
    bool listen();
    void serve(QLocalSocket *socket);

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
    // The open lock file while this process is the running instance; -1 otherwise.
    int m_lockDescriptor = -1;
};

} // namespace qv
