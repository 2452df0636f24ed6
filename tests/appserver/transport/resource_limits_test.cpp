// The server under resource pressure: a connection cap below the descriptor limit, descriptors
// running out, the listen backlog, the frame limit and the memory budget for requests in flight.
// Each pressure gets a clear error reply, and the server goes on serving.
#include "raw_client.h"
#include "support/app_server.h"
#include "support/shared_server.h"

#include "platform/net/frame.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QThread>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr int kInvalidRequest = -32600;
constexpr int kServerBusy = -32000;

QJsonObject call(RawClient& client, const QString& method, const QJsonArray& params = {}, int id = 1)
{
    client.sendFrame(requestBody(method, params, id));
    return client.readReply();
}

int errorCode(const QJsonObject& reply) { return reply.value("error").toObject().value("code").toInt(); }
QString errorMessage(const QJsonObject& reply) { return reply.value("error").toObject().value("message").toString(); }

// A new client is served again once the server has let go of the ones before (their threads end
// a moment after they leave).
bool servesANewClientWithin(AppServerProcess& server, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        RawClient client(server.host(), server.port());
        if (call(client, QStringLiteral("Server.Ping")).value("result").toString() == QLatin1String("pong")) return true;
        QThread::msleep(50);
    }
    return false;
}

AppServerProcess::Options limited(long soft, long hard, QStringList extra = {})
{
    AppServerProcess::Options o;
    o.createSample = false;
    o.descriptorSoftLimit = soft;
    o.descriptorHardLimit = hard;
    o.extraArgs = std::move(extra);
    return o;
}

TEST(ResourceLimitsTest, TheDefaultCapFollowsTheRaisedDescriptorLimitAndRefusesTheOneOver)
{
    // Soft 96, hard 128: raised to 128, which leaves room for 16 connections with their databases.
    AppServerProcess server(limited(96, 128));
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 16; ++i) {
        clients.push_back(std::make_unique<RawClient>(server));
        const QJsonObject reply = call(*clients.back(), QStringLiteral("Fis01500.rdmParamFiscal.GetParametro"));
        ASSERT_TRUE(reply.value("result").isArray()) << "client " << i << ": " << errorMessage(reply).toStdString();
    }
    RawClient over(server.host(), server.port());
    const QJsonObject refused = call(over, QStringLiteral("Server.Ping"));
    EXPECT_EQ(errorCode(refused), kServerBusy);
    EXPECT_TRUE(refused.value("id").isNull());
    EXPECT_TRUE(errorMessage(refused).contains(QStringLiteral("número máximo de conexões (16)"))) << errorMessage(refused).toStdString();
    EXPECT_TRUE(over.closedByServer());

    clients.pop_back();
    EXPECT_TRUE(servesANewClientWithin(server, 10000));
    EXPECT_TRUE(server.running());
}

TEST(ResourceLimitsTest, RunningOutOfDescriptorsPausesAcceptingAndNeverEndsTheServer)
{
    // A cap far above what 40 descriptors hold: the descriptors run out first.
    AppServerProcess server(limited(40, 40, {QStringLiteral("--max-connections"), QStringLiteral("1000")}));
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 50; ++i) {
        clients.push_back(std::make_unique<RawClient>(server.host(), server.port()));
        clients.back()->sendFrame(requestBody(QStringLiteral("Server.Ping"), QJsonArray{}));
    }
    int served = 0;
    int refused = 0;
    for (size_t i = 0; i < clients.size(); ++i) {
        const QJsonObject reply = clients[i]->readReply();
        if (reply.value("result").toString() == QLatin1String("pong")) {
            ++served;
        } else {
            // Never silence: a client that cannot be served is told so.
            EXPECT_EQ(errorCode(reply), kServerBusy) << "client " << i;
            EXPECT_TRUE(errorMessage(reply).contains(QLatin1String("sem recursos"))) << errorMessage(reply).toStdString();
            ++refused;
        }
    }
    EXPECT_GT(served, 0);
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(server.running());
    EXPECT_TRUE(waitForLog(server, QStringLiteral("accepting paused")).contains(QLatin1String("accepting paused")));

    clients.clear();
    EXPECT_TRUE(servesANewClientWithin(server, 10000));
    EXPECT_TRUE(waitForLog(server, QStringLiteral("accepting connections again")).contains(QLatin1String("accepting connections again")));
    EXPECT_TRUE(server.running());
}

