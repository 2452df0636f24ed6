// A server that hangs (it still accepts connections but answers nothing) is taken out by the
// balancer's health check: its clients are cut off instead of waiting, new connections go to
// the others, and it is taken back once it answers again.
#include "cluster_process.h"

#include "platform/lib/errors.h"
#include "platform/net/net_connection.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

QString ping(TNetConnection& c) { return CheckResultServ(c.AppServer().Call(QStringLiteral("Ping")), true, 0).toString(); }

std::unique_ptr<TNetConnection> adminConnection(const HostPort& address)
{
    auto c = std::make_unique<TNetConnection>();
    c->ServerName = QStringLiteral("Server");
    c->Host = address.host;
    c->Port = address.port;
    // Longer than the balancer needs to take a server out, so only the balancer can end a wait.
    c->ReadTimeout = 20000;
    return c;
}

TEST(ClusterHungServerTest, AServerStoppedWithSigstopIsTakenOutAndItsClientsCutOff)
{
    REQUIRE_CLUSTER();
    ClusterProcess cluster(3);
    // One connection on each server: the balancer sends each new one to the least busy.
    std::vector<std::unique_ptr<TNetConnection>> before;
    for (int i = 0; i < 3; ++i) {
        before.push_back(adminConnection(cluster.balancer()));
        before.back()->Open();
        ASSERT_EQ(ping(*before.back()), QLatin1String("pong"));
    }

    cluster.signalServer(0, SIGSTOP);
    EXPECT_EQ(cluster.waitForServerState(0, QStringLiteral("DOWN")), QStringLiteral("DOWN"));

    // The client left on the hung server is cut off, the others go on as before.
    int cut = 0;
    for (auto& c : before) {
        try {
            EXPECT_EQ(ping(*c), QLatin1String("pong"));
        } catch (const EConnectionError&) {
            ++cut;
            EXPECT_FALSE(c->Connected());
        }
    }
    EXPECT_EQ(cut, 1);
    // Every new connection is answered, by the two servers left.
    for (int i = 0; i < 6; ++i) {
        auto c = adminConnection(cluster.balancer());
        c->Open();
        EXPECT_EQ(ping(*c), QLatin1String("pong")) << "connection " << i;
    }

    cluster.signalServer(0, SIGCONT);
    EXPECT_EQ(cluster.waitForServerState(0, QStringLiteral("UP")), QStringLiteral("UP"));
}

}  // namespace
