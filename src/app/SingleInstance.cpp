#include "app/SingleInstance.h"

#include "platform/files/PrivateFiles.h"

#include <QByteArrayList>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace qv {

namespace {

// Line one names the protocol; then one line per URL (base64, so any text
// survives); an empty line ends the message. The answer is "OK".
constexpr char kGreeting[] = "QUENVARA-ACTIVATE-1";
constexpr char kAnswer[] = "OK\n";

enum class SocketFile { missing, ours, foreign };

SocketFile inspectSocketFile(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return SocketFile::missing;
    if (info.st_uid != ::getuid() || !S_ISSOCK(info.st_mode))
        return SocketFile::foreign;
    return SocketFile::ours;
}

bool peerIsSameUser(qintptr descriptor)
{
    struct ucred credentials
    {
    };
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

QByteArray encodeMessage(const QStringList &urls)
{
    QByteArray message = QByteArray(kGreeting) + '\n';
    for (const QString &url : urls)
        message += url.toUtf8().toBase64() + '\n';
    message += '\n';
    return message;
}

// The URLs of a whole message, or nothing while it is incomplete or malformed.
std::optional<QStringList> decodeMessage(const QByteArray &buffer, bool &malformed)
{
    malformed = false;
    if (!buffer.endsWith("\n\n"))
        return std::nullopt;
    QByteArrayList lines = buffer.split('\n');
    // split leaves two empty entries for the final "\n\n".
    lines.removeLast();
    lines.removeLast();
    if (lines.isEmpty() || lines.first() != kGreeting) {
        malformed = true;
        return std::nullopt;
    }
    QStringList urls;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto decoded = QByteArray::fromBase64Encoding(lines[i], QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            malformed = true;
            return std::nullopt;
        }
        urls.append(QString::fromUtf8(*decoded));
    }
    return urls;
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockDescriptor >= 0)
        ::close(m_lockDescriptor);
}

std::optional<QString> SingleInstance::defaultSocketPath()
{
    const std::optional<QString> folder = files::privateFolder();
    if (!folder)
        return std::nullopt;
    return QDir(*folder).filePath(QStringLiteral("instance.sock"));
}

SingleInstance::Role SingleInstance::start(const QStringList &urls)
{
    // The running instance holds this lock until it exits (the kernel drops it
    // when the process dies), so of any number of launches at the same moment
    // exactly one listens and every other one hands over to it.
    const QByteArray lockPath = QFile::encodeName(m_socketPath + QStringLiteral(".lock"));
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat info
    {
    };
    if (lock < 0 || ::fstat(lock, &info) != 0 || info.st_uid != ::getuid() || !S_ISREG(info.st_mode)) {
        qWarning("quenvara: cannot use the lock file %s; running without a single instance", lockPath.constData());
        if (lock >= 0)
            ::close(lock);
        return Role::standalone;
    }
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            switch (inspectSocketFile(m_socketPath)) {
            case SocketFile::foreign:
                qWarning("quenvara: %s is not a socket of this user; running without a single instance",
                    qPrintable(m_socketPath));
                ::close(lock);
                return Role::standalone;
            case SocketFile::ours:
                // Whoever listened on it held the lock until it died: nobody listens any more.
                QLocalServer::removeServer(m_socketPath);
                break;
            case SocketFile::missing:
                break;
            }
            if (!listen()) {
                ::close(lock);
                return Role::standalone;
            }
            m_lockDescriptor = lock;
            return Role::primary;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            qWarning("quenvara: cannot lock %s; running without a single instance", lockPath.constData());
            ::close(lock);
            return Role::standalone;
        }
        // Another launch is the running one, or is about to listen: never a second window.
        const int left = kHandOverTimeoutMs - int(waited.elapsed());
        if (left <= 0)
            break;
        if (inspectSocketFile(m_socketPath) == SocketFile::ours) {
            switch (handOver(urls, left)) {
            case HandOver::done:
                ::close(lock);
                return Role::handedOver;
            case HandOver::notAnswering:
                ::close(lock);
                return Role::notAnswering;
            case HandOver::nobodyListening:
                break;
            }
        }
        QThread::msleep(20);
    }
    ::close(lock);
    return Role::notAnswering;
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList &urls, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const auto left = [&] { return std::max(0, timeoutMs - int(elapsed.elapsed())); };
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    // Refused: a socket left by a crashed instance, or the new one is not listening yet.
    if (!socket.waitForConnected(left()))
        return HandOver::nobodyListening;
    if (!peerIsSameUser(socket.socketDescriptor()))
        return HandOver::notAnswering;
    const QByteArray message = encodeMessage(urls);
    if (message.size() > kMaxMessageBytes) {
        qWarning("quenvara: the URLs are too long to hand to the running window");
        return HandOver::notAnswering;
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(left()))
        return socket.state() == QLocalSocket::UnconnectedState ? HandOver::nobodyListening : HandOver::notAnswering;
    // The running instance answers once its event loop runs, after its window is built.
    QByteArray answer;
    while (answer.size() < qsizetype(sizeof kAnswer - 1)) {
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(left())) {
            answer += socket.readAll();
            continue;
        }
        answer += socket.readAll();
        if (answer.size() >= qsizetype(sizeof kAnswer - 1))
            break;
        // Closed without an answer: it died while starting; the lock tells who runs next.
        if (socket.state() == QLocalSocket::UnconnectedState)
            return HandOver::nobodyListening;
        if (left() == 0)
            return HandOver::notAnswering;
    }
    return answer.startsWith(kAnswer) ? HandOver::done : HandOver::notAnswering;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        qWarning("quenvara: cannot listen on %s: %s", qPrintable(m_socketPath), qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    return true;
}

void SingleInstance::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsSameUser(socket->socketDescriptor())) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A launch that stalls or sends too much is dropped.
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    deadline->start(kTimeoutMs);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, deadline] {
        *buffer += socket->readAll();
        bool malformed = false;
        const std::optional<QStringList> urls = decodeMessage(*buffer, malformed);
        if (malformed || buffer->size() > kMaxMessageBytes) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (!urls)
            return;
        deadline->stop();
        socket->write(kAnswer);
        socket->flush();
        socket->disconnectFromServer();
        Q_EMIT activationRequested(*urls);
    });
}

} // namespace qv
