// Many screens at once: each client on its own connection, all served side by side.
#include "support/app_server.h"

#include "platform/lib/errors.h"
#include "platform/net/net_connection.h"

#include <QJsonArray>
#include <QJsonObject>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(ConcurrencyTest, SeveralClientsCallingAtOnceAllGetTheirOwnReplies)
{
    AppServerProcess server;
    constexpr int kClients = 8;
    constexpr int kCalls = 40;
    std::atomic<int> good{0};
    std::vector<std::string> failures(kClients);
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            try {
                TNetConnection fiscal;
                fiscal.ServerName = QStringLiteral("Fis01500.rdmParamFiscal");
                fiscal.Host = server.host();
                fiscal.Port = server.port();
                server.signIn(fiscal);
                fiscal.Open();
                TNetConnection admin;
                admin.ServerName = QStringLiteral("Server");
                admin.Host = server.host();
                admin.Port = server.port();
                admin.Open();
                for (int i = 0; i < kCalls; ++i) {
                    const QJsonArray packets = CheckResultServ(fiscal.AppServer().Call(QStringLiteral("GetParametro")), true, 0).toArray();
                    if (packets.size() != 2 || !packets.at(1).isObject()) throw std::runtime_error("GetParametro: not two packets");
                    if (CheckResultServ(admin.AppServer().Call(QStringLiteral("Ping")), true, 0).toString() != QLatin1String("pong"))
                        throw std::runtime_error("Ping: not pong");
                    ++good;
                }
            } catch (const EErp& e) {
                failures[t] = e.message().toStdString();
            } catch (const std::exception& e) {
                failures[t] = e.what();
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kClients; ++t) EXPECT_EQ(failures[t], "") << "client " << t;
    EXPECT_EQ(good.load(), kClients * kCalls);
    EXPECT_TRUE(server.running());
}

}  // namespace
