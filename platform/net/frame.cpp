#include "frame.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QtEndian>
#include <algorithm>

namespace net {

namespace {

// While waiting for a frame to start, the stop request is looked at this often.
constexpr int kStopPollMs = 200;
constexpr qint64 kInitialBodyReserve = 64 * 1024;

enum class WaitResult { Data, Closed, Timeout, Stopped, Failed };

// Waits until the socket has unread bytes, the peer closed, or the deadline passed.
WaitResult waitForData(QTcpSocket& socket, const QDeadlineTimer& deadline, const std::function<bool()>& stopRequested)
{
    for (;;) {
        if (socket.bytesAvailable() > 0) return WaitResult::Data;
        if (socket.state() != QAbstractSocket::ConnectedState) return WaitResult::Closed;
        if (stopRequested && stopRequested()) return WaitResult::Stopped;
        if (deadline.hasExpired()) return WaitResult::Timeout;
        int slice = deadline.isForever() ? kStopPollMs : int(std::max<qint64>(1, deadline.remainingTime()));
        if (stopRequested) slice = std::min(slice, kStopPollMs);
        if (socket.waitForReadyRead(slice)) continue;
        switch (socket.error()) {
        case QAbstractSocket::SocketTimeoutError:
        case QAbstractSocket::UnknownSocketError:
            break;  // nothing yet (or only the end of the stream): look again
        case QAbstractSocket::RemoteHostClosedError:
            if (socket.bytesAvailable() > 0) return WaitResult::Data;
            return WaitResult::Closed;
        default:
            if (socket.bytesAvailable() > 0) return WaitResult::Data;
            if (socket.state() != QAbstractSocket::ConnectedState) return WaitResult::Closed;
            return WaitResult::Failed;
        }
    }
}

}  // namespace

QByteArray encodeFrame(const QByteArray& body)
{
    QByteArray frame;
    frame.resize(kFrameHeaderSize + body.size());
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
    ReadResult r;
    char header[kFrameHeaderSize];
    qint64 have = 0;
    QDeadlineTimer deadline(limits.idleTimeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(limits.idleTimeoutMs));
    bool started = false;

    auto fail = [&](WaitResult w) {
        switch (w) {
        case WaitResult::Closed: r.status = started ? ReadStatus::Truncated : ReadStatus::Closed; break;
        case WaitResult::Timeout: r.status = ReadStatus::Timeout; break;
        case WaitResult::Stopped: r.status = ReadStatus::Stopped; break;
        default: r.status = ReadStatus::Failed; r.error = socket.errorString(); break;
        }
        return r;
    };

    while (have < kFrameHeaderSize) {
        const WaitResult w = waitForData(socket, deadline, started ? std::function<bool()>() : limits.stopRequested);
        if (w != WaitResult::Data) return fail(w);
        const qint64 n = socket.read(header + have, kFrameHeaderSize - have);
        if (n < 0) return fail(WaitResult::Failed);
        if (n > 0 && !started) {
            started = true;
            deadline = QDeadlineTimer(limits.frameTimeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(limits.frameTimeoutMs));
        }
        have += n;
    }

    const qint64 length = decodeFrameLength(header);
    if (length > limits.maxFrameSize) {
        r.status = ReadStatus::Oversize;
        r.announced = length;
        return r;
    }
    // The buffer grows with what really arrives: a header alone must not reserve the maximum.
    r.body.reserve(qsizetype(std::min<qint64>(length, kInitialBodyReserve)));
    while (r.body.size() < length) {
        if (socket.bytesAvailable() <= 0) {
            const WaitResult w = waitForData(socket, deadline, {});
            if (w != WaitResult::Data) {
                r.body.clear();
                return fail(w);
            }
        }
        const qsizetype got = r.body.size();
        const qint64 chunk = std::min<qint64>(length - got, std::max<qint64>(socket.bytesAvailable(), 1));
        r.body.resize(got + qsizetype(chunk));
        const qint64 n = socket.read(r.body.data() + got, chunk);
        if (n < 0) {
            r.body.clear();
            return fail(WaitResult::Failed);
        }
        r.body.resize(got + qsizetype(n));
    }
    r.status = ReadStatus::Frame;
    return r;
}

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

}  // namespace net
