/*
 * Calls methods of a remote application server with JSON-RPC requests, one at a time, and hands
 * the reply back as a JSON object, as text or as data packets. A call checks or reopens the
 * connection, sends one frame and blocks until its reply arrives, which must carry the request's
 * id. A TLS connection lives in socket_, a plain one in fd_ and stream_; Close clears both. Errors
 * tell the caller whether the server may have executed the call: EOutcomeUnknown says that it may
 * have, EConnectionError that no result is to be expected.
 */
#include "platform/net/net_connection.h"

#include "platform/data/json_reader.h"
#include "platform/data/packet.h"
#include "platform/data/packet_values.h"
#include "platform/lib/errors.h"
#include "platform/net/address.h"
#include "platform/net/byte_channel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <algorithm>

#include <unistd.h>

namespace {

using net::socketErrorText;

// The JSON text of an argument list, as the request carries it.
QByteArray argsTextOf(const QJsonArray& args)
{
    QByteArray out;
    appendJsonValue(out, args);
    return out;
}

// "1 segundo", "1,5 segundo", "30 segundos": pt-BR takes the plural from two on.
QString secondsText(int milliseconds)
{
    const double seconds = milliseconds / 1000.0;
    // Format 'g' drops trailing zeros: 30000 gives "30" and 1500 gives "1,5".
    const QString number = QString::number(seconds, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(','));
    return number + (seconds < 2 ? QStringLiteral(" segundo") : QStringLiteral(" segundos"));
}

}  // namespace

// Returns the whole reply object, not just its result; CheckResultServ takes the result out of it.
QJsonValue TAppServer::Call(const QString& method, const QJsonArray& args)
{
    return connection_.call(method, argsTextOf(args));
}

// The text goes into the request as it is, so it must be valid JSON for the argument list.
QJsonValue TAppServer::CallWithArgsText(const QString& method, const QByteArray& argsText)
{
    return connection_.call(method, argsText);
}

TNetConnection::TNetConnection(QObject* parent) : QObject(parent) {}

TNetConnection::~TNetConnection() { Close(); }

bool TNetConnection::Connected() const
{
    // A held descriptor counts as connected even if the peer has gone since; prepareCall tests for
    // that before each call.
    return fd_ >= 0 || (socket_ && socket_->state() == QAbstractSocket::ConnectedState);
}

void TNetConnection::SetConnected(bool connected)
{
    if (connected)
        Open();
    else
        Close();
}

QString TNetConnection::Address() const
{
    // Names the server tried last, because connectTo stores each address it tries in Host and
    // Port.
    return formatHostPort(Host, Port);
}

void TNetConnection::Open()
{
    if (Connected()) return;
    // A TLS socket that lost its connection is still held at this point and must go before a new
    // one is made.
    Close();
    // Runs before the address and the list are read, so the handler can still change them.
    if (OnBeforeConnect) OnBeforeConnect(*this);
    if (Servers.isEmpty()) {
        connectTo(HostPort{Host, Port});
        return;
    }
    // Clients of one list start on different servers, so that they share the load.
    if (preferred_ < 0 || preferred_ >= Servers.size()) preferred_ = QRandomGenerator::global()->bounded(Servers.size());
    QStringList failures;
    for (qsizetype i = 0; i < Servers.size(); ++i) {
        // Goes once round the list: with three servers and preferred_ at 2 the order is 2, 0, 1.
        const qsizetype at = (preferred_ + i) % Servers.size();
        try {
            connectTo(Servers.at(at));
            // Kept for the next opening, which returns to the server that answered.
            preferred_ = at;
            return;
        } catch (const EConnectionError& e) {
            // Just connection errors move on to the next server; any other exception leaves Open
            // at once.
            failures << e.message();
        }
    }
    if (failures.size() == 1) throw EConnectionError(failures.first());
    throw EConnectionError(QStringLiteral("Nenhum dos servidores de aplicação respondeu:\n%1").arg(failures.join(QLatin1Char('\n'))));
}

void TNetConnection::connectTo(const HostPort& server)
{
    // Stored before the checks, so that Address() names this server in every error text below.
    Host = server.host;
    Port = server.port;
    if (Host.trimmed().isEmpty() || Port <= 0 || Port > 65535)
        throw EConnectionError(QStringLiteral("Endereço do servidor de aplicação inválido: %1").arg(Address()));
    if (Tls.on()) {
        socket_ = net::connectToServer(Host, quint16(Port), Tls, ConnectTimeout);
    } else {
        fd_ = net::connectPlain(Host, quint16(Port), ConnectTimeout);
        // The stream only borrows the descriptor; Close has to close it.
        stream_ = std::make_unique<net::FrameStream>(fd_);
    }
    // Without a user name the connection is ready at once, with no sign-in call.
    if (!User.isEmpty()) signIn();
}

