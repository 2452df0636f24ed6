#pragma once
// A remote data module: a named set of methods the application server serves.
// One instance lives per client connection, on that connection's thread, with that
// connection's own database handle.
#include "method_args.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// JSON-RPC error codes used in replies.
namespace rpc {
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kApplicationError = 1;  // a refusal meant for the user (validation, concurrency)
constexpr int kDatabaseError = 2;
constexpr int kNotSignedIn = 3;        // a module method before Server.Login
constexpr int kAccessDenied = 4;       // the signed-in user's role may not call the method
constexpr int kBadCredentials = 5;     // wrong login or password (one answer for both)
constexpr int kLoginLocked = 6;        // too many failed sign-ins in a row for that login
}  // namespace rpc

// Who the connection is signed in as; empty login before Server.Login. The dispatcher owns it
// and every module of the connection reads it (the audit trail records its login).
struct Caller {
    QString login;
    QString name;
    QString role;  // "fiscal-admin" or "fiscal-reader"
    bool signedIn() const { return !login.isEmpty(); }
};

class RemoteModule {
public:
    virtual ~RemoteModule() = default;
    // Runs one method with positional arguments and returns its payload.
    // Throws EServerError(message, rpc code) to answer with an error.
    virtual QJsonValue invoke(const QString& method, const QJsonArray& params) = 0;
    // The same payload as the compact JSON text that the reply carries (null for an
    // undefined value). By default the text of invoke's value; a module that can write the
    // text more cheaply than building the value answers here.
    virtual QByteArray invokeJson(const QString& method, const QJsonArray& params);
    // The same from the JSON text of the arguments (an array already checked as JSON by
    // JsonReader, and its elements; empty when the call has none). By default read into a
    // QJsonArray for invokeJson; a module that reads its arguments from the text answers here.
    virtual QByteArray invokeText(const QString& method, const ArgumentTexts& params);

    // Whether the method changes data: only a role that may write can call it (auth/roles.h).
    virtual bool changesData(const QString& method) const { return false; }

    // Set by the dispatcher when it creates the module; lives as long as the connection.
    void setCaller(const Caller* caller) { caller_ = caller; }

protected:
    const Caller& caller() const;

private:
    const Caller* caller_ = nullptr;
};

// The refusal of a method that a module does not have, worded alike by every module.
[[noreturn]] void throwUnknownMethod(const QString& module, const QString& method);

using RemoteModuleFactory = std::function<std::unique_ptr<RemoteModule>(QSqlDatabase db)>;

// Modules by name ("Fis01500.rdmParamFiscal"); filled at start-up, read by every connection.
class ModuleRegistry {
public:
    static void add(const QString& name, RemoteModuleFactory factory);
    static bool contains(const QString& name);
    static std::unique_ptr<RemoteModule> create(const QString& name, QSqlDatabase db);
    static QStringList names();
};
