#pragma once
// The screen's connection to the application server: one persistent TCP connection over which
// the methods of one remote data module are called by name with positional arguments. Calls
// block the calling thread until the reply arrives, without an event loop (docs/protocol.md).
#include "platform/data/packet.h"
#include "platform/net/address.h"
#include "platform/net/frame.h"
#include "platform/net/server_socket.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class JsonReader;
class QTcpSocket;
class TNetConnection;

// Who a connection is signed in as (the reply of Server.Login).
struct TSignedInUser {
    QString login;
    QString name;
    QString role;
};

// The remote data module's server object: methods are called on it by name.
class TAppServer {
public:
    // Sends one request and waits for its reply. Returns the raw reply, which CheckResultServ
    // turns into the payload. A server error comes back inside the reply, or is raised as
    // EServerError when the connection's ThrowException is set. Transport failures raise
    // EConnectionError and leave the connection closed; the next call connects again.
    // A request that was sent but got no reply raises EOutcomeUnknown.
    QJsonValue Call(const QString& method, const QJsonArray& args = {});
    // The same call, answering the text of the reply's result (checked as JSON) for a reader
    // that takes packets straight from it (DataPacket::fromText): no JSON tree is built. A
    // server error raises EServerError, as CheckResultServ with raise would.
    QByteArray CallText(const QString& method, const QJsonArray& args = {});
    // The same call, its result read as a data packet (DataPacket::read) in the one walk that
    // checks the reply: the same packet and the same errors as DataPacket::fromText over CallText.
    DataPacket CallPacket(const QString& method, const QJsonArray& args = {});
    // The same for a result that is a list of `count` packets; none (and no packet read, nor
    // refused) when the result is no such list, for the caller to say so.
    std::optional<QList<DataPacket>> CallPackets(const QString& method, const QJsonArray& args, qsizetype count);
    // Call, with the arguments already written as the JSON text of their list (a caller
    // that writes a delta's text straight, Delta::toSentText): sent as they are.
    QJsonValue CallWithArgsText(const QString& method, const QByteArray& argsText);

private:
    friend class TNetConnection;
    explicit TAppServer(TNetConnection& connection) : connection_(connection) {}
    TNetConnection& connection_;
};

class TNetConnection : public QObject {
    Q_OBJECT
public:
    explicit TNetConnection(QObject* parent = nullptr);
    ~TNetConnection() override;

    QString ServerName;  // the remote data module, e.g. "Fis01500.rdmParamFiscal"
    QString Host = QStringLiteral("127.0.0.1");
    int Port = 0;
    // Several servers of one database, for a client without a balancer in front of them: when
    // not empty, Open connects to the first of them that answers, starting after one that was
    // lost, and Host and Port then name it. One balancer address needs no list.
    QList<HostPort> Servers;
    // Runs just before every connect, so that it can set Host and Port (or Servers), and User
    // and Password.
    std::function<void(TNetConnection&)> OnBeforeConnect;
    // The user to sign in as (Server.Login) after every connect, before the first call; empty:
    // no sign-in (only the Server module's health checks answer then).
    QString User;
    QString Password;
    // False: a server error is returned inside the reply for CheckResultServ to raise.
    // True: the call raises EServerError itself.
    bool ThrowException = false;
    // TLS, verified against the system's authorities or those of Tls.caFile; off: plain TCP.
    net::TlsSettings Tls;
    int ConnectTimeout = 10 * 1000;             // milliseconds, the TLS handshake included
    int ReadTimeout = net::kDefaultReadTimeoutMs;  // milliseconds a reply may take
    // Milliseconds the reply to the sign-in may take at least: checking a password is slow on
    // purpose, and on a busy server it waits for its turn.
    int SignInTimeout = 30 * 1000;
    qint64 MaxFrameSize = net::kDefaultMaxFrameSize;

    bool Connected() const;
    void SetConnected(bool connected);
    void Open();   // runs OnBeforeConnect, then connects; throws EConnectionError
    void Close();  // no-op when closed

    TAppServer& AppServer() { return appServer_; }

    // "host:port" as used in messages.
    QString Address() const;

    // The user of the last sign-in; empty before the first one.
    const TSignedInUser& SignedInAs() const { return signedInAs_; }

private:
    friend class TAppServer;
    // What the reply checks look at, from either reader of the reply.
    struct ReplyParts {
        bool valid = false;  // a JSON object
        QJsonValue id;
        bool hasResult = false;
        bool hasError = false;  // an "error" that is an object
        QJsonObject error;
    };
    void prepareCall();  // connected, to a named module
    QJsonValue call(const QString& method, const QByteArray& argsText);
    QByteArray callText(const QString& method, const QJsonArray& args);
    // A call whose result `read` takes from the reply as the walk that checks the reply gets to
    // it. A reply in any other form than a plain success, or whose result `read` gives up on
    // (false, or a refusal), is checked again as callText checks it, and its result's text goes
    // to `readText`: the same outcome, the same errors.
    void callReading(const QString& method, const QJsonArray& args, const std::function<bool(JsonReader&)>& read,
                     const std::function<void(const QByteArray&)>& readText);
    // The reply's result text, the reply checked as a whole first; a server error raises.
    QByteArray resultText(const QByteArray& body, const QString& method, qint64 id);
    // Sends a request for the module's method and returns its reply object.
    QJsonObject exchange(const QString& moduleName, const QString& method, const QByteArray& argsText, int timeoutMs);
    // Sends the request and reads the reply's body within timeoutMs; transport failures raise.
    QByteArray send(const QString& moduleName, const QString& method, const QByteArray& argsText, qint64* sentId,
                    int timeoutMs);
    void checkReply(const ReplyParts& reply, const QString& method, qint64 id);
    void signIn();  // throws EServerError (refused) or EConnectionError, closed either way
    void lose();  // closes after a failure
    [[noreturn]] void fail(const QString& message);
    [[noreturn]] void failUnknown(const QString& message);
    void connectTo(const HostPort& server);
    QString sendErrorText() const;

    TSignedInUser signedInAs_;
    bool signingIn_ = false;  // a lost reply to Server.Login is no unknown outcome: it changes nothing
    qsizetype preferred_ = -1;  // in Servers: the one to try first; -1 before the first Open

    // TLS goes through Qt's socket; plain TCP is the descriptor alone, read and written in frames
    // straight by the call, with no event loop nor Qt's buffers in between.
    std::unique_ptr<QTcpSocket> socket_;
    int fd_ = -1;
    std::unique_ptr<net::FrameStream> stream_;
    TAppServer appServer_{*this};
    qint64 nextId_ = 1;
};

// The reply check: the payload of a successful reply; for an error reply, with raise true,
// throws EServerError with the server's message and code (raise false returns an undefined
// value instead). number is reserved; callers pass 0.
QJsonValue CheckResultServ(const QJsonValue& reply, bool raise, int number);