void TNetConnection::signIn()
{
    // While this is set, fail closes the connection but leaves preferred_ alone, since the loop in
    // Open is already walking the list.
    signingIn_ = true;
    QJsonObject reply;
    try {
        // Uses exchange directly: call would go through prepareCall, which may open the connection
        // again and insists on a ServerName. The longer of the two timeouts applies.
        reply = exchange(QStringLiteral("Server"), QStringLiteral("Login"), argsTextOf({User, Password}),
                         std::max(ReadTimeout, SignInTimeout));
    } catch (...) {
        // Cleared on the error path too, or later failures of ordinary calls would be handled as
        // part of an opening.
        signingIn_ = false;
        throw;
    }
    signingIn_ = false;
    const QJsonObject user = reply.value(QLatin1String("result")).toObject();
    if (user.isEmpty()) {
        // A refused sign-in: no call may go out on this connection.
        Close();
        // Raises the server's own error when the reply has one. It returns when the result is
        // present but is no filled object, and then the next line raises instead.
        CheckResultServ(reply, true, 0);
        throw EServerError(QStringLiteral("Resposta inválida do servidor de aplicação em %1 à entrada no sistema.").arg(Address()));
    }
    signedInAs_ = TSignedInUser{.login = user.value(QLatin1String("login")).toString(),
                                .name = user.value(QLatin1String("name")).toString(),
                                .role = user.value(QLatin1String("role")).toString()};
}

void TNetConnection::Close()
{
    // The stream works on fd_, so it goes before the descriptor is closed; once closed, the number
    // may be given to another file.
    stream_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!socket_) return;
    // Drops the connection at once, without waiting for unsent bytes.
    socket_->abort();
    socket_.reset();
}

void TNetConnection::lose()
{
    // Advancing wraps round: in a list of three, 2 becomes 0.
    Close();
    // The next opening starts with another server of the list: this one may be gone or hung.
    if (!Servers.isEmpty()) preferred_ = (preferred_ + 1) % Servers.size();
}

void TNetConnection::fail(const QString& message)
{
    // A sign-in that failed is part of the opening, which goes on to the next server itself.
    if (signingIn_)
        Close();
    else
        lose();
    throw EConnectionError(message);
}

// For failures after the whole request was sent: the server may have carried it out, so a caller
// that simply repeats it could do the work twice.
void TNetConnection::failUnknown(const QString& message)
{
    // fail throws, so a sign-in ends here with EConnectionError and Open can try the next server.
    if (signingIn_) fail(message);
    lose();
    throw EOutcomeUnknown(message + QStringLiteral(" Não se sabe se a operação foi executada."));
}

// A plain connection is tested by peeking at its descriptor, unless bytes read ahead are still
// waiting. For TLS a wait of zero lets the socket take note of a close that has arrived, which
// Connected() then shows.
void TNetConnection::prepareCall()
{
    // A server that went away since the last call is noticed before anything is sent; a
    // connection lost earlier (or never made) is opened again, at the address of this moment.
    if (stream_ && !stream_->hasReadAhead() && net::peerEnded(fd_))
        Close();
    else if (socket_ && socket_->state() == QAbstractSocket::ConnectedState && socket_->bytesAvailable() == 0)
        socket_->waitForReadyRead(0);
    // Opening again also signs in again, so the call runs under the same user.
    if (!Connected()) Open();
    if (ServerName.isEmpty())
        throw EConnectionError(QStringLiteral("O módulo remoto da conexão com %1 não foi informado.").arg(Address()));
}

QJsonValue TNetConnection::call(const QString& method, const QByteArray& argsText)
{
    prepareCall();
    const QJsonObject reply = exchange(ServerName, method, argsText, ReadTimeout);
    // With ThrowException off, an error reply is returned like any other and the caller has to
    // look for it.
    if (reply.value(QLatin1String("error")).isObject() && ThrowException) CheckResultServ(reply, true, 0);
    return reply;
}

