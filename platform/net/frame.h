#pragma once
// Framing of the messages between the screen and the application server: each message is a
// 4-byte big-endian length followed by that many bytes of UTF-8 JSON. Used by both ends over a
// blocking QTcpSocket (waitFor*, no event loop), so that both read and write frames the same way.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>

class QTcpSocket;

namespace net {

constexpr qint64 kDefaultMaxFrameSize = 16 * 1024 * 1024;
constexpr int kDefaultReadTimeoutMs = 30 * 1000;
constexpr int kFrameHeaderSize = 4;

// The header and body of one frame, in one buffer so that it leaves in one write.
QByteArray encodeFrame(const QByteArray& body);
// Length announced by a 4-byte header.
quint32 decodeFrameLength(const char* header);

enum class ReadStatus {
    Frame,      // a whole frame was read; body holds it
    Closed,     // the peer closed the connection between frames
    Truncated,  // the peer closed the connection in the middle of a frame
    Timeout,    // nothing arrived while waiting, or a frame in progress stalled
    Oversize,   // the header announces more than the maximum; announced holds the length
    Stopped,    // the caller asked to stop while waiting for a frame to start
    Failed,     // a socket error; error holds its text
};

struct ReadResult {
    ReadStatus status = ReadStatus::Failed;
    QByteArray body;
    qint64 announced = 0;
    QString error;
};

struct ReadLimits {
    qint64 maxFrameSize = kDefaultMaxFrameSize;
    // How long to wait for the first byte of a frame; -1 waits for ever (a server between calls).
    int idleTimeoutMs = kDefaultReadTimeoutMs;
    // How long a frame may take once its first byte arrived.
    int frameTimeoutMs = kDefaultReadTimeoutMs;
    // Asked regularly while waiting for a frame to start; true ends the wait with Stopped.
    std::function<bool()> stopRequested;
};

// Reads one frame, blocking the calling thread.
ReadResult readFrame(QTcpSocket& socket, const ReadLimits& limits);

// Writes one frame and waits until the system has taken all of it. False on error or timeout.
bool writeFrame(QTcpSocket& socket, const QByteArray& body, int timeoutMs);

// TCP_NODELAY: a call is one small request and one reply; Nagle would only add latency.
void setLowDelay(QTcpSocket& socket);

}  // namespace net
