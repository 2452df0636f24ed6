// The busiest server of three is killed mid-call while twenty screens work through the
// balancer: every change a screen was told is stored is stored, none is stored twice, and
// every screen carries on through the servers that are left. A change whose reply never came is not sent again: the
// screen reads what is stored and goes on from there.
#include "catalogue_client.h"
#include "cluster_process.h"

#include "platform/lib/errors.h"
#include "platform/net/net_connection.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

constexpr int kClients = 20;
constexpr int kStepsBeforeKill = 3;  // each client, on average, before the kill
constexpr int kStepsAfterKill = 5;   // each client, at least, after the kill

struct ClientRun {
    QString code;         // the report this client changes
    QString known;        // its description as the client last knew it stored
    int acknowledged = 0;
    int unknown = 0;      // changes whose reply never came
    int lost = 0;         // calls of any kind cut by the lost server
    int stepsAfterKill = 0;
    std::vector<std::string> faults;
    // When the call in hand began (ms on the run's clock), or -1 between calls: a call that
    // stays in hand tells the main thread a client waits on the stopped server.
    std::atomic<qint64> callSince{-1};
};

// Marks a call as in hand while it lasts.
class InCall {
public:
    InCall(ClientRun& run, const QElapsedTimer& clock) : run_(run) { run_.callSince = clock.elapsed(); }
    ~InCall() { run_.callSince = -1; }

private:
    ClientRun& run_;
};

class Client {
public:
    Client(const ClusterProcess& cluster, ClientRun& run, const std::atomic<bool>& killed, std::atomic<int>& acknowledged,
           std::atomic<int>& cut, const QElapsedTimer& clock)
        : run_(run), killed_(killed), acknowledged_(acknowledged), cut_(cut), clock_(clock)
    {
        pointAt(connection_, cluster.balancer(), cluster);
        connection_.ConnectTimeout = 5000;
        connection_.ReadTimeout = 10000;
    }

    void work()
    {
        QJsonObject catalogue = read();
        run_.known = descriptionOf(catalogue, run_.code);
        bool lastUnknown = false;
        for (int step = 0; run_.stepsAfterKill < kStepsAfterKill && run_.faults.empty(); ++step) {
            const bool afterKill = killed_;
            catalogue = read();
            const QString stored = descriptionOf(catalogue, run_.code);
            if (stored != run_.known) return fault("stored \"" + stored + "\", the client knew \"" + run_.known + "\"");
            const QString next = QStringLiteral("%1 #%2").arg(run_.code).arg(step);
            open();
            try {
                InCall inCall(run_, clock_);
                setDescription(connection_, catalogue, run_.code, run_.known, next);
                run_.known = next;
                ++run_.acknowledged;
                ++acknowledged_;
                lastUnknown = false;
            } catch (const EOutcomeUnknown&) {
                // The outcome is unknown: never sent again; what is stored decides.
                ++run_.unknown;
                ++run_.lost;
                ++cut_;
                const QString now = descriptionOf(read(), run_.code);
                if (now != run_.known && now != next) return fault("after a lost change the row holds \"" + now + "\"");
                run_.known = now;
                lastUnknown = true;
            } catch (const EConnectionError&) {
                // Not sent at all (no server could be reached): nothing changed.
                ++run_.lost;
                ++cut_;
                lastUnknown = false;
            } catch (const EServerError& e) {
                // Only a change of unknown outcome that landed after it was read back may
                // make the next one stale.
                if (!lastUnknown || e.message() != kChangedByOther) return fault("refused: " + e.message());
                run_.known = descriptionOf(read(), run_.code);
                lastUnknown = false;
            }
            if (afterKill) ++run_.stepsAfterKill;
        }
    }

private:
    void fault(const QString& what) { run_.faults.push_back(what.toStdString()); }

    // Opens the connection when it is closed; a refused or cut connection is tried again shortly.
    void open()
    {
        for (int attempt = 0;; ++attempt) {
            try {
                if (connection_.Connected()) return;
                InCall inCall(run_, clock_);  // the sign-in is a call too
                connection_.Open();
                return;
            } catch (const EConnectionError&) {
                ++run_.lost;
                ++cut_;
                if (attempt == 100) throw;
                QThread::msleep(20);
            }
        }
    }