QByteArray TNetConnection::callText(const QString& method, const QJsonArray& args)
{
    prepareCall();
    qint64 id = 0;
    // send stores the id it chose, which resultText needs to match the reply.
    const QByteArray body = send(ServerName, method, argsTextOf(args), &id, ReadTimeout);
    return resultText(body, method, id);
}

// Walks the members of the reply in whatever order they come, keeping the result as a view and
// copying it once at the end. A repeated member replaces the earlier one.
QByteArray TNetConnection::resultText(const QByteArray& body, const QString& method, qint64 id)
{
    // The reply is read without a JSON tree; only an error's small object becomes one.
    ReplyParts parts;
    QByteArrayView result;
    try {
        JsonReader r(body);
        parts.valid = r.beginDocument() == JsonReader::Type::Object;
        if (parts.valid) {
            r.beginObject();
            QString key;
            while (r.nextMember(key)) {
                if (key == QLatin1String("id")) {
                    parts.id = packet_values::scalarOf(r).toJsonValue();
                } else if (key == QLatin1String("result")) {
                    parts.hasResult = true;
                    result = r.skipValue();
                } else if (key == QLatin1String("error")) {
                    // Just an object counts as an error, so "error": null beside a result is still
                    // a success.
                    parts.hasError = r.peek() == JsonReader::Type::Object;
                    const QByteArrayView error = r.skipValue();
                    parts.error = parts.hasError
                                      ? QJsonDocument::fromJson(keepingByteOrderMarks(error.toByteArray())).object()
                                      : QJsonObject();
                } else {
                    r.skipValue();
                }
            }
        }
        r.endDocument();
    } catch (const JsonSyntaxError&) {
        // Whatever was gathered before the syntax error no longer counts: checkReply looks at
        // valid first.
        parts.valid = false;
    }
    checkReply(parts, method, id);
    // ThrowException plays no part here, since a plain text could not tell an error from a result.
    if (parts.hasError) CheckResultServ(QJsonObject{{QLatin1String("error"), parts.error}}, true, 0);
    return result.toByteArray();
}

namespace {

// A successful reply as a server writes it (one result, no error member), its result read by
// `read` in the walk that checks the whole text; false for any other reply.
bool readPlainReply(QByteArrayView body, qint64 id, const std::function<bool(JsonReader&)>& read)
{
    // The quick path for the usual reply. It raises no error about the reply's form: anything
    // unusual gives false, and the caller reads the same body again on the slower path, which
    // finds the exact error.
    try {
        JsonReader r(body);
        if (r.beginDocument() != JsonReader::Type::Object) return false;
        r.beginObject();
        // Stays null when the reply has no id, which then fails the comparison at the end.
        QJsonValue replyId;
        bool haveResult = false;
        JsonKey key;  // the reply's member names are plain: no string is made for them
        while (r.nextMember(key)) {
            if (key == QLatin1StringView("id")) {
                replyId = packet_values::scalarOf(r).toJsonValue();
            } else if (key == QLatin1StringView("result")) {
                // The id may come after the result, so the result is read before it is known to
                // belong to this call; it counts only once this function returns true.
                if (haveResult || !read(r)) return false;
                haveResult = true;
            } else if (key == QLatin1StringView("error")) {
                return false;
            } else {
                r.skipValue();
            }
        }
        r.endDocument();
        return haveResult && replyId.isDouble() && qint64(replyId.toDouble()) == id;
    } catch (const JsonSyntaxError&) {
        return false;
    } catch (const EPacketError&) {
        // A packet that cannot be read is left to the slower path as well.
        return false;
    }
}

}  // namespace

// read may have filled its target before the quick path gave up, so readText must replace whatever
// it finds there. The request is sent once, whichever path reads the reply.
void TNetConnection::callReading(const QString& method, const QJsonArray& args, const std::function<bool(JsonReader&)>& read,
                                 const std::function<void(const QByteArray&)>& readText)
{
    prepareCall();
    qint64 id = 0;
    const QByteArray body = send(ServerName, method, argsTextOf(args), &id, ReadTimeout);
    if (readPlainReply(body, id, read)) return;
    readText(resultText(body, method, id));
}

