/*
 * Serves one client connection from its opening to its end, on the calling thread. serveConnection
 * names the connection for the log, completes the TLS handshake when TLS is configured, and hands
 * a framed stream and a dispatcher to serve, which answers one request at a time until the client
 * leaves, a limit is broken or the server stops. The database handle is opened only when the
 * dispatcher first asks for it, and it is closed after the stream and dispatcher are gone.
 */
#include "connection_worker.h"

#include "call_log.h"
#include "dispatcher.h"
#include "request_budget.h"
#include "rpc_server.h"
#include "tls_channel.h"

#include "core/remote_module.h"
#include "platform/net/address.h"

#include <QDeadlineTimer>
#include <QHostAddress>

#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// How long a refused client may take to read its last reply before the connection is dropped.
constexpr int kLingerMs = 1000;

QString peerName(int fd)
{
    // Large enough for an IPv4 or an IPv6 address; the family found in it decides which structure
    // the port is read from.
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // A socket that has no peer any more still gets a name for the log, "?".
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return QStringLiteral("?");
    QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
    const int port = peer.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port)
                                                : ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
    return formatHostPort(address.toString(), port);
}

// Reads, handles and answers in strict turn, so one connection has at most one request in
// progress. Only an answered frame and a refused message go round the loop again; every other
// outcome returns and so ends the connection.
void serve(net::FrameStream& stream, Dispatcher& dispatcher, const ConnectionContext& context, const QString& who)
{
    const ServerSettings& settings = context.settings;
    BudgetShare share(context.budget);
    net::ReadLimits limits;
    limits.maxFrameSize = settings.maxFrameSize;
    limits.idleTimeoutMs = -1;  // a screen keeps its connection open, idle, for its whole life
    limits.frameTimeoutMs = settings.readTimeoutMs;
    // Asked with the announced length of a message, which is charged to this connection's share of
    // the common budget. The lambda keeps a reference to share, so both must stay in this
    // function.
    limits.admit = [&share](qint64 length) { return share.take(length); };

    for (;;) {
        net::ReadResult r = stream.read(limits);
        switch (r.status) {
        case net::ReadStatus::Frame: {
            const QByteArray answer = dispatcher.handle(std::move(r.body));
            // The request is spent: its share goes back before the reply leaves, so that a
            // client who has the reply never finds the budget still holding it.
            share.release();
            const bool delivered = stream.write(answer, settings.readTimeoutMs);
            // The request has already been handled here, so a lost reply does not mean that its
            // work was not done.
            if (!delivered) {
                logLine(who + QStringLiteral(" closed: the reply could not be delivered (%1)").arg(stream.errorString()));
                return;
            }
            continue;
        }
        // Lack of budget is a passing state, so the client gets a busy error and the connection
        // stays open for another try. The reply carries a null id because the message was turned
        // down by its length, before any request was parsed.
        case net::ReadStatus::Refused: {
            logLine(who + QStringLiteral(" refused a message of %1 bytes: the requests in flight fill the budget of %2 bytes")
                              .arg(r.announced)
                              .arg(context.budget.limit()));
            const QByteArray answer = Dispatcher::errorReply(
                QJsonValue(QJsonValue::Null), rpc::kServerBusy,
                QStringLiteral("O servidor de aplicação está ocupado com outras chamadas e não pôde receber esta "
                               "(%1 bytes). Tente novamente em instantes.")
                    .arg(r.announced));
            if (!stream.write(answer, settings.readTimeoutMs)) return;
            continue;
        }
        case net::ReadStatus::Closed:
            logLine(who + QStringLiteral(" closed by the client"));
            return;
        case net::ReadStatus::Truncated:
            logLine(who + QStringLiteral(" closed by the client in the middle of a message"));
            return;
        case net::ReadStatus::Timeout:
            logLine(who + QStringLiteral(" closed: a message stalled for more than %1 ms").arg(settings.readTimeoutMs));
            return;
        // Unlike a refusal for lack of budget, a message above the fixed maximum would fail again
        // on every retry, so the connection ends after the explanation.
        case net::ReadStatus::Oversize: {
            logLine(who + QStringLiteral(" closed: message of %1 bytes, above the maximum of %2")
                              .arg(r.announced)
                              .arg(settings.maxFrameSize));
            const QByteArray answer = Dispatcher::errorReply(
                QJsonValue(QJsonValue::Null), rpc::kInvalidRequest,
                QStringLiteral("A mensagem recebida tem %1 bytes, acima do máximo de %2 bytes aceito pelo servidor de aplicação.")
                    .arg(r.announced)
                    .arg(settings.maxFrameSize));
            // The result is not checked because the connection ends either way; finish then gives
            // the client up to kLingerMs to read the reply.
            stream.write(answer, settings.readTimeoutMs);
            stream.finish(kLingerMs);
            return;
        }
        case net::ReadStatus::Stopped:
            logLine(who + QStringLiteral(" closed: the server is stopping"));
            return;
        case net::ReadStatus::Failed:
            logLine(who + QStringLiteral(" closed: %1").arg(r.error));
            return;
        }
    }
}

