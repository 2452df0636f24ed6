/*
 * Speaks the server's framed JSON-RPC over a bare QTcpSocket, so a test can also send bytes that
 * form no valid frame. Requests are built as compact JSON, framed and written out, and replies are
 * read back one frame at a time. The socket needs no event loop, because each step drives it with
 * a blocking wait.
 */
#include "raw_client.h"

#include "platform/net/frame.h"
#include "support/app_server.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>

RawClient::RawClient(const QString& host, int port)
{
    socket_.connectToHost(host, quint16(port));
    socket_.waitForConnected(10000);
}

RawClient::RawClient(const AppServerProcess& server, bool signIn) : RawClient(server.host(), server.port())
{
    if (!signIn) return;
    const QJsonObject reply = login(server.adminLogin(), server.adminPassword());
    // A refusal is recorded as a test failure without throwing, so the object still exists
    // afterwards, not signed in.
    if (!reply.contains(QLatin1String("result")))
        ADD_FAILURE() << "sign-in refused: " << QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
}

QJsonObject RawClient::login(const QString& login, const QString& password)
{
    sendFrame(requestBody(QStringLiteral("Server.Login"), QJsonArray{login, password}, 0));
    return readReply();
}

void RawClient::send(const QByteArray& bytes)
{
    socket_.write(bytes);
    // Waits until Qt's buffer is handed to the system. A failed wait, as after a close by the
    // server, also ends the loop.
    while (socket_.bytesToWrite() > 0 && socket_.waitForBytesWritten(10000)) {}
}

void RawClient::sendFrame(const QByteArray& body)
{
    send(net::encodeFrame(body));
}

QJsonObject RawClient::readReply(int timeoutMs)
{
    net::ReadLimits limits;
    limits.idleTimeoutMs = timeoutMs;
    limits.frameTimeoutMs = timeoutMs;
    const net::ReadResult r = net::readFrame(socket_, limits);
    // A timeout, a close and a frame that breaks the limits all give the same empty object.
    if (r.status != net::ReadStatus::Frame) return {};
    return QJsonDocument::fromJson(r.body).object();
}

bool RawClient::closedByServer(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (socket_.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        // Whatever still arrives is thrown away, so no reply can be read after this call.
        socket_.readAll();
        socket_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return socket_.state() != QAbstractSocket::ConnectedState;
}

QByteArray requestBody(const QString& method, const QJsonValue& params, int id)
{
    QJsonObject o{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    // Only an undefined value leaves the member out; an empty array is still sent.
    if (!params.isUndefined()) o["params"] = params;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString waitForLog(AppServerProcess& server, const QString& pattern)
{
    const QRegularExpression re(pattern);
    QDeadlineTimer deadline(10000);
    QString log;
    for (;;) {
        QCoreApplication::processEvents();
        log = server.log();
        // At the deadline the log comes back without a match, so the caller has to check the text
        // itself.
        if (log.contains(re) || deadline.hasExpired()) return log;
        QThread::msleep(20);
    }
}
