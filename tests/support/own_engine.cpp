/*
 * Builds a private PostgreSQL or Firebird server from the installed programs and controls its
 * life. OwnEngine::create goes through created(), which constructs the engine's class and runs its
 * init: choose a port, prepare a temporary folder, start the server. Port and folder stay the same
 * after that, so stop() followed by start() brings back the same data under the same url().
 * PostgreSQL is driven through pg_ctl and outlives each pg_ctl call, whereas Firebird is a child
 * process held in a QProcess. The destructors stop the server before the folder is deleted.
 */
#include "own_engine.h"

#include "engines.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <stdexcept>
#include <unistd.h>

namespace {

QString password() { return qEnvironmentVariable("ERP_DB_PASSWORD"); }

// Below the system's range for outgoing connections (32768 and up), where the suite's own
// client sockets could take the port while the engine is down.
int freePort()
{
    // Tries random ports from 20000 to 31999 by listening on them. The probe socket closes on
    // return, which frees the port for the engine; 0 means that 50 attempts found none.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int port = 20000 + int(QRandomGenerator::global()->bounded(12000));
        QTcpServer s;
        if (s.listen(QHostAddress::LocalHost, quint16(port))) return port;
    }
    return 0;
}

bool listening(int port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    return s.waitForConnected(500);
}

// Polls because a started process is not yet a server that accepts connections. The time is
// checked between attempts, so the wait can exceed timeoutMs by one attempt and one pause.
bool waitForPort(int port, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (listening(port)) return true;
        QThread::msleep(100);
    }
    return false;
}

// Runs a program to its end and returns true only for a normal exit with code 0 within 60 seconds.
// The first element of command is the program, so the list must not be empty. The output, with
// stderr merged in, is filled on success as well as on failure.
bool run(const QStringList& command, QString* output = nullptr, const QByteArray& input = {},
         const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(command.first(), command.mid(1));
    if (!input.isEmpty()) p.write(input);
    // Gives the program an end of input even when there is nothing to send; isql reading its
    // commands from there would otherwise wait for more.
    p.closeWriteChannel();
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

// PostgreSQL refuses to run as root: its programs then run as the postgres user.
QStringList asPostgresUser(const QString& program, const QStringList& args)
{
    // For root, initdb -D X becomes runuser -u postgres -- initdb -D X; the double dash keeps
    // runuser from reading the program's options as its own.
    if (::geteuid() != 0) return QStringList{program} + args;
    return QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} +
           args;
}

