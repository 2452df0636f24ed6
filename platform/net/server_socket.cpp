/*
 * Opens the client's TCP connection, with or without TLS, and reports failures as EConnectionError
 * with a message in Portuguese. connectToServer works in blocking stages, the TCP connect and
 * then, if asked for, the handshake, which share one deadline. connectPlain takes the same path
 * with TLS off and keeps only a duplicate of the descriptor. The unnamed namespace prepares the
 * TLS configuration before the connect and words certificate errors after a failed handshake.
 */
#include "platform/net/server_socket.h"

#include "platform/lib/errors.h"
#include "platform/net/address.h"
#include "platform/net/frame.h"

#include <QDeadlineTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace net {

namespace {

// Why a certificate was not accepted, in words for the user.
QString certificateErrorText(const QSslError& error, const QString& host)
{
    switch (error.error()) {
    case QSslError::HostNameMismatch:
        return QStringLiteral("o certificado não é do nome %1").arg(host);
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return QStringLiteral("o certificado não foi emitido por uma autoridade certificadora confiável");
    case QSslError::CertificateExpired:
        return QStringLiteral("o certificado expirou");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("o certificado ainda não é válido");
    case QSslError::CertificateRevoked:
        return QStringLiteral("o certificado foi revogado");
    case QSslError::NoPeerCertificate:
        return QStringLiteral("o servidor não apresentou certificado");
    default:
        return error.errorString();
    }
}

QSslConfiguration clientConfiguration(const TlsSettings& tls, const QString& address)
{
    // A copy of the application's default configuration: the changes below reach only the socket
    // it is given to.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!tls.caFile.isEmpty()) {
        const QList<QSslCertificate> authorities = QSslCertificate::fromPath(tls.caFile, QSsl::Pem);
        // The list is empty both for an unreadable file and for one without PEM certificates, so
        // one message covers the two. Stopping here names the file as the cause before any
        // connection is tried.
        if (authorities.isEmpty())
            throw EConnectionError(QStringLiteral("O arquivo de autoridades certificadoras %1, para a conexão com o servidor "
                                                  "de aplicação em %2, não pôde ser lido ou não contém certificados.")
                                       .arg(tls.caFile, address));
        // Only these: a server is trusted for what this installation issued, not for any public one.
        configuration.setCaCertificates(authorities);
    }
    return configuration;
}

}  // namespace

QString socketErrorText(const QAbstractSocket& socket)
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

std::unique_ptr<QTcpSocket> connectToServer(const QString& host, quint16 port, const TlsSettings& tls, int timeoutMs)
{
    const QString address = formatHostPort(host, port);
    // One deadline covers both stages: with timeoutMs 10000 and a connect that took 3000, the
    // handshake has about 7000 left.
    const QDeadlineTimer deadline(timeoutMs);
    std::unique_ptr<QTcpSocket> socket;
    QSslSocket* secure = nullptr;
    if (tls.on()) {
        if (!QSslSocket::supportsSsl())
            throw EConnectionError(QStringLiteral("Não foi possível conectar ao servidor de aplicação em %1: este computador "
                                                  "não tem suporte a TLS.")
                                       .arg(address));
        auto s = std::make_unique<QSslSocket>();
        s->setSslConfiguration(clientConfiguration(tls, address));
        // The handshake is started by hand after a plain connectToHost, so the name the
        // certificate must match is given here.
        s->setPeerVerifyName(host);
        // A non-owning pointer to the same object, for the TLS calls QTcpSocket lacks; null means
        // plain TCP further down.
        secure = s.get();
        socket = std::move(s);
    } else {
        socket = std::make_unique<QTcpSocket>();
    }
    socket->connectToHost(host, port);
    // An expired deadline leaves 0, raised to 1 ms. Qt takes -1 as no time limit, and the floor
    // rules that out too: a negative timeoutMs waits 1 ms, not forever.
    if (!socket->waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
        // Taken before abort(), so that the text describes the failed connect and not the state
        // after closing.
        const QString why = socketErrorText(*socket);
        socket->abort();
        throw EConnectionError(QStringLiteral("Não foi possível conectar ao servidor de aplicação em %1: %2.").arg(address, why));
    }
    // Done before the plain return, so that both kinds of connection get it.
    setLowDelay(*socket);
    if (!secure) return socket;

    secure->startClientEncryption();
    if (!secure->waitForEncrypted(int(std::max<qint64>(1, deadline.remainingTime())))) {
        const QList<QSslError> errors = secure->sslHandshakeErrors();
        const QString why = socketErrorText(*secure);
        secure->abort();
        // Handshakes that fail for other reasons, such as a timeout, leave this list empty and get
        // the general TLS message below.
        if (!errors.isEmpty()) {
            QStringList reasons;
            for (const QSslError& e : errors) {
                const QString text = certificateErrorText(e, host);
                // Several error codes share one wording, and one chain can raise more than one of
                // them: a self-signed and an untrusted certificate error give a single reason.
                if (!reasons.contains(text)) reasons << text;
            }
            throw EConnectionError(QStringLiteral("O certificado do servidor de aplicação em %1 não foi aceito e a conexão foi "
                                                  "recusada: %2.")
                                       .arg(address, reasons.join(QStringLiteral("; "))));
        }
        throw EConnectionError(QStringLiteral("Não foi possível estabelecer a conexão segura (TLS) com o servidor de aplicação "
                                              "em %1: %2.")
                                   .arg(address, why));
    }
    return socket;
}

int connectPlain(const QString& host, quint16 port, int timeoutMs)
{
    std::unique_ptr<QTcpSocket> socket = connectToServer(host, port, TlsSettings{}, timeoutMs);
    // A duplicate outlives Qt's socket; closing Qt's descriptor sends nothing to the peer.
    const int fd = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    // Saved at once, since the system calls made by abort() may overwrite errno. It has a meaning
    // only when fd is negative.
    const int error = errno;
    socket->abort();
    if (fd < 0)
        throw EConnectionError(QStringLiteral("Não foi possível conectar ao servidor de aplicação em %1: %2.")
                                   .arg(formatHostPort(host, port), QString::fromLocal8Bit(std::strerror(error))));
    // The duplicate shares its status flags with Qt's descriptor, so it is still in the
    // non-blocking mode Qt set: reads and writes on it must expect EAGAIN.
    return fd;
}

}  // namespace net
