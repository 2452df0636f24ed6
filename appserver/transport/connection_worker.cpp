#include "connection_worker.h"

#include "call_log.h"
#include "dispatcher.h"

#include "core/remote_module.h"
#include "platform/lib/errors.h"

#include <QTcpSocket>

ConnectionWorker::ConnectionWorker(qintptr socketDescriptor, const ServerSettings& settings, quint64 number, QObject* parent)
    : QThread(parent), descriptor_(socketDescriptor), settings_(settings), number_(number)
{
}

void ConnectionWorker::run()
{
    const QString connectionName = QStringLiteral("erp-connection-%1").arg(number_);
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(descriptor_)) {
        logLine(QStringLiteral("connection %1 refused: %2").arg(number_).arg(socket.errorString()));
        return;
    }
    net::setLowDelay(socket);
    const QString who = QStringLiteral("connection %1 (%2:%3)").arg(number_).arg(socket.peerAddress().toString()).arg(socket.peerPort());
    logLine(who + QStringLiteral(" opened"));
    {
        Dispatcher dispatcher([&]() -> QSqlDatabase {
            if (QSqlDatabase::contains(connectionName)) {
                QSqlDatabase db = QSqlDatabase::database(connectionName, false);
                if (db.isOpen()) return db;
                closeDatabase(connectionName);
            }
            return openDatabase(settings_.database, connectionName);
        });
        serve(socket, dispatcher, who);
    }
    if (QSqlDatabase::contains(connectionName)) closeDatabase(connectionName);
}

void ConnectionWorker::serve(QTcpSocket& socket, Dispatcher& dispatcher, const QString& who)
{
    net::ReadLimits limits;
    limits.maxFrameSize = settings_.maxFrameSize;
    limits.idleTimeoutMs = -1;  // a screen keeps its connection open, idle, for its whole life
    limits.frameTimeoutMs = settings_.readTimeoutMs;
    limits.stopRequested = [this] { return stop_.load(); };

    for (;;) {
        net::ReadResult r = net::readFrame(socket, limits);
        switch (r.status) {
        case net::ReadStatus::Frame: {
            const QByteArray answer = dispatcher.handle(r.body);
            if (!net::writeFrame(socket, answer, settings_.readTimeoutMs)) {
                logLine(who + QStringLiteral(" closed: the reply could not be delivered"));
                socket.abort();
                return;
            }
            continue;
        }
        case net::ReadStatus::Closed:
            logLine(who + QStringLiteral(" closed by the client"));
            return;
        case net::ReadStatus::Truncated:
            logLine(who + QStringLiteral(" closed by the client in the middle of a message"));
            return;
        case net::ReadStatus::Timeout:
            logLine(who + QStringLiteral(" closed: a message stalled for more than %1 ms").arg(settings_.readTimeoutMs));
            socket.abort();
            return;
        case net::ReadStatus::Oversize: {
            logLine(who + QStringLiteral(" closed: message of %1 bytes, above the maximum of %2")
                              .arg(r.announced)
                              .arg(settings_.maxFrameSize));
            const QByteArray answer = Dispatcher::errorReply(
                QJsonValue(QJsonValue::Null), rpc::kInvalidRequest,
                QStringLiteral("A mensagem recebida tem %1 bytes, acima do máximo de %2 bytes aceito pelo servidor de aplicação.")
                    .arg(r.announced)
                    .arg(settings_.maxFrameSize));
            net::writeFrame(socket, answer, settings_.readTimeoutMs);
            socket.disconnectFromHost();
            if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(1000);
            return;
        }
        case net::ReadStatus::Stopped:
            logLine(who + QStringLiteral(" closed: the server is stopping"));
            socket.disconnectFromHost();
            return;
        case net::ReadStatus::Failed:
            logLine(who + QStringLiteral(" closed: %1").arg(r.error));
            socket.abort();
            return;
        }
    }
}