// The most connections the kernel queues for the listening socket on the port, read through sock_diag.
int listenBacklog(int port)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return -1;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = 1 << TCP_LISTEN;
    int backlog = -1;
    if (::send(fd, &message, sizeof message, 0) == ssize_t(sizeof message)) {
        alignas(nlmsghdr) char buffer[16384];
        for (bool done = false; !done;) {
            const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
            if (received <= 0) break;
            int n = int(received);
            for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, n); h = NLMSG_NEXT(h, n)) {
                if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
                if (ntohs(diag->id.idiag_sport) == port) backlog = int(diag->idiag_wqueue);
            }
        }
    }
    ::close(fd);
    return backlog;
}

class DefaultLimitsTest : public SharedServerTest<DefaultLimitsTest> {};

TEST_F(DefaultLimitsTest, TheListenBacklogIsTheSystemsMaximum)
{
    QFile file(QStringLiteral("/proc/sys/net/core/somaxconn"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const int systemMaximum = file.readAll().trimmed().toInt();
    EXPECT_EQ(listenBacklog(server_->port()), systemMaximum);
}

TEST_F(DefaultLimitsTest, TheDefaultFrameLimitTakesLargeRequestsAndRefusesHugeOnes)
{
    RawClient client(*server_);
    // A text far longer than any field: the request is served.
    const QJsonObject large = call(client, QStringLiteral("Fis01500.rdmParamFiscal.GetImposto"), {QString(600 * 1024, QLatin1Char('7'))});
    EXPECT_TRUE(large.value("result").isObject()) << errorMessage(large).toStdString();
    // Two megabytes: refused before its body is read.
    const QJsonObject huge = call(client, QStringLiteral("Fis01500.rdmParamFiscal.GetImposto"), {QString(2 * 1024 * 1024, QLatin1Char('7'))}, 2);
    EXPECT_EQ(errorCode(huge), kInvalidRequest);
    EXPECT_TRUE(errorMessage(huge).contains(QLatin1String("1048576"))) << errorMessage(huge).toStdString();
    EXPECT_TRUE(client.closedByServer());
}

TEST(ResourceLimitsTest, ARequestBeyondTheMemoryBudgetIsRefusedAndTheConnectionGoesOn)
{
    AppServerProcess server(limited(0, 0, {QStringLiteral("--max-frame"), QStringLiteral("65536"), QStringLiteral("--request-memory"),
                                           QStringLiteral("100000")}));
    const QString method = QStringLiteral("Fis01500.rdmParamFiscal.GetImposto");
    // A holds 60 000 bytes of the budget with a request whose body is still on its way.
    const QByteArray held = net::encodeFrame(requestBody(method, QJsonArray{QString(60000, QLatin1Char('1'))}));
    RawClient a(server);
    // A's thread is up and reading before B connects, so that A's header is seen first.
    ASSERT_EQ(call(a, QStringLiteral("Server.Ping"), {}, 1).value("result").toString(), QStringLiteral("pong"));
    a.send(held.left(200));
    QThread::msleep(50);

    // B's 50 000 bytes do not fit beside it (once the server has seen A's header).
    RawClient b(server);
    const QJsonArray bigArgs{QString(50000, QLatin1Char('2'))};
    QJsonObject refusal;
    QDeadlineTimer deadline(10000);
    for (int id = 1; !deadline.hasExpired(); ++id) {
        refusal = call(b, method, bigArgs, id);
        if (refusal.contains("error")) break;
        QThread::msleep(20);
    }
    EXPECT_EQ(errorCode(refusal), kServerBusy);
    EXPECT_TRUE(errorMessage(refusal).contains(QLatin1String("ocupado"))) << errorMessage(refusal).toStdString();
    // Small calls still fit, on the same connection.
    EXPECT_EQ(call(b, QStringLiteral("Server.Ping"), {}, 100).value("result").toString(), QStringLiteral("pong"));

    // Once A's request is answered, its share is free again.
    a.send(held.mid(200));
    EXPECT_TRUE(a.readReply().value("result").isObject());
    EXPECT_TRUE(call(b, method, bigArgs, 101).value("result").isObject());
    EXPECT_TRUE(server.running());
}

}  // namespace
