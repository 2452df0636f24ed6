/*
 * Runs a cluster of application servers behind HAProxy through scripts/cluster, then signals the
 * servers and watches them through the balancer's statistics. The constructor takes the addresses
 * from the script's output, and the process ids and the socket path from cluster.env in the
 * temporary folder. Index i means the same server in both lists and is "app" plus i + 1 in the
 * statistics. State, session and health queries all go through serverStats, which asks the
 * balancer afresh each time. The folder has to last until the destructor has run the script's
 * stop.
 */
#include "cluster_process.h"

#include "support/app_server.h"
#include "support/engines.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>
#include <csignal>
#include <stdexcept>

namespace {

// True when every thread of the process is stopped by a signal ("T" in its stat line).
bool allThreadsStopped(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // No threads listed means that the process is gone, which does not count as stopped.
    if (ids.isEmpty()) return false;
    for (const QString& id : ids) {
        QFile stat(tasks.filePath(id + QStringLiteral("/stat")));
        // A thread may end between the listing and this open. The answer is then false, and the
        // caller looks again.
        if (!stat.open(QIODevice::ReadOnly)) return false;
        // "tid (name) S ...": the name may hold anything, so the state follows its last ')'.
        const QByteArray line = stat.readAll();
        // In "12 (a) b) T 1" the last ')' is at index 8 and the state at index 10. Searching for
        // the first ')' would read the wrong character.
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0 || line.size() < close + 3 || line.at(close + 2) != 'T') return false;
    }
    return true;
}

QString clusterScript() { return QStringLiteral(ERP_SOURCE_DIR "/scripts/cluster"); }

QString haproxyProgram()
{
    // With folders given, findExecutable searches only those and not PATH. An empty result means
    // not installed.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("haproxy"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    return found;
}

// Runs scripts/cluster with the cluster's folder; returns its stdout, throws with its stderr.
QByteArray runScript(const QString& verb, const QString& dir, const QString& database, int servers, int checkMs,
                     const QString& adminLogin = {}, const QString& adminPassword = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ERP_CLUSTER_DIR"), dir);
    // Without a database the variable keeps whatever the environment already holds; the stop calls
    // rely on the folder instead.
    if (!database.isEmpty()) env.insert(QStringLiteral("ERP_CLUSTER_DATABASE"), database);
    env.insert(QStringLiteral("ERP_CLUSTER_SERVERS"), QString::number(servers));
    env.insert(QStringLiteral("ERP_CLUSTER_CHECK_MS"), QString::number(checkMs));
    if (!adminLogin.isEmpty()) {
        env.insert(QStringLiteral("ERP_CLUSTER_USER"), adminLogin);
        env.insert(QStringLiteral("ERP_USER_PASSWORD"), adminPassword);
    }
    env.insert(QStringLiteral("ERP_BIN_DIR"), QFileInfo(erpBinary(QStringLiteral("erp-appserver"))).absolutePath());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("bash"), {clusterScript(), verb});
    // waitForFinished also returns false when bash cannot start, so that case, a script running
    // over two minutes, a crash and a non-zero exit all end in the same exception.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        throw std::runtime_error(("scripts/cluster " + verb + " failed: " + QString::fromUtf8(p.readAllStandardError())).toStdString());
    }
    return p.readAllStandardOutput();
}

HostPort hostPort(const QString& text)
{
    HostPort hp;
    // Port 0 is refused because the constructor takes it to mean that no address was reported.
    if (!parseHostPort(text.trimmed(), hp) || hp.port == 0) throw std::runtime_error("not HOST:PORT: " + text.toStdString());
    return hp;
}

// "export NAME='VALUE'" lines of cluster.env.
QString envValue(const QString& file, const QString& name)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + file.toStdString());
    // The prefix includes the "='" so that a longer name starting with the same letters does not
    // match.
    const QString prefix = QStringLiteral("export %1='").arg(name);
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // For ERP_CLUSTER_PIDS, the line "export ERP_CLUSTER_PIDS='101,102'" gives "101,102": the
        // prefix is cut from the front and the closing quote from the end.
        if (line.startsWith(prefix) && line.endsWith(QLatin1Char('\''))) return line.mid(prefix.size()).chopped(1);
    }
    throw std::runtime_error(name.toStdString() + " not in " + file.toStdString());
}

}  // namespace

