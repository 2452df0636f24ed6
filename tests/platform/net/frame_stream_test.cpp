// The framing over a raw descriptor, as the server reads and writes it: whole frames whatever the
// pieces they arrive in, several frames in one piece, refusals that keep the stream in step, and
// waits that end at once when the stop event fires.
#include "platform/net/frame.h"

#include <QtEndian>

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <thread>

namespace {

// A connected pair of local stream sockets, closed on destruction. A descriptor of -1 means there
// is nothing to close, both when creation failed and when a test closed one end itself.
struct SocketPair {
    int reader = -1;
    int writer = -1;
    SocketPair()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            reader = fds[0];
            writer = fds[1];
        }
    }
    ~SocketPair()
    {
        if (reader >= 0) ::close(reader);
        if (writer >= 0) ::close(writer);
    }
};

// A body whose every byte tells its position, so that a misplaced piece shows.
QByteArray patterned(qsizetype size)
{
    QByteArray b(size, '\0');
    // Steps of 7 run through all 26 letters before repeating, and i / 251 moves the pattern on by
    // one letter every 251 bytes. Position 0 gives 'a', 1 gives 'h', and 251 gives 'q' where the
    // plain pattern would give 'p'.
    for (qsizetype i = 0; i < size; ++i) b[i] = char('a' + (i * 7 + i / 251) % 26);
    return b;
}

// Writes at most piece bytes at a time and goes on from what was really taken: 10 bytes in pieces
// of 4 go as 4, 4 and 2 if each write is taken whole. Empty input writes nothing, and a failed
// write ends the loop quietly.
void writeInPieces(int fd, const QByteArray& bytes, qsizetype piece)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(std::min(piece, bytes.size() - at)));
        if (n <= 0) return;
        at += n;
    }
}

TEST(FrameStreamTest, FramesArriveWholeWhateverTheirPieces)
{
    struct Case {
        const char* name;
        qsizetype size;
        qsizetype piece;
    };
    // The header takes 4 bytes, so the empty body arrives as a lone header. The two read-ahead
    // cases give frames of 16383 and 16391 bytes, either side of 16384. The last case offers
    // header and body in a single write.
    const Case cases[] = {
        {"empty body", 0, 4},
        {"one byte", 1, 1},
        {"just under the read-ahead", 16 * 1024 - 5, 1000},
        {"just over the read-ahead", 16 * 1024 + 3, 7000},
        {"a megabyte in uneven pieces", 1024 * 1024, 100000},
        {"three megabytes in one go", 3 * 1024 * 1024, 3 * 1024 * 1024 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        const QByteArray body = patterned(c.size);
        // Two frames back to back: the second must start where the first ended.
        const QByteArray bytes = net::encodeFrame(body) + net::encodeFrame("next");
        // The large bodies do not fit in the socket's buffer, so a write from this thread would
        // block before the first read. The writer needs its own thread.
        std::thread writer([&] { writeInPieces(pair.writer, bytes, c.piece); });
        net::FrameStream stream(pair.reader);
        net::ReadLimits limits;
        limits.maxFrameSize = 1 << 30;
        limits.admit = [](qint64) { return true; };
        const net::ReadResult first = stream.read(limits);
        const net::ReadResult second = stream.read(limits);
        // Joined before the ASSERTs, because a failing ASSERT returns from the test and destroying
        // a thread that was not joined ends the program.
        writer.join();
        ASSERT_EQ(first.status, net::ReadStatus::Frame);
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of body.
        EXPECT_TRUE(first.body == body) << "body differs";
        ASSERT_EQ(second.status, net::ReadStatus::Frame);
        EXPECT_EQ(second.body, QByteArray("next"));
    }
}

TEST(FrameStreamTest, RefusedAndOversizeFramesAreToldApart)
{
    SocketPair pair;
    const QByteArray bytes = net::encodeFrame(patterned(5000)) + net::encodeFrame("kept") + net::encodeFrame(patterned(9000));
    // Written from this thread before anything reads, so the 14016 bytes of the three frames must
    // fit in the socket's buffer.
    writeInPieces(pair.writer, bytes, bytes.size());
    net::FrameStream stream(pair.reader);
    net::ReadLimits limits;
    limits.maxFrameSize = 8000;
    // A second test after the size limit: 5000 is within maxFrameSize but not admitted, 4 passes
    // both, and 9000 fails both and is reported as oversize.
    limits.admit = [](qint64 length) { return length < 1000; };

    const net::ReadResult refused = stream.read(limits);
    EXPECT_EQ(refused.status, net::ReadStatus::Refused);
    EXPECT_EQ(refused.announced, 5000);
    EXPECT_TRUE(refused.body.isEmpty());
    const net::ReadResult kept = stream.read(limits);  // the refused body was skipped exactly
    ASSERT_EQ(kept.status, net::ReadStatus::Frame);
    EXPECT_EQ(kept.body, QByteArray("kept"));
    const net::ReadResult oversize = stream.read(limits);
    EXPECT_EQ(oversize.status, net::ReadStatus::Oversize);
    EXPECT_EQ(oversize.announced, 9000);
}

TEST(FrameStreamTest, StopEndsAnyWaitAndAStalledFrameTimesOut)
{
    struct Case {
        const char* name;
        QByteArray sent;  // what the peer sends before it stalls
        bool stop;
        net::ReadStatus expected;
    };
    // A header made by hand that announces 100 bytes. With "abc" after it, 97 are missing and the
    // frame cannot complete.
    QByteArray header(4, '\0');
    qToBigEndian<quint32>(100, header.data());
    const Case cases[] = {
        {"idle, then the server stops", {}, true, net::ReadStatus::Stopped},
        {"stalled in a frame, then the server stops", header + "abc", true, net::ReadStatus::Stopped},
        {"stalled in a frame past its time", header + "abc", false, net::ReadStatus::Timeout},
        {"peer leaves in a frame", header + "abc", false, net::ReadStatus::Truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        const int stopFd = ::eventfd(0, EFD_CLOEXEC);
        writeInPieces(pair.writer, c.sent, 64);
        if (c.expected == net::ReadStatus::Truncated) {
            ::close(pair.writer);
            // Keeps the destructor from closing the same descriptor number again. The peer's close
            // gives the reader an end of stream after 7 bytes.
            pair.writer = -1;
        }
        // Started in every case, so that the join below needs no condition; without a stop it
        // returns at once.
        std::thread stopper([&] {
            if (!c.stop) return;
            // Gives the read time to be waiting already when the event fires.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // An eventfd takes its value as 8 bytes, hence the fixed type.
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(stopFd, &one, sizeof one);
        });
        net::FrameStream stream(pair.reader, stopFd);
        net::ReadLimits limits;
        limits.idleTimeoutMs = -1;
        // With no idle limit, the idle case can end only by the stop event. A minute for the frame
        // keeps a timeout from coming before a stop sent after 50 ms, while 100 ms makes the
        // stalled case end soon.
        limits.frameTimeoutMs = c.stop ? 60000 : 100;
        const net::ReadResult r = stream.read(limits);
        // The thread must be finished before stopFd is closed, or it could write to a closed
        // descriptor.
        stopper.join();
        EXPECT_EQ(r.status, c.expected);
        ::close(stopFd);
    }
}

}  // namespace
