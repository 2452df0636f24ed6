#pragma once
// A client that writes whatever bytes a test wants to the server, to see how it copes.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTcpSocket>

class AppServerProcess;

class RawClient {
public:
    // Connects without signing in.
    RawClient(const QString& host, int port);
    // Connects to the server and, unless told otherwise, signs in as its administrator (a
    // failed sign-in fails the test).
    explicit RawClient(const AppServerProcess& server, bool signIn = true);
    // Sends Server.Login and returns its reply.
    QJsonObject login(const QString& login, const QString& password);
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray& bytes);
    void sendFrame(const QByteArray& body);
    // The next reply frame; an empty object when the server closed instead (or nothing came in time).
    QJsonObject readReply(int timeoutMs = 10000);
    // True when the server closed the connection within the time.
    bool closedByServer(int timeoutMs = 10000);

private:
    QTcpSocket socket_;
};

// Waits (up to 10 s) until the server's stderr holds text matching the pattern; returns the log.
QString waitForLog(AppServerProcess& server, const QString& pattern);

// A request body as the screen's connection sends it.
QByteArray requestBody(const QString& method, const QJsonValue& params, int id = 1);
