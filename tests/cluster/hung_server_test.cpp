// A server that hangs (it still accepts connections but answers nothing) is taken out by the
// balancer's health check: a client waiting on it is cut off instead of waiting out its read
// timeout, new connections go to the others, and it is taken back once it answers again.
#include "cluster_process.h"

#include "platform/lib/errors.h"
#include "platform/net/net_connection.h"

#include <algorithm>
#include <barrier>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

constexpr int kClients = 3;

QString ping(TNetConnection& c) { return CheckResultServ(c.AppServer().Call(QStringLiteral("Ping")), true, 0).toString(); }

void pointAtServerModule(TNetConnection& c, const ClusterProcess& cluster)
{
    const HostPort& address = cluster.balancer();
    c.ServerName = QStringLiteral("Server");
    cluster.signIn(c);
    c.Host = address.host;
    c.Port = address.port;
    // Far longer than the balancer needs to take a server out: only the balancer ends the wait.
    c.ReadTimeout = 60000;
}

TEST(ClusterHungServerTest, AServerStoppedWithSigstopIsTakenOutAndItsWaitingClientCutOff)
{
    REQUIRE_CLUSTER();
    ClusterProcess cluster(3);

    // Three clients, connected one after the other: the balancer spreads them over the servers.
    std::barrier step(kClients + 1);
    std::vector<QString> outcome(kClients), afterwards(kClients);
    auto client = [&](int who) {
        TNetConnection c;
        pointAtServerModule(c, cluster);
        for (int turn = 0; turn < kClients; ++turn) {
            if (turn == who) {
                c.Open();
                outcome[size_t(who)] = ping(c);
            }
            step.arrive_and_wait();
        }
        step.arrive_and_wait();  // the server is stopped
        try {
            outcome[size_t(who)] = ping(c);
        } catch (const EOutcomeUnknown& e) {
            outcome[size_t(who)] = QStringLiteral("unknown: ") + e.message();
        } catch (const EConnectionError& e) {
            outcome[size_t(who)] = e.message();
        }
        try {
            if (!c.Connected()) c.Open();
            afterwards[size_t(who)] = ping(c);
        } catch (const EConnectionError& e) {
            afterwards[size_t(who)] = e.message();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) threads.emplace_back(client, i);
    for (int turn = 0; turn < kClients; ++turn) step.arrive_and_wait();
    for (const QString& o : outcome) ASSERT_EQ(o, QLatin1String("pong"));
    // The balancer says where the clients went: the server holding exactly one is stopped.
    const std::vector<int> sessions = cluster.sessions(kClients);
    const auto one = std::find(sessions.begin(), sessions.end(), 1);
    if (one == sessions.end()) {
        step.arrive_and_wait();
        for (std::thread& t : threads) t.join();
        FAIL() << "no server holds exactly one client: " << ::testing::PrintToString(sessions);
    }
    const size_t hung = size_t(one - sessions.begin());
    cluster.signalServer(hung, SIGSTOP);
    step.arrive_and_wait();
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(cluster.serverState(hung), QStringLiteral("DOWN"));
    // The client on the hung server was cut off by the balancer (not by its own read timeout);
    // the other two were answered; all three are answered again, by the servers left.
    int cut = 0;
    for (int i = 0; i < kClients; ++i) {
        SCOPED_TRACE(outcome[size_t(i)].toStdString());
        if (outcome[size_t(i)] == QLatin1String("pong")) continue;
        ++cut;
        EXPECT_TRUE(outcome[size_t(i)].startsWith(QLatin1String("unknown: ")));
        EXPECT_TRUE(outcome[size_t(i)].contains(QLatin1String("foi interrompida durante a chamada")));
    }
    EXPECT_EQ(cut, 1);
    for (const QString& a : afterwards) EXPECT_EQ(a, QLatin1String("pong"));
    for (int i = 0; i < 6; ++i) {
        TNetConnection c;
        pointAtServerModule(c, cluster);
        c.Open();
        EXPECT_EQ(ping(c), QLatin1String("pong")) << "new connection " << i;
    }

    cluster.signalServer(hung, SIGCONT);
    EXPECT_EQ(cluster.waitForServerState(hung, QStringLiteral("UP")), QStringLiteral("UP"));
}

}  // namespace
