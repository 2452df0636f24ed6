// Transport faults the real server never commits (wrong reply id, cut or garbled replies, silence):
// a scripted peer on a loopback socket answers the first request with fixed bytes.
#include "platform/lib/errors.h"
#include "platform/net/frame.h"
#include "platform/net/net_connection.h"
#include "support/scripted_peer.h"

#include <gtest/gtest.h>

namespace {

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
