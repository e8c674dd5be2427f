#include "app/SingleInstance.h"

#include "platform/files/PrivateFiles.h"

#include <QByteArrayList>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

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
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return SocketFile::missing;
    if (info.st_uid != ::getuid() || !S_ISSOCK(info.st_mode))
        return SocketFile::foreign;
    return SocketFile::ours;
}

bool peerIsSameUser(qintptr descriptor)
{
    struct ucred credentials {};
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
    // Two launches at the same moment must not both become the running one.
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(kTimeoutMs))
        return Role::standalone;

    switch (inspectSocketFile(m_socketPath)) {
    case SocketFile::foreign:
        qWarning("quenvara: %s is not a socket of this user; running without a single instance",
                 qPrintable(m_socketPath));
        return Role::standalone;
    case SocketFile::ours: {
        const Role role = handOver(urls);
        if (role != Role::standalone)
            return role;
        // Nobody listens: a crashed instance left it behind.
        QLocalServer::removeServer(m_socketPath);
        break;
    }
    case SocketFile::missing:
        break;
    }
    return listen() ? Role::primary : Role::standalone;
}

SingleInstance::Role SingleInstance::handOver(const QStringList &urls)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kTimeoutMs))
        return Role::standalone;
    if (!peerIsSameUser(socket.socketDescriptor()))
        return Role::notAnswering;
    const QByteArray message = encodeMessage(urls);
    if (message.size() > kMaxMessageBytes) {
        qWarning("quenvara: the URLs are too long to hand to the running window");
        return Role::notAnswering;
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(kTimeoutMs))
        return Role::notAnswering;
    QByteArray answer;
    while (answer.size() < qsizetype(sizeof kAnswer - 1) && socket.waitForReadyRead(kTimeoutMs))
        answer += socket.readAll();
    return answer.startsWith(kAnswer) ? Role::handedOver : Role::notAnswering;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        qWarning("quenvara: cannot listen on %s: %s", qPrintable(m_socketPath),
                 qPrintable(m_server->errorString()));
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