class OwnPostgres : public OwnEngine {
public:
    bool init(QString* why)
    {
        const QString bin = qEnvironmentVariable("ERP_PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin"));
        initdb_ = bin + QStringLiteral("/initdb");
        pgCtl_ = bin + QStringLiteral("/pg_ctl");
        if (!QFile::exists(initdb_) || !dir_.isValid()) {
            *why = QStringLiteral("PostgreSQL's programs are not installed");
            return false;
        }
        // Chosen once and kept, so that url() stays valid across a restart.
        port_ = freePort();
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                               QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        // initdb reads the superuser's password from this file, which keeps it off the command
        // line. The file is removed as soon as initdb has ended.
        const QString pwfile = dir_.filePath(QStringLiteral("pw"));
        {
            QFile f(pwfile);
            if (!f.open(QIODevice::WriteOnly)) return false;
            f.write(password().toUtf8() + '\n');
        }
        // Comes after the password file is written, so that the recursive change covers it too: as
        // root, initdb runs as postgres and must read that file and create the data folder here.
        if (::geteuid() == 0) run({QStringLiteral("chown"), QStringLiteral("-R"), QStringLiteral("postgres"), dir_.path()});
        const bool ok = run(asPostgresUser(initdb_, {QStringLiteral("-D"), data(), QStringLiteral("-U"), QStringLiteral("erp"),
                                                     QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--pwfile=") + pwfile,
                                                     QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8")}),
                            why);
        QFile::remove(pwfile);
        // Start is skipped when initdb failed. The destructor looks at started_, so it does not
        // call pg_ctl for a server that never came up.
        started_ = ok && start();
        return started_;
    }
    ~OwnPostgres() override
    {
        // An immediate stop skips the orderly shutdown, which costs nothing as the data folder is
        // about to be deleted. dir_ still exists here, because members are destroyed after this
        // body.
        if (started_) pgCtl({QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("immediate")});
    }

    bool start() override
    {
        // The text after -o goes to the server itself: TCP on loopback only, and its Unix socket
        // in the temporary folder instead of the system's socket folder. Turning fsync off trades
        // durability in a system crash for speed, and -l sends the server's output to a file
        // instead of the pipe that run() reads.
        return pgCtl({QStringLiteral("-l"), dir_.filePath(QStringLiteral("log")), QStringLiteral("-o"),
                      QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -k %2 -c fsync=off").arg(port_).arg(dir_.path()),
                      QStringLiteral("start")});
    }
    // A fast shutdown disconnects clients and rolls back their open transactions instead of
    // waiting for them to leave.
    bool stop() override { return pgCtl({QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("stop")}); }
    QString url() const override { return QStringLiteral("postgresql://erp@127.0.0.1:%1/postgres").arg(port_); }

private:
    QString data() const { return dir_.filePath(QStringLiteral("data")); }
    bool pgCtl(const QStringList& args)
    {
        // With -w pg_ctl returns after the start or stop is complete, or gives up after 60
        // seconds, so callers need no polling of their own.
        return run(asPostgresUser(pgCtl_, QStringList{QStringLiteral("-D"), data(), QStringLiteral("-w"), QStringLiteral("-t"),
                                                      QStringLiteral("60")} +
                                              args));
    }

    QTemporaryDir dir_;
    QString initdb_, pgCtl_;
    int port_ = 0;
    bool started_ = false;
};

// A Firebird server with a root folder of its own (the installed plugins and messages, our
// configuration and security database), as scripts/engines/start prepares the shared one.
class OwnFirebird : public OwnEngine {
public:
    bool init(QString* why)
    {
        const QString lib = qEnvironmentVariable("ERP_FB_ROOT", QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0"));
        server_ = qEnvironmentVariable("ERP_FB_SERVER", QStringLiteral("/usr/sbin/firebird"));
        if (!QFile::exists(server_) || !dir_.isValid()) {
            *why = QStringLiteral("Firebird's server is not installed");
            return false;
        }
        port_ = freePort();
        QDir d(dir_.path());
        for (const char* sub : {"root", "lock", "tmp", "data"}) d.mkpath(QLatin1String(sub));
        // Links the installed pieces into the private root; names absent from this installation
        // are skipped.
        for (const char* f : {"plugins", "intl", "UDF", "lib", "firebird.msg", "plugins.conf"})
            if (QFile::exists(lib + QLatin1Char('/') + QLatin1String(f)))
                QFile::link(lib + QLatin1Char('/') + QLatin1String(f), path("root/") + QLatin1String(f));
        const QString security = path("data/security3.fdb");
        // The port fills %1 in two places: port 20512 gives RemoteServicePort = 20512 and IpcName
        // = ERP_OWN_20512, which keeps the name apart from that of other Firebird servers on the
        // machine.
        if (!write(path("root/firebird.conf"), QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\n"
                                                              "SecurityDatabase = %2\nServerMode = Super\nTempDirectories = %3\n"
                                                              "IpcName = ERP_OWN_%1\nAuthServer = Srp\nUserManager = Srp\n")
                                                   .arg(port_)
                                                   .arg(security, path("tmp"))) ||
            !write(path("root/databases.conf"), QStringLiteral("security.db = %1\n{\n\tRemoteAccess = false\n}\n").arg(security))) {
            *why = QStringLiteral("cannot write the configuration");
            return false;
        }
        // The security database with SYSDBA, written through the embedded engine before the server runs.
        const QString isql = QStringLiteral("isql-fb");
        QString out;
        // Three steps that build on each other: create the file, load its tables from the script,
        // then add SYSDBA. The chain stops at the first failure, so out holds the output of the
        // step that failed. No host is given, so isql opens the file directly, and the passed
        // environment makes it use the private root.
        if (!run({isql, QStringLiteral("-q"), QStringLiteral("-b")}, &out,
                 QStringLiteral("CREATE DATABASE '%1';\n").arg(security).toUtf8(), environment()) ||
            !run({isql, QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"),
                  QStringLiteral("/usr/share/firebird/3.0/security.sql"), security},
                 &out, {}, environment()) ||
            !run({isql, QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), security}, &out,
                 QStringLiteral("CREATE USER SYSDBA PASSWORD '%1';\nCOMMIT;\n").arg(password()).toUtf8(), environment())) {
            *why = QStringLiteral("cannot prepare the security database: ") + out;
            return false;
        }
        // The server must be accepting connections before the next step, which creates the test
        // database through its port.
        if (!start()) {
            *why = QStringLiteral("the server did not start");
            return false;
        }
        try {
            // Signs in with the password just given to SYSDBA, as both sides read ERP_DB_PASSWORD.
            // The exception is turned into a reason, since init reports failure through its
            // result.
            createFirebirdDatabase(QStringLiteral("127.0.0.1"), port_, QStringLiteral("SYSDBA"), database());
        } catch (const std::exception& e) {
            *why = QString::fromStdString(e.what());
            return false;
        }
        return true;
    }
    ~OwnFirebird() override { stop(); }

