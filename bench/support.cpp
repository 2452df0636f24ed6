/*
 * Times operations, pins client and server to separate CPUs, runs the server and echo processes,
 * and talks to them over plain loopback sockets. A PinPlan is chosen first and handed to the
 * process classes, which start their child under taskset when it is pinned and learn the port from
 * the child's first output line. A RawClient then connects to that port and exchanges
 * length-prefixed frames, one request at a time. The echo process is this same program started
 * again in another mode, where it runs runEchoServer. Against the real server a client signs in
 * with the login that ServerProcess created.
 */
#include "support.h"

#include "platform/net/frame.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bench {

// Clock must be the one that gave start; the fraction of a microsecond is kept.
double microsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Nearest-rank percentile: the result is a measured sample, never a value between two. With 10
// samples, p = 50 gives rank 5, index 4, and p = 95 gives 9.5, rounded up to rank 10, index 9. p =
// 0 gives the smallest, a p above 100 the largest, and no samples give 0.
double Samples::percentile(double p) const
{
    if (us_.empty()) return 0;
    // Sorts a copy, so the samples keep the order in which they were taken.
    std::vector<double> s = us_;
    std::sort(s.begin(), s.end());
    const size_t at = std::min(s.size() - 1, size_t(std::ceil(p / 100.0 * double(s.size()))) - (p > 0 ? 1 : 0));
    return s[at];
}

// The index starts at 0 for the warm-up and again for the timed part, so an op that derives data
// from it sees the same first values twice.
void timeOps(Samples& samples, int count, const std::function<void(int)>& op, int warmup)
{
    for (int i = 0; i < warmup; ++i) op(i);
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        op(i);
        samples.add(microsSince(start));
    }
}

double timeOnce(const std::function<void()>& op)
{
    const auto start = Clock::now();
    op();
    return microsSince(start);
}

// ---- pinning -------------------------------------------------------------------------------------

namespace {

// Read once and kept, because pinning narrows the mask that sched_getaffinity reports. The first
// call must therefore come before the calling thread is pinned; pinnedPlan makes it when it picks
// the CPUs. If the mask cannot be read, the list is empty.
std::vector<int> allowedCpus()
{
    static const std::vector<int> cpus = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        std::vector<int> out;
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &set)) out.push_back(c);
        return out;
    }();
    return cpus;
}

}  // namespace

// Words to put in front of a command: taskset -c 3 for serverCpu 3, nothing when not pinned.
QStringList PinPlan::taskset() const
{
    if (!pinned) return {};
    return {QStringLiteral("taskset"), QStringLiteral("-c"), QString::number(serverCpu)};
}

PinPlan unpinned() { return PinPlan{}; }

PinPlan pinnedPlan()
{
    // CPUs are taken from those this process may use, not simply 0 and 1: a process limited to
    // CPUs 4 to 7 gets 4 and 5.
    const std::vector<int> cpus = allowedCpus();
    if (cpus.size() < 2) fail("pinned runs need two CPUs");
    return PinPlan{.pinned = true, .serverCpu = cpus[0], .clientCpu = cpus[1]};
}

// An unpinned plan gives the thread the full allowed set back, which undoes an earlier pin.
// Threads started afterwards inherit the mask of the thread that creates them.
void pinThisThread(const PinPlan& plan)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (plan.pinned)
        CPU_SET(plan.clientCpu, &set);
    else
        for (int c : allowedCpus()) CPU_SET(c, &set);
    if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) != 0) fail("cannot set the CPU affinity");
}

// ---- processes -----------------------------------------------------------------------------------

