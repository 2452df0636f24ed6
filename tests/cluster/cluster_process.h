#pragma once
// A cluster brought up by scripts/cluster for one test: application servers on a fresh
// PostgreSQL database of the test run's engine, HAProxy in front, checked every few
// hundred milliseconds so that a lost server is taken out quickly.
#include "platform/net/address.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <string>
#include <vector>

class TNetConnection;

class ClusterProcess {
public:
    // Empty when this run can bring a cluster up; else what is missing.
    static std::string unavailableReason();

    explicit ClusterProcess(int servers = 3, int checkMs = 200);
    ~ClusterProcess();
    ClusterProcess(const ClusterProcess&) = delete;
    ClusterProcess& operator=(const ClusterProcess&) = delete;

    const HostPort& balancer() const { return balancer_; }
    const std::vector<HostPort>& servers() const { return servers_; }
    // Makes the connection sign in as the cluster's administrator (a random login and password).
    void signIn(TNetConnection& connection) const;
    // Sends a signal (SIGKILL, SIGSTOP, SIGCONT) to the i-th server; after SIGSTOP, returns
    // once every thread of it has stopped.
    void signalServer(size_t i, int signal) const;
    // Waits up to timeoutMs until the i-th server refuses connections (after SIGKILL).
    bool waitUntilGone(size_t i, int timeoutMs = 10000) const;
    // The balancer's view of the i-th server: "UP", "DOWN", "UP 1/2"...
    QString serverState(size_t i) const;
    // Waits up to timeoutMs for the balancer to report the state; returns the last one seen.
    QString waitForServerState(size_t i, const QString& state, int timeoutMs = 10000) const;
    // The client connections the balancer holds open to each server, once they add up to
    // total (a connection just closed may still be counted for a moment).
    std::vector<int> sessions(int total, int timeoutMs = 10000) const;

private:
    // The balancer's statistics of the i-th server, by column ("status", "scur", "bin"...);
    // empty when the balancer does not answer.
    QHash<QByteArray, QByteArray> serverStats(size_t i) const;
    // Waits until the balancer has checked every server and found it up.
    void waitUntilAllChecked(int timeoutMs) const;

    QTemporaryDir dir_;
    HostPort balancer_;
    std::vector<HostPort> servers_;
    std::vector<qint64> pids_;
    QString adminLogin_;
    QString adminPassword_;
    QString socket_;
};

// Skips the test (fails it in CI) when no cluster can be brought up here.
#define REQUIRE_CLUSTER()                                                                  \
    do {                                                                                   \
        const std::string why = ClusterProcess::unavailableReason();                       \
        if (!why.empty()) {                                                                \
            if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << why;        \
            GTEST_SKIP() << why;                                                           \
        }                                                                                  \
    } while (0)