    bool start() override
    {
        // A new QProcess for each start; the log is opened for appending, so it keeps the output
        // from before a restart.
        process_ = std::make_unique<QProcess>();
        process_->setProcessEnvironment(environment());
        process_->setStandardOutputFile(path("server.log"), QIODevice::Append);
        process_->setStandardErrorFile(path("server.log"), QIODevice::Append);
        process_->start(server_, {});
        // Both waits are needed: the first confirms that the program was launched, the second that
        // it accepts connections. If the second times out the process is still held, and stop() or
        // the destructor ends it.
        return process_->waitForStarted(10000) && waitForPort(port_, 30000);
    }
    bool stop() override
    {
        // A server that was never started or has already ended counts as stopped, so repeated
        // calls and the destructor are harmless.
        if (!process_ || process_->state() == QProcess::NotRunning) return true;
        // Now and then Firebird does not finish its shutdown: it ends as scripts/engines/stop ends it.
        process_->terminate();
        if (!process_->waitForFinished(10000)) {
            process_->kill();
            process_->waitForFinished(10000);
        }
        process_.reset();
        return true;
    }
    QString url() const override { return QStringLiteral("firebird://SYSDBA@127.0.0.1:%1%2").arg(port_).arg(database()); }

private:
    QString path(const char* relative) const { return dir_.filePath(QLatin1String(relative)); }
    QString database() const { return path("data/erp.fdb"); }
    // Used for the server and for isql alike, so that both find the same configuration, security
    // database and lock folder.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD"), path("root"));
        env.insert(QStringLiteral("FIREBIRD_LOCK"), path("lock"));
        env.insert(QStringLiteral("FIREBIRD_TMP"), path("tmp"));
        return env;
    }
    static bool write(const QString& file, const QString& text)
    {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
    }

    QTemporaryDir dir_;
    QString server_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
};

// init runs after construction so that it can report failure. When it does, the engine is
// destroyed here, which also stops a server that init had already started.
template <class Engine>
std::unique_ptr<OwnEngine> created(QString* why)
{
    auto e = std::make_unique<Engine>();
    if (!e->init(why)) return nullptr;
    return e;
}

}  // namespace

std::unique_ptr<OwnEngine> OwnEngine::create(const std::string& engine, QString* why)
{
    if (engine == "postgresql") return created<OwnPostgres>(why);
    if (engine == "firebird") return created<OwnFirebird>(why);
    *why = QStringLiteral("no engine of a test's own: ") + QString::fromStdString(engine);
    return nullptr;
}
