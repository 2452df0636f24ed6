#pragma once
// The bytes of one connected socket, plain or encrypted, as the server's frame stream reads and
// writes them. Every operation is non-blocking: one that cannot go on now says which readiness
// of the descriptor (readable or writable) it waits for, and the caller polls for it together
// with its stop descriptor. An encrypted channel may need to write while reading and the other
// way round, hence the two kinds of waiting.
#include <QDeadlineTimer>
#include <QString>
#include <QtGlobal>

#include <sys/uio.h>

namespace net {

enum class IoStatus {
    Done,       // n bytes moved (n > 0)
    WantRead,   // nothing moved: try again once the descriptor is readable
    WantWrite,  // nothing moved: try again once the descriptor is writable
    Closed,     // the peer ended the connection (or reset it)
    Failed,     // an error; the channel's errorString() tells it
};

struct IoResult {
    IoStatus status = IoStatus::Failed;
    qint64 n = 0;
};

class ByteChannel {
public:
    virtual ~ByteChannel();
    virtual int fd() const = 0;
    virtual IoResult receive(char* into, qint64 max) = 0;
    // Sends from the parts in order; a retry after a Want* must offer the same bytes again.
    virtual IoResult send(const iovec* parts, int count) = 0;
    // Bytes already taken from the socket and not yet received: polling would miss them.
    virtual bool buffered() const { return false; }
    // No more writes; the peer sees the end of the stream.
    virtual void shutdownWrite() = 0;
    virtual QString errorString() const = 0;
};

// A plain TCP (or any stream) descriptor. The descriptor stays the caller's.
class PlainChannel : public ByteChannel {
public:
    explicit PlainChannel(int fd) : fd_(fd) {}
    int fd() const override { return fd_; }
    IoResult receive(char* into, qint64 max) override;
    IoResult send(const iovec* parts, int count) override;
    void shutdownWrite() override;
    QString errorString() const override { return error_; }

private:
    int fd_;
    QString error_;
};

// Between messages: whether the peer of a stream descriptor has ended the connection (or it
// failed), seen without waiting and without taking any byte that did arrive.
bool peerEnded(int fd);

enum class Readiness { Ready, Timeout, Stopped, Failed };

// Waits until fd has the events (POLLIN, POLLOUT), the deadline passes or stopFd (when not -1)
// becomes readable. An error or hang-up on fd counts as ready: the next operation reports it.
Readiness waitReady(int fd, short events, int stopFd, const QDeadlineTimer& deadline, QString* error = nullptr);

}  // namespace net