// An empty text means that the cluster can run; otherwise it is the reason to give for skipping.
std::string ClusterProcess::unavailableReason()
{
    if (qEnvironmentVariableIsEmpty("ERP_TEST_PG_URL")) return "PostgreSQL is not running in this test run: the cluster needs it";
    if (haproxyProgram().isEmpty()) return "haproxy is not installed (scripts/setup installs it): the cluster needs it";
    return {};
}

ClusterProcess::ClusterProcess(int servers, int checkMs)
{
    if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
    const QString database = freshDatabaseUrl("postgresql");
    adminLogin_ = QStringLiteral("admin-cluster");
    adminPassword_ = AppServerProcess::randomPassword();
    const QString out =
        QString::fromUtf8(runScript(QStringLiteral("start"), dir_.path(), database, servers, checkMs, adminLogin_, adminPassword_));
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // 9 and 8 are the lengths of "balancer " and "servers ". The order of the comma-separated
        // addresses becomes the server index.
        if (line.startsWith(QLatin1String("balancer "))) balancer_ = hostPort(line.mid(9));
        if (line.startsWith(QLatin1String("servers ")))
            for (const QString& a : line.mid(8).split(QLatin1Char(','))) servers_.push_back(hostPort(a));
    }
    const QString env = dir_.filePath(QStringLiteral("cluster.env"));
    for (const QString& pid : envValue(env, QStringLiteral("ERP_CLUSTER_PIDS")).split(QLatin1Char(','))) pids_.push_back(pid.toLongLong());
    socket_ = envValue(env, QStringLiteral("ERP_CLUSTER_SOCKET"));
    // Both lists must have the requested length, since later calls use one index for the address
    // and the process id.
    if (balancer_.port == 0 || servers_.size() != size_t(servers) || pids_.size() != servers_.size())
        throw std::runtime_error("scripts/cluster start did not report the cluster: " + out.toStdString());
    try {
        waitUntilAllChecked(30000);
    } catch (const std::exception&) {
        // No destructor runs for a constructor that throws: the cluster is stopped here.
        runScript(QStringLiteral("stop"), dir_.path(), {}, servers, 1000);
        throw;
    }
}

ClusterProcess::~ClusterProcess()
{
    // An exception leaving a destructor would end the whole test program, so a failed stop is
    // caught here.
    try {
        runScript(QStringLiteral("stop"), dir_.path(), {}, int(servers_.size()), 1000);
    } catch (const std::exception&) {
        // The folder goes with dir_; what still runs is ended below.
        for (qint64 pid : pids_) ::kill(pid_t(pid), SIGKILL);
    }
}

void ClusterProcess::signIn(TNetConnection& connection) const
{
    AppServerProcess::signIn(connection, adminLogin_, adminPassword_);
}

void ClusterProcess::signalServer(size_t i, int signal) const
{
    // An index out of range and a process that no longer exists give the same error.
    if (i >= pids_.size() || ::kill(pid_t(pids_[i]), signal) != 0) throw std::runtime_error("cannot signal a server");
    // Other signals are only sent, not waited for. After one that ends a server, waitUntilGone
    // tells when it no longer accepts connections.
    if (signal != SIGSTOP) return;
    // A process stops only once one of its threads runs to take the signal: on a busy
    // machine another thread may answer a call before that. The server counts as hung
    // only when every thread of it has stopped.
    QDeadlineTimer deadline(10000);
    while (!allThreadsStopped(pids_[i])) {
        if (deadline.hasExpired()) throw std::runtime_error("a server did not stop on SIGSTOP");
        QThread::msleep(1);
    }
}

// Gone means that the server's own port, not the balancer's, takes no new connection. A server
// stopped by SIGSTOP is not gone: the kernel still completes connections for its listening socket.
bool ClusterProcess::waitUntilGone(size_t i, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(servers_.at(i).host, quint16(servers_.at(i).port));
        // One attempt may wait a full second, so the call can overrun its timeout by about that
        // much.
        if (!probe.waitForConnected(1000)) return true;
        probe.abort();
        QThread::msleep(20);
    }
    return false;
}

