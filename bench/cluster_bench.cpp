// erp-cluster-bench: what three application servers behind HAProxy read, against one alone.
//
// It brings a cluster up with scripts/cluster (a throw-away PostgreSQL, three servers, HAProxy)
// and, in interleaved rounds, lets the same reading clients (each on its own connection, calling
// Fis01500.rdmParamFiscal.GetRelatUser, the report catalogue, as fast as replies come) work for a
// few seconds through the balancer, then for as long on the first server alone. Each client
// connects, signs in and makes one call before the clock starts. Each figure is the median over the rounds
// of the calls answered per second.
//
// Each server runs on cores of its own (as if on a machine of its own): with C cores, server N
// takes cores (N-1)*K .. N*K-1, where K = C / 12 (at least 1) unless --cpus-per-server says; the
// clients, PostgreSQL and HAProxy share the other three quarters or more, so that what would run
// on other machines in a deployment is not what limits the figure. With fewer than 4 cores
// nothing is pinned.
//
//   erp-cluster-bench [--clients N] [--seconds S] [--rounds R] [--cpus-per-server K]
#include "sign_in.h"

#include "platform/lib/errors.h"
#include "platform/net/address.h"
#include "platform/net/net_connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int clients = 300;
    double seconds = 2.0;
    int rounds = 5;
    int cpusPerServer = -1;  // -1: C / 12, at least 1
};

int argValue(const QStringList& args, const char* name, int fallback)
{
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at > 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

std::vector<int> allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

void pinTo(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus) CPU_SET(c, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) throw std::runtime_error("cannot set the bench's cores");
}

// The administrator scripts/cluster adds, whom every client signs in as.
struct Credentials {
    QString login;
    QString password;
};

Credentials throwAwayAdmin()
{
    QByteArray bytes(18, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return Credentials{.login = QStringLiteral("bench-admin"), .password = QString::fromLatin1(bytes.toBase64())};
}

// scripts/cluster start|stop; start returns "balancer HOST:PORT" and "servers A,B,C".
QString cluster(const QString& verb, const QString& dir, int cpusPerServer, const Credentials& admin = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ERP_CLUSTER_DIR"), dir);
    env.insert(QStringLiteral("ERP_CLUSTER_SERVERS"), QStringLiteral("3"));
    env.insert(QStringLiteral("ERP_BIN_DIR"), QCoreApplication::applicationDirPath());
    env.remove(QStringLiteral("ERP_CLUSTER_DATABASE"));
    if (cpusPerServer > 0) env.insert(QStringLiteral("ERP_CLUSTER_CPUS_PER_SERVER"), QString::number(cpusPerServer));
    if (!admin.login.isEmpty()) {
        env.insert(QStringLiteral("ERP_CLUSTER_USER"), admin.login);
        env.insert(QStringLiteral("ERP_USER_PASSWORD"), admin.password);
    }
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"), {QStringLiteral(ERP_SOURCE_DIR "/scripts/cluster"), verb});
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("scripts/cluster " + verb.toStdString() + " failed");
    return QString::fromUtf8(p.readAllStandardOutput());
}

HostPort addressAfter(const QString& out, const QString& prefix)
{
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(prefix)) {
            HostPort hp;
            if (parseHostPort(line.mid(prefix.size()).section(QLatin1Char(','), 0, 0), hp)) return hp;
        }
    throw std::runtime_error("scripts/cluster did not report " + prefix.toStdString());
}

