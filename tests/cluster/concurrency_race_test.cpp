// Optimistic concurrency holds across servers: two screens on two servers of one database
// change the same row at the same moment; one change is stored, the other is refused.
#include "catalogue_client.h"
#include "cluster_process.h"

#include "platform/lib/errors.h"
#include "platform/net/net_connection.h"

#include <QJsonObject>
#include <barrier>
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr int kRounds = 8;

TEST(ClusterRaceTest, TwoClientsOnDifferentServersChangingOneRowOneIsStoredTheOtherRefused)
{
    REQUIRE_CLUSTER();
    ClusterProcess cluster(2);
    TNetConnection check;
    pointAt(check, cluster.servers().at(0), cluster);
    check.Open();
    const QString code = reportCodes(readCatalogue(check)).first();

    // Each screen, on its own thread and server: reads the row, then (with the other) changes it.
    std::barrier rounds(3);
    QString outcome[2];
    auto screen = [&](int who) {
        TNetConnection c;
        pointAt(c, cluster.servers().at(size_t(who)), cluster);
        for (int round = 0; round < kRounds; ++round) {
            rounds.arrive_and_wait();  // the row is as stored
            try {
                if (!c.Connected()) c.Open();
                const QJsonObject seen = readCatalogue(c);
                const QString from = descriptionOf(seen, code);
                rounds.arrive_and_wait();  // both have read it: send together
                outcome[who] = QStringLiteral("stored");
                setDescription(c, seen, code, from, QStringLiteral("%1 %2").arg(who).arg(round));
            } catch (const EErp& e) {
                outcome[who] = e.message();
            }
            rounds.arrive_and_wait();  // both answered
        }
    };
    std::thread a(screen, 0), b(screen, 1);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        rounds.arrive_and_wait();
        rounds.arrive_and_wait();
        rounds.arrive_and_wait();
        const bool aWon = outcome[0] == QLatin1String("stored");
        EXPECT_NE(aWon, outcome[1] == QLatin1String("stored")) << outcome[0].toStdString() << " / " << outcome[1].toStdString();
        EXPECT_EQ(outcome[aWon ? 1 : 0], kChangedByOther);
        // What is stored is the winner's text, the same through either server.
        const QString winner = QStringLiteral("%1 %2").arg(aWon ? 0 : 1).arg(round);
        EXPECT_EQ(descriptionOf(readCatalogue(check), code), winner);
        TNetConnection other;
        pointAt(other, cluster.servers().at(1), cluster);
        other.Open();
        EXPECT_EQ(descriptionOf(readCatalogue(other), code), winner);
    }
    a.join();
    b.join();
}

}  // namespace
