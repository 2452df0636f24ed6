#pragma once
// What every figure of erp-bench needs: timings, the processes it talks to (the real server,
// the echo floor), raw blocking sockets and CPU pinning.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

[[noreturn]] inline void fail(const std::string& why) { throw std::runtime_error(why); }

double microsSince(Clock::time_point start);

// Timings of one figure, in microseconds.
class Samples {
public:
    void add(double us) { us_.push_back(us); }
    bool empty() const { return us_.empty(); }
    size_t size() const { return us_.size(); }
    double median() const { return percentile(50); }
    double percentile(double p) const;

private:
    std::vector<double> us_;
};

// Times each operation `count` times into samples (after `warmup` untimed runs).
void timeOps(Samples& samples, int count, const std::function<void(int)>& op, int warmup = 0);

// One op timed as a whole.
double timeOnce(const std::function<void()>& op);

// ---- pinning -------------------------------------------------------------------------------------

// The two CPUs pinned runs use: the server side on the first, the client side on the second.
struct PinPlan {
    bool pinned = false;
    int serverCpu = -1;
    int clientCpu = -1;
    // "pinned-" for pinned figures, "" otherwise.
    QString prefix() const { return pinned ? QStringLiteral("pinned-") : QString(); }
    // The command-line prefix that pins a child process (taskset), empty when not pinned.
    QStringList taskset() const;
};
PinPlan unpinned();
PinPlan pinnedPlan();  // throws when fewer than two CPUs are available
// Pins the calling thread to the plan's client CPU (or gives it every CPU back when unpinned).
void pinThisThread(const PinPlan& plan);

// ---- processes -----------------------------------------------------------------------------------

// The real erp-appserver on 127.0.0.1 with an ephemeral port; its call log goes to a file.
// It has a throw-away administrator (a random password) for the clients to sign in as.
class ServerProcess {
public:
    ServerProcess(const QString& databaseUrl, bool createSample, const PinPlan& plan, const QString& logPath);
    ~ServerProcess();
    int port() const { return port_; }
    std::string log() const;
    const QString& login() const { return login_; }
    const QString& password() const { return password_; }

private:
    QString logPath_;
    QProcess process_;
    int port_ = 0;
    QString login_;
    QString password_;
};

// The echo floor: a separate process that reads each request frame with blocking reads and
// answers it with the same reply bytes every time (erp-bench --echo-server FILE).
class EchoProcess {
public:
    EchoProcess(const QByteArray& replyBody, const PinPlan& plan, const QString& replyFile);
    ~EchoProcess();
    int port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};
// The body of the echo process; returns its exit status.
int runEchoServer(const QString& replyFile);

// ---- raw sockets ---------------------------------------------------------------------------------

// A blocking loopback TCP connection exchanging frames (TCP_NODELAY, as the real client).
class RawClient {
public:
    explicit RawClient(int port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    // Sends a whole frame (header included) and reads the reply frame's body into reply.
    void exchange(const QByteArray& frame, std::vector<char>& reply);
    QByteArray call(const QByteArray& body);
    // Server.Login on this connection; fails when refused.
    void signIn(const QString& login, const QString& password);

private:
    int fd_ = -1;
};

// The request body of a call as TNetConnection writes it.
QByteArray requestBody(const QString& module, const QString& method, const QByteArray& paramsJson, qint64 id);

}  // namespace bench
