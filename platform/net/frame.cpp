/*
 * Reads and writes length-prefixed messages on a blocking thread. One template, readFrameFrom,
 * does the framing and pulls chunks from a source: SocketSource wraps a QTcpSocket, FdSource a
 * FrameStream's channel. A source returns bytes or the reason none came, and the template turns
 * that reason into a read status, depending on whether the frame had begun. FrameStream keeps
 * surplus bytes between calls, so one stream must serve all reads of its descriptor. After a read
 * or write that ends in mid-frame, the position in the stream is lost and no further frame can
 * follow.
 */
#include "platform/net/frame.h"

#include "platform/net/byte_channel.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace net {

namespace {

// While waiting for a frame to start on a QTcpSocket, the stop request is looked at this often.
constexpr int kStopPollMs = 200;
// Memory set aside for a body on the word of its header alone.
constexpr qint64 kInitialBodyReserve = 64 * 1024;
// Reads below this size are served through the stream's buffer.
constexpr qsizetype kReadAhead = 16 * 1024;

enum class WaitResult { Data, Closed, Timeout, Stopped, Failed };

// What a source gave: bytes (n > 0), or why none came.
struct Chunk {
    qint64 n = 0;
    WaitResult why = WaitResult::Data;
};

Chunk none(WaitResult why) { return Chunk{0, why}; }

// Waits until the socket has unread bytes, the peer closed, or the deadline passed.
WaitResult waitForData(QTcpSocket& socket, const QDeadlineTimer& deadline, const std::function<bool()>& stopRequested)
{
    // Unread bytes are checked before the state, so data that arrived ahead of a close is still
    // delivered.
    for (;;) {
        if (socket.bytesAvailable() > 0) return WaitResult::Data;
        if (socket.state() != QAbstractSocket::ConnectedState) return WaitResult::Closed;
        if (stopRequested && stopRequested()) return WaitResult::Stopped;
        if (deadline.hasExpired()) return WaitResult::Timeout;
        // Each wait is cut short so that the loop can ask again: with 30 seconds left and a stop
        // request to watch it waits 200 ms, without one the full 30 seconds. At least 1 ms is
        // passed, because a negative value would wait without limit.
        int slice = deadline.isForever() ? kStopPollMs : int(std::max<qint64>(1, deadline.remainingTime()));
        if (stopRequested) slice = std::min(slice, kStopPollMs);
        if (socket.waitForReadyRead(slice)) continue;
        switch (socket.error()) {
        case QAbstractSocket::SocketTimeoutError:
        case QAbstractSocket::UnknownSocketError:
            break;  // nothing yet (or only the end of the stream): look again
        case QAbstractSocket::RemoteHostClosedError:
            // The last bytes may arrive together with the close; the next round reports the end.
            if (socket.bytesAvailable() > 0) return WaitResult::Data;
            return WaitResult::Closed;
        default:
            if (socket.bytesAvailable() > 0) return WaitResult::Data;
            if (socket.state() != QAbstractSocket::ConnectedState) return WaitResult::Closed;
            return WaitResult::Failed;
        }
    }
}

struct SocketSource {
    QTcpSocket& socket;
    const ReadLimits& limits;

    // Stopping is asked only between frames: a frame in progress is bounded by its timeout.
    Chunk read(char* into, qint64 max, const QDeadlineTimer& deadline, bool started)
    {
        // An empty function switches the stop question off once the frame has begun.
        const WaitResult w = waitForData(socket, deadline, started ? std::function<bool()>() : limits.stopRequested);
        if (w != WaitResult::Data) return none(w);
        const qint64 n = socket.read(into, std::min<qint64>(max, std::max<qint64>(socket.bytesAvailable(), 1)));
        if (n <= 0) return none(WaitResult::Failed);
        return Chunk{n, WaitResult::Data};
    }
    QString errorString() const { return socket.errorString(); }
};

}  // namespace

