#pragma once
// The server's side of TLS, on OpenSSL's non-blocking API: a connection thread waits on its own
// descriptor and on the server's stop descriptor with poll, and Qt's socket classes would bring
// their own waiting, without the stop descriptor. The frame stream reads and writes a TlsChannel
// as it does a plain one (platform/net/byte_channel.h).
#include "platform/net/byte_channel.h"

#include <QDeadlineTimer>
#include <QString>

#include <memory>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

// The server's certificate chain and key, loaded once at start and shared by every connection.
class TlsServerContext {
public:
    // Null with error set when a file cannot be read or the key does not match the certificate.
    static std::shared_ptr<const TlsServerContext> load(const QString& certificateFile, const QString& keyFile,
                                                        QString& error);
    ~TlsServerContext();
    TlsServerContext(const TlsServerContext&) = delete;
    TlsServerContext& operator=(const TlsServerContext&) = delete;
    SSL_CTX* context() const { return ctx_; }

private:
    explicit TlsServerContext(SSL_CTX* ctx) : ctx_(ctx) {}
    SSL_CTX* ctx_;
};

enum class HandshakeStatus {
    Done,
    Pending,  // step() only: the handshake goes on once the descriptor has the events asked for
    NotTls,   // the client's first bytes are not TLS: a plain client
    Closed,   // the client left before the handshake ended
    Timeout,  // the handshake stalled
    Stopped,  // the server is stopping
    Failed,   // a TLS error (errorString tells it)
};

class TlsChannel : public net::ByteChannel {
public:
    TlsChannel(const TlsServerContext& context, int fd);
    ~TlsChannel() override;
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    // The server's side of the handshake, within the deadline; a readable stopFd ends it.
    HandshakeStatus accept(const QDeadlineTimer& deadline, int stopFd);
    // One step of it without waiting: Pending sets the events (POLLIN, POLLOUT) to wait for.
    HandshakeStatus step(short& events);
    // "TLSv1.3 TLS_AES_256_GCM_SHA384" once the handshake is done.
    QString description() const;

    int fd() const override { return fd_; }
    net::IoResult receive(char* into, qint64 max) override;
    net::IoResult send(const iovec* parts, int count) override;
    bool buffered() const override;
    void shutdownWrite() override;
    QString errorString() const override { return error_; }

private:
    net::IoResult outcome(int rc);

    int fd_;
    SSL* ssl_;
    bool peeked_ = false;  // the client's first byte was seen and is TLS
    QString error_;
    QByteArray scratch_;  // one record's worth of a frame's parts, sent in one piece
};