namespace {

// The server program is expected in the same folder as this one.
QString binary(const QString& name) { return QDir(QCoreApplication::applicationDirPath()).filePath(name); }

// Starts program (under taskset when pinned) and reads its first line, "listening HOST:PORT".
int startListening(QProcess& process, const QString& program, const QStringList& args, const PinPlan& plan,
                   const std::function<std::string()>& log)
{
    // Unpinned, the program itself is the first word; pinned on CPU 0, the list is taskset, -c, 0,
    // program and then its arguments. taskset replaces itself with the program, so the process id
    // and the later terminate belong to the program.
    QStringList command = plan.taskset();
    command << program << args;
    process.start(command.takeFirst(), command);
    if (!process.waitForStarted(10000)) fail("did not start: " + program.toStdString());
    QByteArray out;
    QDeadlineTimer deadline(120000);
    // Gathers output until a whole line is there, and looks every 200 ms whether the child still
    // runs, so an early exit is reported without waiting for the deadline.
    while (!out.contains('\n')) {
        if (deadline.hasExpired() || process.state() != QProcess::Running)
            fail(program.toStdString() + " did not report its address: " + log());
        process.waitForReadyRead(200);
        out += process.readAllStandardOutput();
    }
    const QString line = QString::fromUtf8(out.left(out.indexOf('\n')));
    // The port follows the last colon; anything that is not a number gives 0 and fails below.
    const int port = line.section(':', -1).toInt();
    if (!line.startsWith(QLatin1String("listening ")) || port <= 0) fail("unexpected first line: " + line.toStdString());
    return port;
}

// erp-appserver --database URL user ...; returns its standard output, fails unless it succeeds.
QByteArray userCommand(const QString& databaseUrl, const QStringList& words, const QString& password)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Passed in the environment, since the arguments of a process show up in process listings.
    if (!password.isEmpty()) env.insert(QStringLiteral("ERP_USER_PASSWORD"), password);
    p.setProcessEnvironment(env);
    // The child's error text appears on this program's own error output, while its standard output
    // is kept for the caller.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(binary(QStringLiteral("erp-appserver")), QStringList{QStringLiteral("--database"), databaseUrl, QStringLiteral("user")} + words);
    // Ends the child's input at once, so a command that tries to read from it does not wait.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail("erp-appserver user " + words.value(0).toStdString() + " failed");
    return p.readAllStandardOutput();
}

// Asks first, kills after ten seconds, and waits again so that the process has been collected
// before its QProcess is destroyed. A process that has already ended is left alone.
void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(10000)) process.kill();
    process.waitForFinished(5000);
}

}  // namespace