// Reads from the channel of a FrameStream. Between frames it waits first (an idle connection
// has nothing to read); inside a frame it reads first (the rest is usually there).
struct FdSource {
    // FrameStream names this struct as its friend, so it stays outside the unnamed namespace; it
    // works directly on the stream's buffer and position.
    FrameStream& s;
    QString error;

    // Maps readiness to the template's reasons. The stream's stop descriptor takes part in each
    // wait, also in the middle of a frame.
    WaitResult waitFor(short events, const QDeadlineTimer& deadline)
    {
        switch (waitReady(s.channel_->fd(), events, s.stopFd_, deadline, &error)) {
        case Readiness::Ready: return WaitResult::Data;
        case Readiness::Timeout: return WaitResult::Timeout;
        case Readiness::Stopped: return WaitResult::Stopped;
        case Readiness::Failed: break;
        }
        return WaitResult::Failed;
    }

    Chunk read(char* into, qint64 max, const QDeadlineTimer& deadline, bool started)
    {
        // Buffered bytes go first, or the stream would lose its order. A call may return fewer
        // than max; the caller asks again.
        if (s.aheadPos_ < s.ahead_.size()) {
            const qint64 n = std::min<qint64>(max, s.ahead_.size() - s.aheadPos_);
            std::memcpy(into, s.ahead_.constData() + s.aheadPos_, size_t(n));
            s.aheadPos_ += n;
            return Chunk{n, WaitResult::Data};
        }
        // Everything read ahead is used up (resize keeps the buffer for the next time).
        s.ahead_.resize(0);
        s.aheadPos_ = 0;
        ByteChannel& channel = *s.channel_;
        // Bytes the channel already took from the socket would not make the descriptor readable,
        // so waiting for them could hang.
        if (!started && !channel.buffered()) {
            const WaitResult w = waitFor(POLLIN, deadline);
            if (w != WaitResult::Data) return none(w);
        }
        // Small reads go through the read-ahead buffer; large ones straight into place.
        const bool direct = max >= kReadAhead;
        for (;;) {
            // The buffer is opened to its full size for the receive, then cut to what came.
            if (!direct) s.ahead_.resize(kReadAhead);
            const IoResult r = direct ? channel.receive(into, max) : channel.receive(s.ahead_.data(), kReadAhead);
            if (r.status == IoStatus::Done) {
                if (direct) return Chunk{r.n, WaitResult::Data};
                s.ahead_.resize(r.n);
                // The second call finds the buffer filled and copies from it. A 4-byte header read
                // that receives 204 bytes thus leaves the 200 of the body in memory, and the body
                // needs no further system call.
                return read(into, max, deadline, true);
            }
            // Without this the unfilled buffer would pass for bytes read ahead.
            s.ahead_.resize(0);
            switch (r.status) {
            case IoStatus::WantRead:
            case IoStatus::WantWrite: {
                // A descriptor can turn ready again and again without yielding a byte, as with a
                // partial encrypted record; this check ends such a loop.
                if (deadline.hasExpired()) return none(WaitResult::Timeout);
                const WaitResult w = waitFor(r.status == IoStatus::WantRead ? POLLIN : POLLOUT, deadline);
                if (w != WaitResult::Data) return none(w);
                continue;
            }
            case IoStatus::Closed: return none(WaitResult::Closed);
            default: error = channel.errorString(); return none(WaitResult::Failed);
            }
        }
    }
    QString errorString() const { return error; }
};

