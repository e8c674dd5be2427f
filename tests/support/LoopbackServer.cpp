/*
 * Plays scripted HTTP replies over real sockets in a separate thread, while the test queues
 * replies and reads back what arrived. Each connection gathers bytes until parseRequest() finds a
 * complete request; one locked step then records it, takes the next reply and wakes a waiting
 * test, and send() writes the reply after the lock is released. The mutex in Impl guards the
 * records, the reply queue, the default reply and the waiting loop, while the sockets belong to
 * the server thread.
 */
#include "LoopbackServer.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <deque>

namespace qv::test {

namespace {

std::optional<QByteArray> findHeader(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// A complete request at the front of `buffer`, or nothing yet.
std::optional<RecordedRequest> parseRequest(const QByteArray &buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    RecordedRequest request;
    // Splitting on '\n' leaves a '\r' that trimmed() takes off. value() gives an empty array for a
    // missing part, so a short request line leaves the target empty.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        // Only the first colon splits, so "Host: localhost:8080" keeps its port in the value.
        // Lines without a name are dropped.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    // A missing or unreadable length counts as 0, so such a request is complete at the blank line.
    // With headEnd at 50 and a length of 20, the buffer must hold 74 bytes.
    const qsizetype length = findHeader(request.headers, "Content-Length").value_or("0").toLongLong();
    if (buffer.size() - (headEnd + 4) < length)
        return std::nullopt;
    request.body = buffer.mid(headEnd + 4, length);
    return request;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

std::optional<QByteArray> RecordedRequest::header(const QByteArray &name) const { return findHeader(headers, name); }

ScriptedReply ScriptedReply::withBody(int status, QByteArray body, QByteArray contentType)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers.append({ "Content-Type", std::move(contentType) });
    return reply;
}

ScriptedReply &ScriptedReply::header(QByteArray name, QByteArray value)
{
    headers.append({ std::move(name), std::move(value) });
    return *this;
}

struct LoopbackServer::Impl
{
    QThread thread;
    // Parent of the server and, through it, of the sockets; work for `thread` is posted to this
    // object.
    QObject *context = nullptr; // lives in `thread`
    QTcpServer *server = nullptr; // lives in `thread`
    // Set before the constructor returns and not changed afterwards, so it is read without the
    // mutex.
    quint16 port = 0;

    mutable QMutex mutex;
    QList<RecordedRequest> requests;
    std::deque<ScriptedReply> queue;
    ScriptedReply defaultReply = ScriptedReply::withBody(404, QByteArray(), "text/plain");
    mutable QPointer<QEventLoop> waiting;

    // In the server thread from here on.
    void accept(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, answered] {
            const QByteArray data = socket->readAll();
            // Bytes that follow an answered request are read and dropped, so a connection gets one
            // reply at most.
            if (*answered)
                return;
            buffer->append(data);
            std::optional<RecordedRequest> request = parseRequest(*buffer);
            if (!request)
                return;
            *answered = true;
            ScriptedReply reply;
            {
                QMutexLocker lock(&mutex);
                requests.append(std::move(*request));
                if (queue.empty()) {
                    reply = defaultReply;
                } else {
                    reply = std::move(queue.front());
                    queue.pop_front();
                }
                // The loop belongs to the waiting thread, so quit is queued to run there. The lock
                // keeps the loop alive meanwhile, as waitForRequests() clears `waiting` under the
                // same mutex before its loop is destroyed.
                if (waiting)
                    QMetaObject::invokeMethod(waiting.data(), &QEventLoop::quit, Qt::QueuedConnection);
            }
            send(socket, reply);
        });
    }