QJsonObject TNetConnection::exchange(const QString& moduleName, const QString& method, const QByteArray& argsText,
                                     int timeoutMs)
{
    qint64 id = 0;
    const QByteArray body = send(moduleName, method, argsText, &id, timeoutMs);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(keepingByteOrderMarks(body), &parseError);
    const QJsonObject reply = doc.object();
    // By the same rule as in resultText, hasError needs an object, while hasResult needs just the
    // member, even with a null value.
    checkReply(ReplyParts{.valid = parseError.error == QJsonParseError::NoError && doc.isObject(),
                          .id = reply.value(QLatin1String("id")),
                          .hasResult = reply.contains(QLatin1String("result")),
                          .hasError = reply.value(QLatin1String("error")).isObject(),
                          .error = reply.value(QLatin1String("error")).toObject()},
               method, id);
    return reply;
}

QByteArray TNetConnection::send(const QString& moduleName, const QString& method, const QByteArray& argsText,
                                 qint64* sentId, int timeoutMs)
{
    // Each request takes a new number, also one refused for its size below.
    const qint64 id = nextId_++;
    *sentId = id;
    // Written as QJsonDocument writes the request object (members by name), without building it:
    // wrapping the arguments in one more object copies them.
    QByteArray body;
    // The 64 bytes are for the fixed text and the id. A method name that grows in UTF-8 still
    // fits, as the array extends itself.
    body.reserve(moduleName.size() + method.size() + argsText.size() + 64);
    body += QByteArrayLiteral("{\"id\":");
    body += QByteArray::number(id);
    body += QByteArrayLiteral(",\"jsonrpc\":\"2.0\",\"method\":");
    appendJsonString(body, moduleName + QLatin1Char('.') + method);
    body += QByteArrayLiteral(",\"params\":");
    body += argsText;
    // A finished body looks like
    // {"id":7,"jsonrpc":"2.0","method":"Server.Login","params":["a","b"]}.
    body += '}';
    // Refused here, before anything is sent, so the connection stays usable.
    if (body.size() > MaxFrameSize)
        throw EConnectionError(QStringLiteral("A chamada %1 ao servidor de aplicação em %2 tem %3 bytes, acima do máximo de %4.")
                                   .arg(method, Address())
                                   .arg(body.size())
                                   .arg(MaxFrameSize));
    // The frame was not handed over whole, so the server cannot have read a complete request, and
    // the outcome is not in doubt. The error text is built before fail closes the transport it is
    // read from.
    if (!(stream_ ? stream_->write(body, timeoutMs) : net::writeFrame(*socket_, body, timeoutMs)))
        fail(QStringLiteral("Falha ao enviar a chamada %1 ao servidor de aplicação em %2: %3.").arg(method, Address(), sendErrorText()));

    net::ReadLimits limits;
    limits.maxFrameSize = MaxFrameSize;
    // The same time bounds sending, the wait for the first byte and the rest of the reply, one
    // after the other: with 30000 a call can take close to 90 seconds.
    limits.idleTimeoutMs = timeoutMs;
    limits.frameTimeoutMs = timeoutMs;
    const net::ReadResult r = stream_ ? stream_->read(limits) : net::readFrame(*socket_, limits);
    switch (r.status) {
    case net::ReadStatus::Frame: break;
    // failUnknown always throws, so no case runs on into the next. Each of these failures also
    // closes the connection, and a late reply cannot be taken for that of a later call.
    case net::ReadStatus::Closed:
    case net::ReadStatus::Truncated:
        failUnknown(QStringLiteral("A conexão com o servidor de aplicação em %1 foi interrompida durante a chamada %2.")
                 .arg(Address(), method));
    case net::ReadStatus::Timeout:
        failUnknown(QStringLiteral("O servidor de aplicação em %1 não respondeu à chamada %2 em %3.")
                        .arg(Address(), method, secondsText(timeoutMs)));
    case net::ReadStatus::Oversize:
        failUnknown(QStringLiteral("A resposta do servidor de aplicação em %1 à chamada %2 tem %3 bytes, acima do máximo de %4.")
                 .arg(Address(), method)
                 .arg(r.announced)
                 .arg(MaxFrameSize));
    // No admit or stop function is set in the limits above; these two share the general error.
    case net::ReadStatus::Refused:
    case net::ReadStatus::Stopped:
    case net::ReadStatus::Failed:
        failUnknown(QStringLiteral("Falha ao receber a resposta do servidor de aplicação em %1: %2.").arg(Address(), r.error));
    }

    return r.body;
}

QString TNetConnection::sendErrorText() const
{
    // Needs the transport still in place, so it must be called before Close.
    if (!stream_) return socketErrorText(*socket_);
    // As Qt's socket says it, for the one failure a user can make sense of.
    return stream_->peerClosed() ? QStringLiteral("conexão encerrada pelo servidor") : stream_->errorString();
}

