#pragma once
// The client's socket to the application server, plain or TLS. With TLS the server's
// certificate chain and host name are checked during the handshake, before the socket is handed
// back: nothing (a password least of all) is sent to a server that was not verified.
#include <QString>
#include <QtGlobal>
#include <memory>

class QAbstractSocket;
class QTcpSocket;

namespace net {

struct TlsSettings {
    bool enabled = false;  // TLS, trusting the system's authorities unless caFile names others
    QString caFile{};      // PEM file of the authorities to trust instead of the system's; implies TLS

    bool on() const { return enabled || !caFile.isEmpty(); }
};

// Connects within timeoutMs (TCP and the TLS handshake together). Throws EConnectionError with a
// message for the user naming host:port.
std::unique_ptr<QTcpSocket> connectToServer(const QString& host, quint16 port, const TlsSettings& tls, int timeoutMs);

// A plain TCP connection, made as connectToServer makes it (the same checks and messages), whose
// descriptor is then taken from Qt: the caller owns it and reads and writes it directly, so that
// no event loop nor Qt's buffers stand between a call and its reply. Throws EConnectionError.
int connectPlain(const QString& host, quint16 port, int timeoutMs);

// The socket's last error in words for the user.
QString socketErrorText(const QAbstractSocket& socket);

}  // namespace net