// The clients: one thread and one connection each, for every phase anew.
class ReadingClients {
public:
    ReadingClients(int count, Credentials admin) : admin_(std::move(admin)), sync_(count + 1)
    {
        for (int i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
    }
    ~ReadingClients()
    {
        target_ = nullptr;
        sync_.arrive_and_wait();
        for (std::thread& t : threads_) t.join();
    }

    // Calls answered per second by the target, with every client connected to it.
    double throughput(const HostPort& target, double seconds)
    {
        target_ = &target;
        calls_ = 0;
        sync_.arrive_and_wait();  // connect
        running_ = true;
        sync_.arrive_and_wait();  // all connected: go
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        running_ = false;
        const long answered = calls_;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        sync_.arrive_and_wait();  // all done and closed
        std::lock_guard<std::mutex> g(errorLock_);
        if (!error_.empty()) throw std::runtime_error(error_);
        return double(answered) / elapsed;
    }

private:
    void work()
    {
        for (;;) {
            sync_.arrive_and_wait();
            const HostPort* target = target_;
            if (!target) return;
            TNetConnection c;
            c.ServerName = QStringLiteral("Fis01500.rdmParamFiscal");
            c.Host = target->host;
            c.Port = target->port;
            c.User = admin_.login;
            c.Password = admin_.password;
            bool ok = true;
            try {
                // Connected and with its database connection open (the server opens it on the
                // first call) before the clock starts, signed in a few at a time.
                bench::openSignedIn(c);
                CheckResultServ(c.AppServer().Call(QStringLiteral("GetRelatUser")), true, 0);
            } catch (const EErp& e) {
                ok = false;
                fault(e.message().toStdString());
            }
            sync_.arrive_and_wait();
            try {
                while (ok && running_) {
                    CheckResultServ(c.AppServer().Call(QStringLiteral("GetRelatUser")), true, 0);
                    if (running_) ++calls_;
                }
            } catch (const EErp& e) {
                fault(e.message().toStdString());
            }
            c.Close();
            sync_.arrive_and_wait();
        }
    }

    void fault(const std::string& what)
    {
        std::lock_guard<std::mutex> g(errorLock_);
        if (error_.empty()) error_ = what;
    }

    const Credentials admin_;
    std::barrier<> sync_;
    std::vector<std::thread> threads_;
    std::atomic<const HostPort*> target_{nullptr};
    std::atomic<bool> running_{false};
    std::atomic<long> calls_{0};
    std::mutex errorLock_;
    std::string error_;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int run(const Options& o)
{
    const std::vector<int> cpus = allowedCpus();
    const int total = int(cpus.size());
    int perServer = o.cpusPerServer >= 0 ? o.cpusPerServer : std::max(1, total / 12);
    if (total < 4 || 3 * perServer >= total) perServer = 0;
    if (perServer > 0) pinTo(std::vector<int>(cpus.begin() + 3 * perServer, cpus.end()));

    QTemporaryDir dir;
    if (!dir.isValid()) throw std::runtime_error("cannot create a temporary folder");
    const Credentials admin = throwAwayAdmin();
    const QString out = cluster(QStringLiteral("start"), dir.path(), perServer, admin);
    struct Stop {
        QString dir;
        ~Stop()
        {
            try {
                cluster(QStringLiteral("stop"), dir, 0);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "erp-cluster-bench: %s\n", e.what());
            }
        }
    } stop{dir.path()};
    const HostPort balancer = addressAfter(out, QStringLiteral("balancer "));
    const HostPort single = addressAfter(out, QStringLiteral("servers "));

    std::vector<double> clustered, alone;
    {
        ReadingClients clients(o.clients, admin);
        clients.throughput(balancer, 0.5);  // warm-up: connections, statements, caches
        for (int r = 0; r < o.rounds; ++r) {
            clustered.push_back(clients.throughput(balancer, o.seconds));
            alone.push_back(clients.throughput(single, o.seconds));
            std::printf("round %d: cluster3 %.0f calls/s, single %.0f calls/s\n", r + 1, clustered.back(), alone.back());
            std::fflush(stdout);
        }
    }
    if (perServer > 0)
        std::printf("cores %d: each server on %d of its own; clients, PostgreSQL and HAProxy on the other %d\n", total,
                    perServer, total - 3 * perServer);
    else
        std::printf("cores %d: too few to give each server its own, nothing pinned\n", total);
    std::printf("%d reading clients (GetRelatUser), %d rounds of %.1f s; medians\n", o.clients, o.rounds, o.seconds);
    std::printf("cluster3-read-throughput %.0f calls/s\n", median(clustered));
    std::printf("single-read-throughput %.0f calls/s\n", median(alone));
    std::printf("ratio cluster3/single-read-throughput %.2f\n", median(clustered) / median(alone));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    Options o;
    o.clients = std::max(1, argValue(args, "--clients", o.clients));
    o.rounds = std::max(1, argValue(args, "--rounds", o.rounds));
    o.cpusPerServer = argValue(args, "--cpus-per-server", o.cpusPerServer);
    const qsizetype at = args.indexOf(QStringLiteral("--seconds"));
    if (at > 0 && at + 1 < args.size()) o.seconds = std::max(0.2, args.at(at + 1).toDouble());
    try {
        return run(o);
    } catch (const EErp& e) {
        std::fprintf(stderr, "erp-cluster-bench: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erp-cluster-bench: %s\n", e.what());
    }
    return 1;
}
