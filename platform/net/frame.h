#pragma once
// Framing of the messages between the screen and the application server: each message is a
// 4-byte big-endian length followed by that many bytes of UTF-8 JSON. Both ends read and write
// frames the same way, blocking the calling thread without an event loop: over a QTcpSocket
// (waitFor*: the client's TLS), or over a descriptor or channel (FrameStream: the client's plain
// TCP, and the server).
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class QTcpSocket;

namespace net {

// The largest reply a client accepts by default: the report catalogue of a big installation.
constexpr qint64 kDefaultMaxFrameSize = 16 * 1024 * 1024;
// The largest request the server accepts by default. The screen's requests are one-row deltas
// and short texts of a few KiB; this leaves them ample room and keeps hostile ones small.
constexpr qint64 kDefaultMaxRequestSize = 1024 * 1024;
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
    Refused,    // admit() turned the frame down; its body was read and dropped, announced holds the length
    Stopped,    // the caller asked to stop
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
    // QTcpSocket only: asked regularly while waiting for a frame to start; true ends the wait with Stopped.
    std::function<bool()> stopRequested;
    // Asked with the announced length once the header is read (within the maximum); false
    // refuses the frame: its body is read and dropped, so that the next frame can follow.
    std::function<bool(qint64 length)> admit;
};

// Reads one frame, blocking the calling thread.
ReadResult readFrame(QTcpSocket& socket, const ReadLimits& limits);

// Writes one frame and waits until the system has taken all of it. False on error or timeout.
bool writeFrame(QTcpSocket& socket, const QByteArray& body, int timeoutMs);

// TCP_NODELAY: a call is one small request and one reply; Nagle would only add latency.
void setLowDelay(QTcpSocket& socket);

class ByteChannel;

// One connected socket, read and written in frames by the one thread that owns it, over its
// plain descriptor or over a channel (plain or encrypted, byte_channel.h).
// A readable stopFd (an eventfd or pipe shared by every connection) ends any wait with Stopped.
// The descriptor and the channel stay the caller's: the stream neither closes nor shuts them.
class FrameStream {
public:
    explicit FrameStream(int fd, int stopFd = -1);
    explicit FrameStream(ByteChannel& channel, int stopFd = -1);
    ~FrameStream();
    FrameStream(const FrameStream&) = delete;
    FrameStream& operator=(const FrameStream&) = delete;

    ReadResult read(const ReadLimits& limits);
    bool write(const QByteArray& body, int timeoutMs);
    // Ends the stream without losing the last reply: no more writes (the peer sees the end),
    // then whatever the peer still sends is read and dropped until it closes or the time runs
    // out, since closing with unread bytes would reset the connection and drop the reply.
    void finish(int timeoutMs);
    // Why the last write() failed (the system's text).
    QString errorString() const { return error_; }
    // Whether the last write() failed because the peer had ended the connection.
    bool peerClosed() const { return peerClosed_; }
    // Bytes that arrived after the last frame read and wait for the next read.
    bool hasReadAhead() const { return aheadPos_ < ahead_.size(); }

private:
    friend struct FdSource;
    std::unique_ptr<ByteChannel> owned_;  // the plain channel of a descriptor given as such
    ByteChannel* channel_;
    int stopFd_;
    QString error_;
    bool peerClosed_ = false;
    // Bytes read ahead of the current frame: one receive usually brings header and body.
    QByteArray ahead_;
    qsizetype aheadPos_ = 0;
};

// TCP_NODELAY on a raw descriptor.
void setLowDelay(int fd);

}  // namespace net