// Returns the server's row keyed by column name. It is empty when the balancer cannot be reached,
// sends no header or does not list the server.
QHash<QByteArray, QByteArray> ClusterProcess::serverStats(size_t i) const
{
    QLocalSocket s;
    s.connectToServer(socket_);
    if (!s.waitForConnected(2000)) return {};
    s.write("show stat\n");
    s.waitForBytesWritten(2000);
    QByteArray csv;
    QDeadlineTimer deadline(2000);
    // HAProxy closes the connection after answering a single command, so the answer is complete
    // once the socket is no longer connected.
    while (s.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        s.waitForReadyRead(100);
        csv += s.readAll();
    }
    csv += s.readAll();
    // "# pxname,svname,...,status,..." then one line per proxy and server.
    const QList<QByteArray> lines = csv.split('\n');
    // Splitting an empty answer still gives one empty line, so the check for "# " is what catches
    // it.
    if (lines.isEmpty() || !lines.first().startsWith("# ")) return {};
    const QList<QByteArray> header = lines.first().mid(2).split(',');
    const QByteArray name = "app" + QByteArray::number(qulonglong(i + 1));
    for (const QByteArray& line : lines) {
        const QList<QByteArray> cols = line.split(',');
        // The header line is skipped too, as its first column reads "# pxname". Short lines are
        // dropped before the columns are read by index.
        if (cols.size() < header.size() || cols.value(0) != "appservers" || cols.value(1) != name) continue;
        QHash<QByteArray, QByteArray> row;
        for (qsizetype c = 0; c < header.size(); ++c) row.insert(header.at(c), cols.at(c));
        return row;
    }
    return {};
}

QString ClusterProcess::serverState(size_t i) const
{
    const QHash<QByteArray, QByteArray> row = serverStats(i);
    if (row.isEmpty()) return QStringLiteral("no answer from the balancer");
    return QString::fromUtf8(row.value("status"));
}

// Polls until the current sessions of all servers add up to the total, then returns them per
// server. With a total of 6, counts of 2, 2 and 1 lead to another round.
std::vector<int> ClusterProcess::sessions(int total, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        std::vector<int> counts;
        int sum = 0;
        for (size_t i = 0; i < servers_.size(); ++i) {
            const QHash<QByteArray, QByteArray> row = serverStats(i);
            if (row.isEmpty()) throw std::runtime_error("no answer from the balancer");
            counts.push_back(row.value("scur").toInt());
            sum += counts.back();
        }
        // At the deadline the last counts are returned even though the sum is off, so the caller
        // has to check them.
        if (sum == total || deadline.hasExpired()) return counts;
        QThread::msleep(10);
    }
}

void ClusterProcess::waitUntilAllChecked(int timeoutMs) const
{
    // Until its first check a server counts as up without being so, and a busy machine may
    // fail a first check: clients spread over the servers only once all of them passed one.
    QDeadlineTimer deadline(timeoutMs);
    for (size_t i = 0; i < servers_.size(); ++i) {
        for (;;) {
            const QHash<QByteArray, QByteArray> row = serverStats(i);
            // HAProxy reports results such as "L4OK" or "L7OK", with "* " in front while a new
            // check runs, so only the ending is compared. An empty row fails both tests and is
            // asked for again.
            if (row.value("status") == "UP" && row.value("check_status").endsWith("OK")) break;
            if (deadline.hasExpired())
                throw std::runtime_error("the balancer did not find server " + std::to_string(i + 1) + " up: " +
                                         row.value("status").toStdString() + " " + row.value("check_status").toStdString());
            QThread::msleep(20);
        }
    }
}

QString ClusterProcess::waitForServerState(size_t i, const QString& state, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QString seen;
    while (!deadline.hasExpired()) {
        seen = serverState(i);
        // The match is exact: a state in transition, such as "UP 1/3", does not count as "UP".
        if (seen == state) return seen;
        QThread::msleep(50);
    }
    // On a timeout this is the last state seen, which lets a failed comparison show what the
    // balancer reported.
    return seen;
}
