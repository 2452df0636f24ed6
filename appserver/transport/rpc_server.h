#pragma once
// The application server's listener: accepts connections and serves each one on its own thread,
// with its own database connection and its own module instances. A thread reads a request,
// runs it and writes its reply itself, blocking on its socket, with no event loop and no hand-off.
//
// Limits keep one client from hurting the others: a cap on connections (one above it gets an
// error reply and is closed), a budget for the requests in flight, and a pause in accepting,
// never an end of the process, when the system runs out of descriptors.
#include "platform/net/frame.h"
#include "platform/sql/database.h"

#include <QHostAddress>
#include <QString>

#include <memory>

class TlsServerContext;

struct ServerSettings {
    DbSettings database;
    qint64 maxFrameSize = net::kDefaultMaxRequestSize;
    int readTimeoutMs = net::kDefaultReadTimeoutMs;  // for a frame in progress and for writing a reply
    int maxConnections = 1000;
    qint64 requestMemory = 64 * 1024 * 1024;         // request bytes in flight at once, over all connections
    // Set: every connection speaks TLS, and a plain client is refused; null: plain TCP.
    std::shared_ptr<const TlsServerContext> tls;
};

class RpcServer {
public:
    explicit RpcServer(ServerSettings settings);
    ~RpcServer();
    RpcServer(const RpcServer&) = delete;
    RpcServer& operator=(const RpcServer&) = delete;

    // Binds and listens with the system's largest backlog. False with errorString() on failure.
    bool listen(const QHostAddress& address, quint16 port);
    QString errorString() const;
    QHostAddress serverAddress() const;
    quint16 serverPort() const;

    // Accepts and serves until stop() is asked, then ends every connection (each after the call
    // it is running) and returns.
    void run();
    // Safe from any thread and from a signal handler.
    void stop();

private:
    struct State;
    std::unique_ptr<State> d_;
};
