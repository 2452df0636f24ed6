#pragma once
// Turns one request frame into one reply frame: parses and checks the JSON-RPC request, finds
// the module (created on first use, one instance per connection) and runs the method. Every
// failure becomes an error reply; nothing thrown by a module leaves this class.
// It also owns who the connection is signed in as: Server.Login sets it; before that only the
// Server module answers, and a role that only reads may not call a method that changes data.
#include "core/remote_module.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QSqlDatabase>
#include <functional>
#include <memory>

namespace rpc {
// The server cannot take the request now (connections or memory for requests in flight at their
// limit); the same request may succeed later.
constexpr int kServerBusy = -32000;
}  // namespace rpc

class Dispatcher {
public:
    // database: the connection's database, opened on the first call that needs it (throws EDatabaseError).
    explicit Dispatcher(std::function<QSqlDatabase()> database);
    ~Dispatcher();

    // The body is taken (moved in): it goes when the call ends.
    QByteArray handle(QByteArray requestBody);

    // An error reply not tied to any request (id null), e.g. for a frame refused before parsing.
    static QByteArray errorReply(const QJsonValue& id, int code, const QString& message);

private:
    RemoteModule* module(const QString& name);
    // Server.Login(login, password): binds the connection to the user (auth/sign_in.h).
    QJsonValue login(const ArgumentTexts& params);

    std::function<QSqlDatabase()> database_;
    Caller caller_;
    QHash<QString, std::shared_ptr<RemoteModule>> modules_;
    // The last method called, split into module and method: a screen calls the same few
    // methods over and over.
    struct Route {
        QString method;
        QByteArray text;  // the method's JSON text as the request wrote it
        QString moduleName;
        QString methodName;
    };
    Route route_;
};
