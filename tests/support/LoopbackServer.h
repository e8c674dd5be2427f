#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

namespace qv::test {

// One request as the server received it.
struct RecordedRequest
{
    // "POST", "GET", ...
    QByteArray method;
    // The request target as sent: path and query, still percent-encoded.
    QByteArray target;
    // Header lines in order, names as sent.
    QList<QPair<QByteArray, QByteArray>> headers;
    // The body (Content-Length bytes).
    QByteArray body;

    // First header of that name, letter case ignored.
    std::optional<QByteArray> header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const { return header(name).has_value(); }
};

// What the server sends for one request.
struct ScriptedReply
{
    // Status code of the status line.
    int status = 200;
    // Header lines besides Content-Length and Connection, which the server adds.
    QList<QPair<QByteArray, QByteArray>> headers;
    // The whole body; Content-Length always announces all of it.
    QByteArray body;
    // Send only this many body bytes, then close: a reply cut off mid-body.
    std::optional<qsizetype> cutAfter;
    // Send the status line and headers at once and the body after this pause.
    std::chrono::milliseconds bodyDelay { 0 };
    // Send nothing at all and keep the connection open until the client gives
    // up or the server stops: for time-outs and cancellation.
    bool hang = false;
    // Send the headers and the first `cutAfter` bytes (or none), then keep the
    // connection open without closing it: a transfer stuck mid-body.
    bool stallAfterCut = false;

    // A reply with "Content-Type: application/json" (or `contentType`).
    static ScriptedReply withBody(int status, QByteArray body, QByteArray contentType = "application/json");
    ScriptedReply &header(QByteArray name, QByteArray value);
};

// A plain HTTP/1.1 server on 127.0.0.1 with an OS-chosen port, running in a
// thread of its own, so it answers whatever the test's thread is doing (an
// event loop, QCoro::waitFor, or a blocking wait for a child process).
//
// Replies are played back in the order they were queued, one per request;
// when the queue is empty the default reply (404, empty body) goes out. Every
// request is recorded with its exact method, target, headers and body. Each
// connection carries one request and is closed after the reply. Request bodies
// must come with Content-Length (chunked uploads are not understood).
//
//     LoopbackServer server;
//     server.enqueue(ScriptedReply::withBody(200, R"({"ok":true})"));
//     ... point the client at server.url() ...
//     EXPECT_EQ(server.requests().at(0).target, "/v1/responses");
// A loopback port nothing listens on (it was free a moment ago): for hosts that must not answer.
quint16 closedLoopbackPort();

class LoopbackServer
{
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    // "http://127.0.0.1:<port>".
    QUrl url() const;
    quint16 port() const;

    void enqueue(ScriptedReply reply);
    // Sent when no queued reply is left.
    void setDefaultReply(ScriptedReply reply);

    // Copies of what arrived so far, in arrival order.
    QList<RecordedRequest> requests() const;
    int requestCount() const;
    // Runs the calling thread's event loop until `count` requests have arrived
    // or `timeout` passes; true when they arrived.
    bool waitForRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace qv::test
