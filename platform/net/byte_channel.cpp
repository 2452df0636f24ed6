/*
 * Moves bytes over a socket descriptor without blocking and turns the system's error codes into a
 * few outcomes. A caller tries receive or send first and, when told to wait, calls waitReady and
 * tries again.
 */
#include "platform/net/byte_channel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>

namespace net {

namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

int pollTimeout(const QDeadlineTimer& deadline)
{
    if (deadline.isForever()) return -1;
    // The cap of one day keeps the milliseconds within an int; an expired deadline gives 0, which
    // makes poll look once and return.
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, 24 * 3600 * 1000));
}

}  // namespace

ByteChannel::~ByteChannel() = default;

IoResult PlainChannel::receive(char* into, qint64 max)
{
    for (;;) {
        const ssize_t n = ::recv(fd_, into, size_t(max), MSG_DONTWAIT);
        if (n > 0) return IoResult{IoStatus::Done, n};
        if (n == 0) return IoResult{IoStatus::Closed, 0};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return IoResult{IoStatus::WantRead, 0};
        // A reset counts as the peer's end, so callers handle it as a normal close.
        if (errno == ECONNRESET) return IoResult{IoStatus::Closed, 0};
        error_ = systemError(errno);
        return IoResult{IoStatus::Failed, 0};
    }
}

IoResult PlainChannel::send(const iovec* parts, int count)
{
    msghdr message{};
    message.msg_iov = const_cast<iovec*>(parts);
    message.msg_iovlen = size_t(count);
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE that would
        // end the process. Fewer bytes than offered may go out; the caller advances by n.
        const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) return IoResult{IoStatus::Done, n};
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return IoResult{IoStatus::WantWrite, 0};
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return IoResult{IoStatus::Closed, 0};
        error_ = systemError(n < 0 ? errno : EPIPE);
        return IoResult{IoStatus::Failed, 0};
    }
}

void PlainChannel::shutdownWrite() { ::shutdown(fd_, SHUT_WR); }

bool peerEnded(int fd)
{
    char c;
    for (;;) {
        // MSG_PEEK leaves an arrived byte in place for the next real read.
        const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

Readiness waitReady(int fd, short events, int stopFd, const QDeadlineTimer& deadline, QString* error)
{
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    const nfds_t count = stopFd >= 0 ? 2 : 1;
    for (;;) {
        const int rc = ::poll(fds, count, pollTimeout(deadline));
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) {
            if (error) *error = systemError(errno);
            return Readiness::Failed;
        }
        // Stopping is checked first, so it wins even when fd is ready too.
        if (count == 2 && fds[1].revents != 0) return Readiness::Stopped;
        if (rc == 0) {
            // The capped poll may return before a longer deadline has passed; then the wait goes
            // on.
            if (deadline.hasExpired()) return Readiness::Timeout;
            continue;
        }
        return Readiness::Ready;
    }
}

}  // namespace net
