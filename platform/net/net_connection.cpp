#include "net_connection.h"

#include "../data/packet.h"
#include "../lib/errors.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace {

const QString kJsonRpc = QStringLiteral("2.0");

QString socketErrorText(const QTcpSocket& socket)
{
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("conexão recusada");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("servidor não encontrado");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("tempo esgotado");
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("conexão encerrada pelo servidor");
    case QAbstractSocket::NetworkError: return QStringLiteral("falha de rede");
    default: return socket.errorString();
    }
}

}  // namespace

QJsonValue TAppServer::Call(const QString& method, const QJsonArray& args)
{
    return connection_.call(method, args);
}

TNetConnection::TNetConnection(QObject* parent) : QObject(parent) {}

TNetConnection::~TNetConnection() { Close(); }

bool TNetConnection::Connected() const
{
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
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
    return QStringLiteral("%1:%2").arg(Host).arg(Port);
}

void TNetConnection::Open()
{
    if (Connected()) return;
    Close();
    if (OnBeforeConnect) OnBeforeConnect(*this);
    if (Host.trimmed().isEmpty() || Port <= 0 || Port > 65535)
        throw EConnectionError(QStringLiteral("Endereço do servidor de aplicação inválido: %1").arg(Address()));
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(Host, quint16(Port));
    if (!socket->waitForConnected(ConnectTimeout)) {
        const QString why = socketErrorText(*socket);
        socket->abort();
        throw EConnectionError(
            QStringLiteral("Não foi possível conectar ao servidor de aplicação em %1: %2.").arg(Address(), why));
    }
    net::setLowDelay(*socket);
    socket_ = std::move(socket);
}

void TNetConnection::Close()
{
    if (!socket_) return;
    socket_->abort();
    socket_.reset();
}

void TNetConnection::fail(const QString& message)
{
    Close();
    throw EConnectionError(message);
}

QJsonValue TNetConnection::call(const QString& method, const QJsonArray& args)
{
    if (!Connected()) {
        Close();
        throw EConnectionError(QStringLiteral("Não há conexão com o servidor de aplicação em %1.").arg(Address()));
    }
    if (ServerName.isEmpty())
        throw EConnectionError(QStringLiteral("O módulo remoto da conexão com %1 não foi informado.").arg(Address()));

    const qint64 id = nextId_++;
    const QJsonObject request{{QLatin1String("jsonrpc"), kJsonRpc},
                              {QLatin1String("id"), id},
                              {QLatin1String("method"), ServerName + QLatin1Char('.') + method},
                              {QLatin1String("params"), args}};
    const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
    // Refused here, before anything is sent, so the connection stays usable.
    if (body.size() > MaxFrameSize)
        throw EConnectionError(QStringLiteral("A chamada %1 ao servidor de aplicação em %2 tem %3 bytes, acima do máximo de %4.")
                                   .arg(method, Address())
                                   .arg(body.size())
                                   .arg(MaxFrameSize));
    if (!net::writeFrame(*socket_, body, ReadTimeout))
        fail(QStringLiteral("Falha ao enviar a chamada %1 ao servidor de aplicação em %2: %3.")
                 .arg(method, Address(), socketErrorText(*socket_)));

    net::ReadLimits limits;
    limits.maxFrameSize = MaxFrameSize;
    limits.idleTimeoutMs = ReadTimeout;
    limits.frameTimeoutMs = ReadTimeout;
    const net::ReadResult r = net::readFrame(*socket_, limits);
    switch (r.status) {
    case net::ReadStatus::Frame: break;
    case net::ReadStatus::Closed:
    case net::ReadStatus::Truncated:
        fail(QStringLiteral("A conexão com o servidor de aplicação em %1 foi interrompida durante a chamada %2.")
                 .arg(Address(), method));
    case net::ReadStatus::Timeout:
        fail(QStringLiteral("O servidor de aplicação em %1 não respondeu à chamada %2 em %3 segundos.")
                 .arg(Address(), method)
                 .arg(ReadTimeout / 1000.0));
    case net::ReadStatus::Oversize:
        fail(QStringLiteral("A resposta do servidor de aplicação em %1 à chamada %2 tem %3 bytes, acima do máximo de %4.")
                 .arg(Address(), method)
                 .arg(r.announced)
                 .arg(MaxFrameSize));
    case net::ReadStatus::Stopped:
    case net::ReadStatus::Failed:
        fail(QStringLiteral("Falha ao receber a resposta do servidor de aplicação em %1: %2.").arg(Address(), r.error));
    }

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(keepingByteOrderMarks(r.body), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        fail(QStringLiteral("Resposta inválida do servidor de aplicação em %1 à chamada %2.").arg(Address(), method));
    const QJsonObject reply = doc.object();
    const QJsonValue replyId = reply.value(QLatin1String("id"));
    if (!replyId.isDouble() || qint64(replyId.toDouble()) != id) {
        // A reply without our id answers no request of ours: most likely a refusal of the
        // whole frame (id null); keep its message when it has one.
        const QString serverText = reply.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString();
        if (replyId.isNull() && !serverText.isEmpty())
            fail(QStringLiteral("O servidor de aplicação em %1 recusou a chamada %2: %3").arg(Address(), method, serverText));
        fail(QStringLiteral("Resposta fora de ordem do servidor de aplicação em %1 à chamada %2.").arg(Address(), method));
    }
    const bool hasResult = reply.contains(QLatin1String("result"));
    const bool hasError = reply.value(QLatin1String("error")).isObject();
    if (hasResult == hasError)
        fail(QStringLiteral("Resposta inválida do servidor de aplicação em %1 à chamada %2.").arg(Address(), method));
    if (hasError && ThrowException) CheckResultServ(reply, true, 0);
    return reply;
}

QJsonValue CheckResultServ(const QJsonValue& reply, bool raise, int number)
{
    Q_UNUSED(number);
    const QJsonObject o = reply.toObject();
    const auto result = o.constFind(QLatin1String("result"));
    if (result != o.constEnd()) return *result;
    const QJsonObject error = o.value(QLatin1String("error")).toObject();
    if (!raise) return QJsonValue(QJsonValue::Undefined);
    if (error.isEmpty())
        throw EServerError(QStringLiteral("Resposta inválida do servidor de aplicação."));
    const int code = error.value(QLatin1String("code")).toInt();
    QString message = error.value(QLatin1String("message")).toString();
    if (message.trimmed().isEmpty())
        message = QStringLiteral("O servidor de aplicação recusou a operação (código %1).").arg(code);
    throw EServerError(message, code);
}
