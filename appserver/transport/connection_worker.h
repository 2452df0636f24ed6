#pragma once
// One client connection, served on its own thread: reads request frames, answers each one, and
// ends when the client leaves, breaks the framing, stalls in the middle of a frame, or the
// server stops. The database connection and the modules live and die on this thread.
#include "rpc_server.h"

#include <QThread>
#include <atomic>

class ConnectionWorker : public QThread {
    Q_OBJECT
public:
    ConnectionWorker(qintptr socketDescriptor, const ServerSettings& settings, quint64 number, QObject* parent = nullptr);

    void requestStop() { stop_ = true; }

protected:
    void run() override;

private:
    void serve(class QTcpSocket& socket, class Dispatcher& dispatcher, const QString& who);

    qintptr descriptor_;
    ServerSettings settings_;
    quint64 number_;
    std::atomic<bool> stop_{false};
};
