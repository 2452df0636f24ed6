// Transport faults the real server never commits (wrong reply id, cut or garbled replies, silence):
// a scripted peer on a loopback socket answers the first request with fixed bytes.
#include "platform/lib/errors.h"
#include "platform/net/frame.h"
#include "platform/net/net_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <thread>

namespace {

class ScriptedPeer {
public:
    // answer: bytes sent after the first request arrived; then the peer closes (or, with
    // holdOpen, waits until the client goes away).
    ScriptedPeer(QByteArray answer, bool holdOpen) : answer_(std::move(answer)), holdOpen_(holdOpen)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 1);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedPeer()
    {
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    void run()
    {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        char header[4];
        if (readAll(fd, header, 4)) {
            QByteArray body(net::decodeFrameLength(header), '\0');
            if (readAll(fd, body.data(), body.size()) && !answer_.isEmpty())
                [[maybe_unused]] auto n = ::send(fd, answer_.constData(), size_t(answer_.size()), MSG_NOSIGNAL);
        }
        if (holdOpen_) {
            char c;
            while (::recv(fd, &c, 1, 0) > 0) {}
        }
        ::close(fd);
    }
    static bool readAll(int fd, char* p, qsizetype n)
    {
        while (n > 0) {
            const ssize_t r = ::recv(fd, p, size_t(n), 0);
            if (r <= 0) return false;
            p += r;
            n -= r;
        }
        return true;
    }

    QByteArray answer_;
    bool holdOpen_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(NetTransportFaultsTest, EveryBrokenReplyRaisesConnectionErrorAndClosesTheConnection)
{
    struct Case {
        const char* name;
        QByteArray answer;
        bool holdOpen;
        bool outcomeUnknown;  // the request went out and no usable reply came back
    };
    const QByteArray truncated = net::encodeFrame(R"({"jsonrpc":"2.0","id":1,"result":"pong"})").left(20);
    const Case cases[] = {
        {"wrong id", net::encodeFrame(R"({"jsonrpc":"2.0","id":99,"result":"pong"})"), true, true},
        {"no result nor error", net::encodeFrame(R"({"jsonrpc":"2.0","id":1})"), true, true},
        {"not JSON", net::encodeFrame("pong"), true, true},
        {"truncated reply", truncated, false, true},
        {"closed without reply", QByteArray(), false, true},
        {"oversize announced", QByteArray::fromHex("7fffffff"), true, true},
        {"no reply in time", QByteArray(), true, true},
        {"whole frame refused",
         net::encodeFrame(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Pedido recusado."}})"), true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.answer, c.holdOpen);
        TNetConnection conn;
        conn.ServerName = QStringLiteral("Server");
        conn.Host = QStringLiteral("127.0.0.1");
        conn.Port = peer.port();
        conn.ReadTimeout = 300;
        conn.Open();
        try {
            conn.AppServer().Call(QStringLiteral("Ping"));
            ADD_FAILURE() << "broken reply accepted";
        } catch (const EConnectionError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("127.0.0.1:%1").arg(peer.port()))) << e.message().toStdString();
            EXPECT_EQ(dynamic_cast<const EOutcomeUnknown*>(&e) != nullptr, c.outcomeUnknown) << e.message().toStdString();
        }
        EXPECT_FALSE(conn.Connected());
    }
}

}  // namespace