// The server's side of the handshake, bounded like a message in progress. False when the
// connection ends here (a plain client is told why in one plain frame).
bool secure(TlsChannel& channel, int fd, const ConnectionContext& context, const QString& who)
{
    // The deadline is set once for the whole handshake, so a client that sends a little at a time
    // does not extend it.
    const int timeoutMs = context.settings.readTimeoutMs;
    switch (channel.accept(QDeadlineTimer(timeoutMs), context.stopFd)) {
    case HandshakeStatus::Done:
        return true;
    case HandshakeStatus::NotTls: {
        logLine(who + QStringLiteral(" refused: the client does not speak TLS"));
        // Writes straight on the socket, past the TLS channel, since a client that does not speak
        // TLS could not read an encrypted reply.
        net::FrameStream plain(fd, context.stopFd);
        plain.write(Dispatcher::errorReply(QJsonValue(QJsonValue::Null), rpc::kInvalidRequest,
                                           QStringLiteral("O servidor de aplicação aceita apenas conexões seguras (TLS) e "
                                                          "recusou esta conexão sem criptografia. Configure o cliente para "
                                                          "usar TLS.")),
                    timeoutMs);
        plain.finish(kLingerMs);
        return false;
    }
    case HandshakeStatus::Closed:
        logLine(who + QStringLiteral(" closed by the client during the TLS handshake"));
        return false;
    case HandshakeStatus::Timeout:
        logLine(who + QStringLiteral(" closed: the TLS handshake stalled for more than %1 ms").arg(timeoutMs));
        return false;
    case HandshakeStatus::Stopped:
        logLine(who + QStringLiteral(" closed: the server is stopping"));
        return false;
    case HandshakeStatus::Failed:
    // A handshake that accept leaves unfinished is treated as failed: no request is served without
    // a completed one.
    case HandshakeStatus::Pending:
        logLine(who + QStringLiteral(" closed: the TLS handshake failed (%1)").arg(channel.errorString()));
        return false;
    }
    return false;
}

}  // namespace

// Blocks until the connection is over. The context is used by reference throughout, so it must
// outlive the call.
void serveConnection(int fd, quint64 number, const ConnectionContext& context)
{
    // Comes first so that every later line of this thread, those of the handshake included,
    // carries the connection number.
    const LogConnectionScope scope(number);
    // Qt keeps database connections in a process-wide registry by name, so the number must be
    // unique among live connections; number 7 gives "erp-connection-7".
    const QString connectionName = QStringLiteral("erp-connection-%1").arg(number);
    net::setLowDelay(fd);
    const QString who = QStringLiteral("connection %1 (%2)").arg(number).arg(peerName(fd));
    logLine(who + QStringLiteral(" opened"));
    std::unique_ptr<net::ByteChannel> channel;
    if (context.settings.tls) {
        auto tls = std::make_unique<TlsChannel>(*context.settings.tls, fd);
        // A failed handshake returns before any database handle is opened.
        if (!secure(*tls, fd, context, who)) return;
        // secure needs the TlsChannel itself; from here on both kinds of connection are used
        // through the common ByteChannel.
        channel = std::move(tls);
    } else {
        channel = std::make_unique<net::PlainChannel>(fd);
    }
    {
        // The handle is prepared once and then shared by every session of the connection (the
        // sign-in's and the modules'): each session opens what it needs through it.
        bool prepared = false;
        // The lambda captures prepared and connectionName by reference, so both are declared
        // before the dispatcher and outlive it.
        Dispatcher dispatcher([&]() -> QSqlDatabase {
            // The false keeps Qt from opening the connection as a side effect of the lookup.
            if (prepared) return QSqlDatabase::database(connectionName, false);
            // An entry found while prepared is still false was left by an attempt that threw in
            // openDatabase; it is closed so that the name can be used again.
            if (QSqlDatabase::contains(connectionName)) closeDatabase(connectionName);
            QSqlDatabase db = openDatabase(context.settings.database, connectionName);
            prepared = true;
            return db;
        });
        net::FrameStream stream(*channel, context.stopFd);
        serve(stream, dispatcher, context, who);
    }
    // Placed after the inner block so that the dispatcher is destroyed before the handle is
    // closed. A client that never needed the database leaves nothing to close.
    if (QSqlDatabase::contains(connectionName)) closeDatabase(connectionName);
}