namespace {

// The framing itself, the same over either kind of source.
template <class Source>
ReadResult readFrameFrom(Source& source, const ReadLimits& limits)
{
    ReadResult r;
    char header[kFrameHeaderSize];
    qint64 have = 0;
    QDeadlineTimer deadline(limits.idleTimeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(limits.idleTimeoutMs));
    bool started = false;

    // Builds the result for a read that gave nothing. A partial body is dropped, and a close
    // counts as Truncated once any byte of the frame has arrived.
    auto fail = [&](WaitResult w) {
        r.body.clear();
        switch (w) {
        case WaitResult::Closed: r.status = started ? ReadStatus::Truncated : ReadStatus::Closed; break;
        case WaitResult::Timeout: r.status = ReadStatus::Timeout; break;
        case WaitResult::Stopped: r.status = ReadStatus::Stopped; break;
        default: r.status = ReadStatus::Failed; r.error = source.errorString(); break;
        }
        return r;
    };

    while (have < kFrameHeaderSize) {
        const Chunk c = source.read(header + have, kFrameHeaderSize - have, deadline, started);
        if (c.n <= 0) return fail(c.why);
        // The first bytes end the idle wait and start the frame's own clock, which then covers the
        // rest of the header and the whole body.
        if (!started) {
            started = true;
            deadline = QDeadlineTimer(limits.frameTimeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(limits.frameTimeoutMs));
        }
        have += c.n;
    }

    // Held in 64 bits, so a length above 2147483647 stays positive in the comparisons below.
    const qint64 length = decodeFrameLength(header);
    r.announced = length;
    // The body stays unread, so the next bytes are no header: the connection cannot be used for
    // another frame.
    if (length > limits.maxFrameSize) {
        r.status = ReadStatus::Oversize;
        return r;
    }
    const bool admitted = !limits.admit || limits.admit(length);
    if (!admitted) {
        // The body is dropped in pieces of up to 4096 bytes, stopping exactly at its end so that
        // the next header is left untouched.
        char scratch[4096];
        for (qint64 dropped = 0; dropped < length;) {
            const Chunk c = source.read(scratch, std::min<qint64>(sizeof scratch, length - dropped), deadline, true);
            if (c.n <= 0) return fail(c.why);
            dropped += c.n;
        }
        r.status = ReadStatus::Refused;
        return r;
    }
    // An admitted frame is accounted for by its reader, so it gets its whole buffer at once (pages
    // are only taken as bytes arrive). Otherwise the buffer grows with what really arrives: a
    // header alone must not reserve the maximum.
    r.body.reserve(qsizetype(limits.admit ? length : std::min<qint64>(length, kInitialBodyReserve)));
    qsizetype got = 0;
    while (got < length) {
        // Doubles what has arrived: a body of 200000 bytes without admit asks for 65536, then
        // 131072, then 200000. The first reserve is at least 1 for a non-empty body, so doubling
        // does not start from zero.
        if (r.body.capacity() <= got) r.body.reserve(qsizetype(std::min<qint64>(length, qint64(got) * 2)));
        const qsizetype target = qsizetype(std::min<qint64>(length, r.body.capacity()));
        // The source writes through a raw pointer, so the size must cover the target first; the
        // resize after the read cuts off what was not filled. A length of 0 skips the loop and
        // gives an empty body.
        r.body.resize(target);
        const Chunk c = source.read(r.body.data() + got, target - got, deadline, true);
        if (c.n <= 0) return fail(c.why);
        got += qsizetype(c.n);
        r.body.resize(got);
    }
    r.status = ReadStatus::Frame;
    return r;
}

}  // namespace

QByteArray encodeFrame(const QByteArray& body)
{
    QByteArray frame;
    frame.resize(kFrameHeaderSize + body.size());
    // The length field has 32 bits, which bounds the body. A body "ab" becomes 00 00 00 02 61 62.
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    std::copy(body.constBegin(), body.constEnd(), frame.data() + kFrameHeaderSize);
    return frame;
}

quint32 decodeFrameLength(const char* header)
{
    return qFromBigEndian<quint32>(header);
}

ReadResult readFrame(QTcpSocket& socket, const ReadLimits& limits)
{
    SocketSource source{socket, limits};
    return readFrameFrom(source, limits);
}

