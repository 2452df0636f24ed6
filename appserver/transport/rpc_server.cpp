#include "rpc_server.h"

#include "connection_worker.h"

RpcServer::RpcServer(ServerSettings settings, QObject* parent) : QTcpServer(parent), settings_(std::move(settings)) {}

RpcServer::~RpcServer() { shutdown(); }

void RpcServer::incomingConnection(qintptr socketDescriptor)
{
    auto* worker = new ConnectionWorker(socketDescriptor, settings_, nextConnection_++);
    workers_.insert(worker);
    connect(worker, &QThread::finished, this, [this, worker] {
        // A worker already reaped by shutdown() is no longer in the set.
        if (workers_.remove(worker)) worker->deleteLater();
    });
    worker->start();
}

void RpcServer::shutdown()
{
    close();
    for (ConnectionWorker* w : std::as_const(workers_)) w->requestStop();
    for (ConnectionWorker* w : std::as_const(workers_)) w->wait();
    qDeleteAll(workers_);
    workers_.clear();
}
