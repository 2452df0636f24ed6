#include "tls_channel.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// The first byte of every TLS record of a handshake; a plain frame starts with the high byte of
// its length, which is 0 for any frame below 16 MiB.
constexpr unsigned char kTlsHandshakeRecord = 0x16;
// A TLS record carries at most this much; a frame's parts are gathered up to it, so that a small
// frame leaves as one record (and one segment) rather than header and body apart.
constexpr qsizetype kRecordSize = 16 * 1024;

// OpenSSL's queue of errors of this thread, as one text (the queue is emptied).
QString takeErrors()
{
    QStringList texts;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        texts << QString::fromLatin1(buffer);
    }
    return texts.join(QStringLiteral("; "));
}

}  // namespace

std::shared_ptr<const TlsServerContext> TlsServerContext::load(const QString& certificateFile, const QString& keyFile,
                                                               QString& error)
{
    ERR_clear_error();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        error = takeErrors();
        return nullptr;
    }
    std::shared_ptr<const TlsServerContext> context(new TlsServerContext(ctx));
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // A client that closes without a close_notify (most do) ends the stream like any other close.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A screen keeps its one connection for hours: resuming sessions would save nothing worth
    // the tickets sent after every handshake and the cache kept for them.
    SSL_CTX_set_num_tickets(ctx, 0);
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    const QByteArray cert = certificateFile.toLocal8Bit();
    const QByteArray key = keyFile.toLocal8Bit();
    if (SSL_CTX_use_certificate_chain_file(ctx, cert.constData()) != 1) {
        error = QStringLiteral("cannot use the certificate %1: %2").arg(certificateFile, takeErrors());
        return nullptr;
    }
    if (SSL_CTX_use_PrivateKey_file(ctx, key.constData(), SSL_FILETYPE_PEM) != 1) {
        error = QStringLiteral("cannot use the key %1: %2").arg(keyFile, takeErrors());
        return nullptr;
    }
    if (SSL_CTX_check_private_key(ctx) != 1) {
        error = QStringLiteral("the key %1 does not belong to the certificate %2").arg(keyFile, certificateFile);
        return nullptr;
    }
    return context;
}

TlsServerContext::~TlsServerContext() { SSL_CTX_free(ctx_); }

TlsChannel::TlsChannel(const TlsServerContext& context, int fd) : fd_(fd), ssl_(SSL_new(context.context()))
{
    // OpenSSL reads and writes the descriptor itself: it must never block there.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (ssl_) SSL_set_fd(ssl_, fd);
}

TlsChannel::~TlsChannel()
{
    if (ssl_) SSL_free(ssl_);
    // The errors of this connection must not be reported by the next one of the thread.
    ERR_clear_error();
}

HandshakeStatus TlsChannel::accept(const QDeadlineTimer& deadline, int stopFd)
{
    for (;;) {
        short events = 0;
        const HandshakeStatus status = step(events);
        if (status != HandshakeStatus::Pending) return status;
        switch (net::waitReady(fd_, events, stopFd, deadline, &error_)) {
        case net::Readiness::Ready: continue;
        case net::Readiness::Timeout: return HandshakeStatus::Timeout;
        case net::Readiness::Stopped: return HandshakeStatus::Stopped;
        case net::Readiness::Failed: return HandshakeStatus::Failed;
        }
    }
}

HandshakeStatus TlsChannel::step(short& events)
{
    if (!ssl_) {
        error_ = takeErrors();
        return HandshakeStatus::Failed;
    }
    // A plain client is told apart by its first byte, before TLS would answer it with an alert
    // it cannot read.
    while (!peeked_) {
        unsigned char first = 0;
        const ssize_t n = ::recv(fd_, &first, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 1) {
            if (first != kTlsHandshakeRecord) return HandshakeStatus::NotTls;
            peeked_ = true;
            break;
        }
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return HandshakeStatus::Closed;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return HandshakeStatus::Failed;
        }
        events = POLLIN;
        return HandshakeStatus::Pending;
    }
    ERR_clear_error();
    errno = 0;
    const int rc = SSL_accept(ssl_);
    if (rc == 1) return HandshakeStatus::Done;
    const net::IoResult r = outcome(rc);
    switch (r.status) {
    case net::IoStatus::WantRead: events = POLLIN; return HandshakeStatus::Pending;
    case net::IoStatus::WantWrite: events = POLLOUT; return HandshakeStatus::Pending;
    case net::IoStatus::Closed: return HandshakeStatus::Closed;
    default: return HandshakeStatus::Failed;
    }
}

QString TlsChannel::description() const
{
    if (!ssl_) return {};
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(SSL_get_version(ssl_)),
                                       QString::fromLatin1(SSL_CIPHER_get_name(SSL_get_current_cipher(ssl_))));
}

net::IoResult TlsChannel::outcome(int rc)
{
    const int error = SSL_get_error(ssl_, rc);
    switch (error) {
    case SSL_ERROR_WANT_READ: return {net::IoStatus::WantRead, 0};
    case SSL_ERROR_WANT_WRITE: return {net::IoStatus::WantWrite, 0};
    case SSL_ERROR_ZERO_RETURN: return {net::IoStatus::Closed, 0};
    case SSL_ERROR_SYSCALL: {
        const int system = errno;
        const QString queued = takeErrors();
        if (queued.isEmpty() && (system == 0 || system == ECONNRESET || system == EPIPE)) return {net::IoStatus::Closed, 0};
        error_ = queued.isEmpty() ? QString::fromLocal8Bit(std::strerror(system)) : queued;
        return {net::IoStatus::Failed, 0};
    }
    default:
        error_ = takeErrors();
        if (error_.isEmpty()) error_ = QStringLiteral("TLS error %1").arg(error);
        return {net::IoStatus::Failed, 0};
    }
}

net::IoResult TlsChannel::receive(char* into, qint64 max)
{
    ERR_clear_error();
    errno = 0;
    const int rc = SSL_read(ssl_, into, int(std::min<qint64>(max, 1 << 30)));
    if (rc > 0) return {net::IoStatus::Done, rc};
    return outcome(rc);
}

net::IoResult TlsChannel::send(const iovec* parts, int count)
{
    // The bytes offered are the same on a retry, so the gathered copy is too.
    scratch_.resize(0);
    for (int i = 0; i < count && scratch_.size() < kRecordSize; ++i) {
        const qsizetype take = std::min<qsizetype>(qsizetype(parts[i].iov_len), kRecordSize - scratch_.size());
        scratch_.append(static_cast<const char*>(parts[i].iov_base), take);
    }
    if (scratch_.isEmpty()) return {net::IoStatus::Done, 0};
    ERR_clear_error();
    errno = 0;
    const int rc = SSL_write(ssl_, scratch_.constData(), int(scratch_.size()));
    if (rc > 0) return {net::IoStatus::Done, rc};
    return outcome(rc);
}

bool TlsChannel::buffered() const { return ssl_ && SSL_has_pending(ssl_) == 1; }

void TlsChannel::shutdownWrite()
{
    // The close_notify goes out if the socket takes it now; the end of the stream follows.
    if (ssl_) {
        ERR_clear_error();
        SSL_shutdown(ssl_);
    }
    ::shutdown(fd_, SHUT_WR);
}