// After a false, part of the frame may already be on its way, so the connection must not carry
// another one.
bool writeFrame(QTcpSocket& socket, const QByteArray& body, int timeoutMs)
{
    if (socket.state() != QAbstractSocket::ConnectedState) return false;
    const QByteArray frame = encodeFrame(body);
    if (socket.write(frame) != frame.size()) return false;
    // A small frame leaves right here; waiting (one more poll) only for what the system did not take.
    socket.flush();
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired()) return false;
        const int slice = deadline.isForever() ? -1 : int(std::max<qint64>(1, deadline.remainingTime()));
        // A failed wait alone is no error: while the socket is connected the loop goes on until
        // the deadline.
        if (!socket.waitForBytesWritten(slice) && socket.bytesToWrite() > 0
            && socket.state() != QAbstractSocket::ConnectedState)
            return false;
    }
    return true;
}

void setLowDelay(QTcpSocket& socket)
{
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

// owned_ is declared before channel_, so the channel exists when its address is taken.
FrameStream::FrameStream(int fd, int stopFd)
    : owned_(std::make_unique<PlainChannel>(fd)), channel_(owned_.get()), stopFd_(stopFd)
{
}

FrameStream::FrameStream(ByteChannel& channel, int stopFd) : channel_(&channel), stopFd_(stopFd) {}

// Defined here because deleting owned_ needs the complete ByteChannel, which the header only
// declares.
FrameStream::~FrameStream() = default;

ReadResult FrameStream::read(const ReadLimits& limits)
{
    FdSource source{*this, {}};
    return readFrameFrom(source, limits);
}

// Header and body go out as two parts of one send, so the body is not copied. The deadline covers
// the whole frame.
bool FrameStream::write(const QByteArray& body, int timeoutMs)
{
    char header[kFrameHeaderSize];
    qToBigEndian<quint32>(quint32(body.size()), header);
    const size_t total = size_t(kFrameHeaderSize) + size_t(body.size());
    size_t sent = 0;
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    FdSource waiter{*this, {}};
    peerClosed_ = false;
    while (sent < total) {
        iovec parts[2];
        int count = 0;
        if (sent < size_t(kFrameHeaderSize)) parts[count++] = {header + sent, size_t(kFrameHeaderSize) - sent};
        // With a 10-byte body and 6 bytes sent, the header is done and the body goes on from its
        // byte 2; with 3 sent, the last header byte and the whole body are offered.
        const size_t bodySent = sent > size_t(kFrameHeaderSize) ? sent - size_t(kFrameHeaderSize) : 0;
        if (bodySent < size_t(body.size()))
            parts[count++] = {const_cast<char*>(body.constData()) + bodySent, size_t(body.size()) - bodySent};
        const IoResult r = channel_->send(parts, count);
        if (r.status == IoStatus::Done) {
            sent += size_t(r.n);
            continue;
        }
        if (r.status == IoStatus::WantRead || r.status == IoStatus::WantWrite) {
            // sent is unchanged here, so the next round offers the same bytes, as the channel
            // demands.
            switch (waiter.waitFor(r.status == IoStatus::WantRead ? POLLIN : POLLOUT, deadline)) {
            case WaitResult::Data: continue;
            case WaitResult::Timeout: error_ = QStringLiteral("the peer took nothing for %1 ms").arg(timeoutMs); return false;
            case WaitResult::Stopped: error_ = QStringLiteral("the server is stopping"); return false;
            default: error_ = waiter.error; return false;
            }
        }
        peerClosed_ = r.status == IoStatus::Closed;
        error_ = peerClosed_ ? QString::fromLocal8Bit(std::strerror(EPIPE)) : channel_->errorString();
        return false;
    }
    return true;
}

void FrameStream::finish(int timeoutMs)
{
    channel_->shutdownWrite();
    FdSource source{*this, {}};
    const QDeadlineTimer deadline(timeoutMs);
    char scratch[4096];
    // Ends at the first read without bytes, be it a close, the deadline, a stop or an error; the
    // outcome is the same for the caller.
    while (source.read(scratch, sizeof scratch, deadline, true).n > 0) {}
}

void setLowDelay(int fd)
{
    // The result is not looked at: on a descriptor that is not TCP the option fails and the
    // connection works as before.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace net