// The server is started first, and a second, short-lived process then adds the user to the same
// database. login() and password() are therefore valid once the constructor has returned, and
// clients can sign in from then on.
ServerProcess::ServerProcess(const QString& databaseUrl, bool createSample, const PinPlan& plan, const QString& logPath)
    : logPath_(logPath)
{
    // Its log (a line per call) goes to a file, out of the figures' way.
    process_.setStandardErrorFile(logPath);
    QStringList args{QStringLiteral("--database"), databaseUrl, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
    if (createSample) args << QStringLiteral("--create-sample");
    port_ = startListening(process_, binary(QStringLiteral("erp-appserver")), args, plan, [this] { return log(); });
    QByteArray random(18, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    // A login of its own: a database of PostgreSQL or Firebird outlives the server, and the
    // next server started on it adds its user again.
    login_ = QStringLiteral("bench-admin-") + QString::fromLatin1(random.left(6).toHex());
    password_ = QString::fromLatin1(random.toBase64());
    userCommand(databaseUrl, {QStringLiteral("add"), login_, QStringLiteral("--role"), QStringLiteral("fiscal-admin")}, password_);
}

ServerProcess::~ServerProcess() { stopProcess(process_); }

// The end of the log is enough for a failure message; an unreadable file gives an empty string.
std::string ServerProcess::log() const
{
    QFile f(logPath_);
    return f.open(QIODevice::ReadOnly) ? f.readAll().right(2000).toStdString() : std::string();
}

// The reply travels through a file, since a large one would not fit on a command line.
EchoProcess::EchoProcess(const QByteArray& replyBody, const PinPlan& plan, const QString& replyFile)
{
    QFile f(replyFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(replyBody) != replyBody.size())
        fail("cannot write " + replyFile.toStdString());
    // Closing writes out what is still buffered; the child must find the whole reply when it opens
    // the file.
    f.close();
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs this same executable again with --echo-server, so the echo has a process and a CPU of
    // its own, as the real server does.
    port_ = startListening(process_, QCoreApplication::applicationFilePath(), {QStringLiteral("--echo-server"), replyFile}, plan,
                           [] { return std::string(); });
}

EchoProcess::~EchoProcess() { stopProcess(process_); }

// ---- raw sockets ---------------------------------------------------------------------------------

namespace {

// Loops because recv may return only part of n. False means that the peer closed the connection or
// that the call failed.
bool readFull(int fd, char* p, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool writeFull(int fd, const char* p, size_t n)
{
    while (n > 0) {
        // A peer that has gone gives an error here and no SIGPIPE, which would end the process.
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

void noDelay(int fd)
{
    // Sends small frames at once, with no wait for earlier data to be acknowledged.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

// Serves until it is terminated from outside and returns 1 only when something fails.
int runEchoServer(const QString& replyFile)
{
    QFile f(replyFile);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "erp-bench: cannot read %s\n", qPrintable(replyFile));
        return 1;
    }
    // Read and framed once before listening, so no exchange pays for it.
    const QByteArray reply = net::encodeFrame(f.readAll());
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the address asks the kernel for a free one, read back below.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 4) != 0) return 1;
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::printf("listening 127.0.0.1:%d\n", ntohs(addr.sin_port));
    // Standard output to a pipe is held in a buffer, and the parent waits for this very line, so
    // it has to be flushed.
    std::fflush(stdout);
    std::vector<char> body;
    for (;;) {
        // One client at a time: another one can connect and queue, but gets no answer until the
        // current client has left.
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return 1;
        noDelay(fd);
        char header[net::kFrameHeaderSize];
        while (readFull(fd, header, sizeof header)) {
            // The request is read to its end and dropped; whatever it says, the same reply goes
            // out.
            body.resize(net::decodeFrameLength(header));
            if (!readFull(fd, body.data(), body.size())) break;
            if (!writeFull(fd, reply.constData(), size_t(reply.size()))) break;
        }
        ::close(fd);
    }
}

RawClient::RawClient(int port)
{
    // Connects at once, so the server must already be listening; startListening ensures that for
    // the ports it returns.
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(port));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("cannot connect to port " + std::to_string(port));
    noDelay(fd_);
}

RawClient::~RawClient() { ::close(fd_); }

// Takes a frame that is already encoded and a buffer owned by the caller, so a timed loop can
// reuse both. On return the buffer holds exactly the reply's body, without the header.
void RawClient::exchange(const QByteArray& frame, std::vector<char>& reply)
{
    char header[net::kFrameHeaderSize];
    if (!writeFull(fd_, frame.constData(), size_t(frame.size())) || !readFull(fd_, header, sizeof header)) fail("raw exchange broken");
    reply.resize(net::decodeFrameLength(header));
    if (!readFull(fd_, reply.data(), reply.size())) fail("raw exchange broken");
}

QByteArray RawClient::call(const QByteArray& body)
{
    // The convenient form: it frames the body and copies the reply, costs that exchange leaves
    // out.
    std::vector<char> reply;
    exchange(net::encodeFrame(body), reply);
    return QByteArray(reply.data(), qsizetype(reply.size()));
}

void RawClient::signIn(const QString& login, const QString& password)
{
    // Written by QJsonDocument, so quotes or backslashes in the login or password are escaped.
    const QByteArray params = QJsonDocument(QJsonArray{login, password}).toJson(QJsonDocument::Compact);
    const QByteArray reply = call(requestBody(QStringLiteral("Server"), QStringLiteral("Login"), params, 0));
    // A reply that is not JSON parses to an empty object and so counts as refused too.
    if (!QJsonDocument::fromJson(reply).object().contains(QLatin1String("result"))) fail("sign-in refused: " + reply.toStdString());
}

// Builds the text by hand, so paramsJson must already be valid JSON; it is pasted in unchanged.
// Module Server, method Ping, params [] and id 1 give
// {"id":1,"jsonrpc":"2.0","method":"Server.Ping","params":[]}.
QByteArray requestBody(const QString& module, const QString& method, const QByteArray& paramsJson, qint64 id)
{
    // The members in the order TNetConnection's JSON writer puts them (by name).
    QByteArray out = QByteArrayLiteral("{\"id\":") + QByteArray::number(id) + QByteArrayLiteral(",\"jsonrpc\":\"2.0\",\"method\":\"");
    // The names are not escaped, so they must not contain quotes or backslashes.
    out += (module + QLatin1Char('.') + method).toUtf8();
    out += QByteArrayLiteral("\",\"params\":");
    out += paramsJson;
    out += '}';
    return out;
}

}  // namespace bench
