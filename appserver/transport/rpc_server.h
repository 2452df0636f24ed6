#pragma once
// The application server's listener: accepts connections and serves each one on its own thread,
// with its own database connection and its own module instances.
#include "platform/net/frame.h"
#include "platform/sql/database.h"

#include <QHostAddress>
#include <QSet>
#include <QTcpServer>

class ConnectionWorker;

struct ServerSettings {
    DbSettings database;
    qint64 maxFrameSize = net::kDefaultMaxFrameSize;
    int readTimeoutMs = net::kDefaultReadTimeoutMs;  // for a frame in progress and for writing a reply
};

class RpcServer : public QTcpServer {
    Q_OBJECT
public:
    explicit RpcServer(ServerSettings settings, QObject* parent = nullptr);
    ~RpcServer() override;

    // Stops accepting, asks every connection to end after its call in progress and waits for them.
    void shutdown();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    ServerSettings settings_;
    QSet<ConnectionWorker*> workers_;
    quint64 nextConnection_ = 1;
};