    // A read changes nothing, so a read cut by the lost server is simply made again.
    QJsonObject read()
    {
        for (int attempt = 0;; ++attempt) {
            open();
            try {
                InCall inCall(run_, clock_);
                return readCatalogue(connection_);
            } catch (const EConnectionError&) {
                ++run_.lost;
                ++cut_;
                if (attempt == 10) throw;
            }
        }
    }

    TNetConnection connection_;
    ClientRun& run_;
    const std::atomic<bool>& killed_;
    std::atomic<int>& acknowledged_;
    std::atomic<int>& cut_;
    const QElapsedTimer& clock_;
};

// True once some client has had one call in hand for at least ms.
bool someCallWaits(const std::vector<ClientRun>& runs, const QElapsedTimer& clock, qint64 ms)
{
    const qint64 now = clock.elapsed();
    return std::any_of(runs.begin(), runs.end(), [&](const ClientRun& run) {
        const qint64 since = run.callSince;
        return since >= 0 && now - since >= ms;
    });
}

TEST(ClusterFailoverTest, AServerKilledWhileTwentyClientsWorkLosesNothingAndDoublesNothing)
{
    REQUIRE_CLUSTER();
    ClusterProcess cluster(3);
    TNetConnection admin;
    pointAt(admin, cluster.balancer(), cluster);
    admin.Open();
    const QStringList codes = reportCodes(readCatalogue(admin));
    ASSERT_GE(codes.size(), kClients);
    admin.Close();

    std::vector<ClientRun> runs(kClients);
    std::atomic<bool> killed{false};
    std::atomic<int> acknowledged{0};
    std::atomic<int> cut{0};
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        runs[i].code = codes.at(i);
        threads.emplace_back([&, i] {
            try {
                Client(cluster, runs[i], killed, acknowledged, cut, clock).work();
            } catch (const EErp& e) {
                runs[i].faults.push_back("gave up: " + e.message().toStdString());
            }
        });
    }
    while (acknowledged < kClients * kStepsBeforeKill) QThread::msleep(5);
    // The server holding the most clients is stopped first, so that it dies with a call of
    // one of them in hand, a request it cannot have answered.
    const std::vector<int> sessions = cluster.sessions(kClients);
    const size_t victim = size_t(std::max_element(sessions.begin(), sessions.end()) - sessions.begin());
    // The clients work without pause, so once the server is stopped one of its clients soon
    // waits on a call far longer than an answered call takes (unless the balancer has already
    // cut them off). The balancer's byte counts can lag behind what it passed on, so they
    // cannot tell.
    cluster.signalServer(victim, SIGSTOP);
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && cut == 0 && !someCallWaits(runs, clock, 100)) QThread::msleep(1);
    EXPECT_FALSE(deadline.hasExpired()) << "no client waited on the stopped server; clients per server "
                                        << ::testing::PrintToString(sessions) << ", stopped " << victim;
    cluster.signalServer(victim, SIGKILL);
    killed = true;
    for (std::thread& t : threads) t.join();
    ASSERT_GT(sessions[victim], 0) << "no client on any server";

    // Every client carried on to the end, and what each knows is what is stored.
    admin.Open();
    const QJsonObject stored = readCatalogue(admin);
    int lost = 0, unknown = 0;
    for (const ClientRun& run : runs) {
        SCOPED_TRACE(run.code.toStdString());
        EXPECT_EQ(run.faults, std::vector<std::string>{});
        EXPECT_EQ(run.stepsAfterKill, kStepsAfterKill);
        EXPECT_EQ(descriptionOf(stored, run.code), run.known);
        lost += run.lost;
        unknown += run.unknown;
    }
    RecordProperty("lost_calls", lost);
    RecordProperty("changes_of_unknown_outcome", unknown);
    // The kill did cut someone's connection, so the run above tried what it says.
    EXPECT_GT(lost, 0);
    EXPECT_EQ(cluster.waitForServerState(victim, QStringLiteral("DOWN")), QStringLiteral("DOWN"));
}

}  // namespace