void TNetConnection::checkReply(const ReplyParts& reply, const QString& method, qint64 id)
{
    // The order matters: the id means nothing in an unreadable reply, and the result or error
    // counts only once the id has matched.
    if (!reply.valid)
        failUnknown(QStringLiteral("Resposta inválida do servidor de aplicação em %1 à chamada %2.").arg(Address(), method));
    if (!reply.id.isDouble() || qint64(reply.id.toDouble()) != id) {
        // A reply without our id answers no request of ours: most likely a refusal of the
        // whole frame (id null); keep its message when it has one.
        const QString serverText = reply.error.value(QLatin1String("message")).toString();
        // The server answered that it turned the request down, so this is a plain failure and not
        // an unknown outcome.
        if (reply.id.isNull() && !serverText.isEmpty())
            fail(QStringLiteral("O servidor de aplicação em %1 recusou a chamada %2: %3").arg(Address(), method, serverText));
        failUnknown(QStringLiteral("Resposta fora de ordem do servidor de aplicação em %1 à chamada %2.").arg(Address(), method));
    }
    // True when both are present or both are missing; a proper reply has exactly one of them.
    if (reply.hasResult == reply.hasError)
        failUnknown(QStringLiteral("Resposta inválida do servidor de aplicação em %1 à chamada %2.").arg(Address(), method));
}

QByteArray TAppServer::CallText(const QString& method, const QJsonArray& args) { return connection_.callText(method, args); }

DataPacket TAppServer::CallPacket(const QString& method, const QJsonArray& args)
{
    DataPacket packet;
    // Both functions run before callReading returns, so they may refer to the local packet.
    connection_.callReading(
        method, args,
        [&packet](JsonReader& r) {
            packet = DataPacket::read(r);
            return true;
        },
        [&packet](const QByteArray& text) { packet = DataPacket::fromText(text); });
    return packet;
}

// Gives no value when the result is not an array of exactly count elements; a count of 0 accepts
// the empty array.
std::optional<QList<DataPacket>> TAppServer::CallPackets(const QString& method, const QJsonArray& args, qsizetype count)
{
    std::optional<QList<DataPacket>> packets;
    connection_.callReading(
        method, args,
        [&packets, count](JsonReader& r) {
            if (r.peek() != JsonReader::Type::Array) return false;
            // Filled apart from packets, which is set only when the whole list has been read.
            QList<DataPacket> read;
            read.reserve(count);
            r.beginArray();
            while (r.nextElement()) {
                // One too many: the list is refused before any packet is, as below.
                if (read.size() == count) return false;
                read.append(DataPacket::read(r));
            }
            if (read.size() != count) return false;
            packets = std::move(read);
            return true;
        },
        [&packets, count](const QByteArray& text) {
            // The quick path may have stored a full list and then been turned down, for instance
            // by a wrong id after the result.
            packets.reset();
            QList<QByteArrayView> elements;
            // The number of elements is checked before any of them is parsed, so a list of the
            // wrong length gives no value even if its packets are malformed.
            if (!jsonElements(text, elements) || elements.size() != count) return;
            QList<DataPacket> read;
            read.reserve(count);
            for (QByteArrayView e : elements) read.append(DataPacket::fromText(e));
            packets = std::move(read);
        });
    return packets;
}

QJsonValue CheckResultServ(const QJsonValue& reply, bool raise, int number)
{
    Q_UNUSED(number);
    const QJsonObject o = reply.toObject();
    const auto result = o.constFind(QLatin1String("result"));
    // A result wins over an error in the same object, and a null result is returned as such.
    if (result != o.constEnd()) return *result;
    const QJsonObject error = o.value(QLatin1String("error")).toObject();
    // Undefined cannot come from JSON text, so the caller can tell it from a null result.
    if (!raise) return QJsonValue(QJsonValue::Undefined);
    if (error.isEmpty())
        throw EServerError(QStringLiteral("Resposta inválida do servidor de aplicação."));
    // Gives 0 when the code is missing or is not a whole number.
    const int code = error.value(QLatin1String("code")).toInt();
    QString message = error.value(QLatin1String("message")).toString();
    // A blank message would leave the user with an empty notice, so the code is shown instead.
    if (message.trimmed().isEmpty())
        message = QStringLiteral("O servidor de aplicação recusou a operação (código %1).").arg(code);
    throw EServerError(message, code);
}