    static void send(QTcpSocket *socket, const ScriptedReply &reply)
    {
        if (reply.hang)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        for (const auto &[name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        // Counts the whole body even when it is cut: 10 bytes with cutAfter at 4 announce 10 and
        // send 4.
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        const QByteArray payload = reply.cutAfter ? reply.body.left(*reply.cutAfter) : reply.body;
        const bool close = !reply.stallAfterCut;
        // Captures copies, since `reply` is gone when a delayed call runs. disconnectFromHost()
        // lets pending bytes go out before it closes.
        auto finish = [socket, payload, close] {
            socket->write(payload);
            if (close)
                socket->disconnectFromHost();
        };
        if (reply.bodyDelay.count() > 0) {
            socket->write(head);
            socket->flush();
            // With the socket as context, the call is dropped if the socket is deleted during the
            // pause.
            QTimer::singleShot(reply.bodyDelay, socket, finish);
        } else {
            socket->write(head);
            finish();
        }
    }
};

LoopbackServer::LoopbackServer()
    : m_impl(std::make_unique<Impl>())
{
    Impl *impl = m_impl.get();
    impl->thread.setObjectName(QStringLiteral("LoopbackServer"));
    impl->thread.start();
    impl->context = new QObject;
    impl->context->moveToThread(&impl->thread);
    // Blocks until the lambda has run, so the server is listening and `port` is set when the
    // constructor returns.
    QMetaObject::invokeMethod(
        impl->context,
        [impl] {
            impl->server = new QTcpServer(impl->context);
            if (!impl->server->listen(QHostAddress::LocalHost, 0))
                qFatal("LoopbackServer: cannot listen on 127.0.0.1");
            impl->port = impl->server->serverPort();
            QObject::connect(impl->server, &QTcpServer::newConnection, impl->context, [impl] {
                while (QTcpSocket *socket = impl->server->nextPendingConnection())
                    impl->accept(socket);
            });
        },
        Qt::BlockingQueuedConnection);
}

LoopbackServer::~LoopbackServer()
{
    Impl *impl = m_impl.get();
    // Sockets are children of the server, so hanging connections close here too.
    QMetaObject::invokeMethod(
        impl->context, [impl] { delete impl->context; }, Qt::BlockingQueuedConnection);
    // Comes after the context is deleted, which needs the thread's event loop still running. The
    // wait matters because a QThread must not be destroyed while it runs.
    impl->thread.quit();
    impl->thread.wait();
}

QUrl LoopbackServer::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_impl->port)); }

quint16 LoopbackServer::port() const { return m_impl->port; }

void LoopbackServer::enqueue(ScriptedReply reply)
{
    QMutexLocker lock(&m_impl->mutex);
    m_impl->queue.push_back(std::move(reply));
}

void LoopbackServer::setDefaultReply(ScriptedReply reply)
{
    QMutexLocker lock(&m_impl->mutex);
    m_impl->defaultReply = std::move(reply);
}

QList<RecordedRequest> LoopbackServer::requests() const
{
    QMutexLocker lock(&m_impl->mutex);
    return m_impl->requests;
}

int LoopbackServer::requestCount() const
{
    QMutexLocker lock(&m_impl->mutex);
    return int(m_impl->requests.size());
}

// `count` is the total since the server started, not new arrivals. Each recorded request wakes the
// loop, and the total is then checked again.
bool LoopbackServer::waitForRequests(int count, std::chrono::milliseconds timeout) const
{
    QEventLoop loop;
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    QDeadlineTimer deadline(timeout);
    while (true) {
        {
            QMutexLocker lock(&m_impl->mutex);
            if (m_impl->requests.size() >= count)
                break;
            if (deadline.hasExpired()) {
                m_impl->waiting = nullptr;
                return false;
            }
            // Set under the same lock as the check, so a request recorded just after it still
            // queues a quit, which is delivered once exec() runs.
            m_impl->waiting = &loop;
        }
        loop.exec();
    }
    QMutexLocker lock(&m_impl->mutex);
    m_impl->waiting = nullptr;
    return true;
}

quint16 closedLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    // Read before close(), since serverPort() gives 0 once the server no longer listens.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace qv::test
