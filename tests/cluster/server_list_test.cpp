// Without a balancer, a client given the list of the servers moves on to another one when its
// server is lost: the connection (as the shell uses it) and erp-call.
#include "cluster_process.h"

#include "support/app_server.h"

#include "platform/lib/errors.h"
#include "platform/net/net_connection.h"

#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

namespace {

QString ping(TNetConnection& c) { return CheckResultServ(c.AppServer().Call(QStringLiteral("Ping")), true, 0).toString(); }

size_t serverIndex(const ClusterProcess& cluster, const TNetConnection& c)
{
    for (size_t i = 0; i < cluster.servers().size(); ++i)
        if (cluster.servers()[i].port == c.Port) return i;
    return cluster.servers().size();
}

QString listOf(const ClusterProcess& cluster)
{
    QStringList list;
    for (const HostPort& s : cluster.servers()) list << formatHostPort(s.host, s.port);
    return list.join(QLatin1Char(','));
}

TEST(ClusterServerListTest, AConnectionGivenTheServersMovesOnWhenItsServerIsLost)
{
    REQUIRE_CLUSTER();
    ClusterProcess cluster(3);
    TNetConnection c;
    c.ServerName = QStringLiteral("Server");
    c.Servers = QList<HostPort>(cluster.servers().begin(), cluster.servers().end());
    c.Open();
    ASSERT_EQ(ping(c), QLatin1String("pong"));
    const size_t first = serverIndex(cluster, c);
    ASSERT_LT(first, cluster.servers().size());

    cluster.signalServer(first, SIGKILL);
    ASSERT_TRUE(cluster.waitUntilGone(first));
    // The next call finds the connection lost and opens another, on one of the other servers;
    // had its request gone out before the loss was seen, the connection does not send it again.
    QString answer;
    try {
        answer = ping(c);
    } catch (const EOutcomeUnknown&) {
        EXPECT_FALSE(c.Connected());
        answer = ping(c);
    }
    EXPECT_EQ(answer, QLatin1String("pong"));
    const size_t second = serverIndex(cluster, c);
    EXPECT_NE(second, first);
    EXPECT_LT(second, cluster.servers().size());
}

TEST(ClusterServerListTest, ErpCallGivenTheServersAnswersWhileOneIsGone)
{
    REQUIRE_CLUSTER();
    ClusterProcess cluster(2);
    cluster.signalServer(0, SIGKILL);
    // The call starts on either server; each time it is answered.
    for (int i = 0; i < 6; ++i) {
        QProcess call;
        call.start(erpBinary(QStringLiteral("erp-call")), {QStringLiteral("--server"), listOf(cluster), QStringLiteral("Server.Ping")});
        ASSERT_TRUE(call.waitForFinished(30000));
        EXPECT_EQ(call.exitCode(), 0) << call.readAllStandardError().toStdString();
        EXPECT_EQ(call.readAllStandardOutput().trimmed(), "\"pong\"");
    }
}

}  // namespace
