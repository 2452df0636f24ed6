/*
 * Runs erp-appserver as a child process for tests and gives out its address, its log and an
 * administrator's login. The constructor settles the database, starts the server and then, if
 * asked, adds the administrator by running the same program as a short-lived tool on that
 * database. start() learns the port from the server's first output line, so the address is known
 * once it returns. Error output gathers in log_ across restarts, because stop() saves it before
 * dropping the process.
 */
#include "app_server.h"

#include "platform/net/net_connection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <algorithm>
#include <stdexcept>

#include <sys/resource.h>

QString erpBinary(const QString& name)
{
    // An unset and an empty variable are treated alike: both fall back to the folder of the
    // running test program.
    QString dir = qEnvironmentVariable("ERP_BIN_DIR");
    if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath();
    return QDir(dir).filePath(name);
}

AppServerProcess::AppServerProcess() : AppServerProcess(Options{}) {}

AppServerProcess::AppServerProcess(Options options) : options_(std::move(options))
{
    databaseUrl_ = options_.databaseUrl;
    if (databaseUrl_.isEmpty()) {
        dir_ = std::make_unique<QTemporaryDir>();
        if (!dir_->isValid()) throw std::runtime_error("cannot create a temporary folder");
        databaseUrl_ = QStringLiteral("sqlite:") + dir_->filePath(QStringLiteral("erp.db"));
    }
    start();
    // The sample is created once; a restart reuses the same database as it is.
    options_.createSample = false;
    if (options_.createAdmin) {
        // The number is written as eight hexadecimal digits padded with zeros, so 31 gives
        // "admin-0000001f". A random login keeps runs that share a database from clashing over the
        // name.
        adminLogin_ = QStringLiteral("admin-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        adminPassword_ = randomPassword();
        addUser(adminLogin_, QStringLiteral("fiscal-admin"), adminPassword_);
    }
}

QString AppServerProcess::randomPassword()
{
    // Eighteen bytes divide evenly by three, so the base64 text is 24 characters with no "=" at
    // the end.
    QByteArray bytes(18, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64());
}

void AppServerProcess::signIn(TNetConnection& connection) const { signIn(connection, adminLogin_, adminPassword_); }

void AppServerProcess::signIn(TNetConnection& connection, const QString& login, const QString& password)
{
    connection.User = login;
    connection.Password = password;
}

// Returns the tool's exit code, or -1 if it crashed, and throws if it does not finish in time.
// Either output pointer may be null when the caller does not need that text.
int AppServerProcess::runTool(const QStringList& args, const QStringList& environment, QString* out, QString* err) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the first "=" separates name from value, so "A=b=c" sets A to "b=c".
    for (const QString& setting : environment) env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    tool.setProcessEnvironment(env);
    tool.start(erpBinary(QStringLiteral("erp-appserver")), QStringList{QStringLiteral("--database"), databaseUrl_} + args);
    // Closing its input lets a tool that reads standard input see the end instead of waiting until
    // the timeout.
    tool.closeWriteChannel();
    // This is also false when the program could not be started, so that failure ends in the same
    // exception.
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished(5000);
        throw std::runtime_error("erp-appserver " + args.join(' ').toStdString() + " did not finish");
    }
    if (out) *out = QString::fromUtf8(tool.readAllStandardOutput());
    if (err) *err = QString::fromUtf8(tool.readAllStandardError());
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

void AppServerProcess::addUser(const QString& login, const QString& role, const QString& password) const
{
    QString err;
    // The password travels in the environment and so stays out of the argument list.
    const int status = runTool({QStringLiteral("user"), QStringLiteral("add"), login, QStringLiteral("--role"), role},
                               {QStringLiteral("ERP_USER_PASSWORD=") + password}, nullptr, &err);
    if (status != 0) throw std::runtime_error(("erp-appserver user add " + login + " failed: " + err).toStdString());
}

// The server is stopped before the members are destroyed, so it no longer uses the temporary
// folder when that is removed.
AppServerProcess::~AppServerProcess() { stop(); }

QString AppServerProcess::sqlitePath() const
{
    return databaseUrl_.startsWith(QLatin1String("sqlite:")) ? databaseUrl_.mid(7) : QString();
}

bool AppServerProcess::running() const
{
    return process_ && process_->state() == QProcess::Running;
}

QString AppServerProcess::log() const
{
    // Reading empties the process's buffer, so the new text is appended to log_ and each call can
    // return the whole log.
    if (process_) log_ += process_->readAllStandardError();
    return QString::fromUtf8(log_);
}

void AppServerProcess::start()
{
    stop();
    process_ = std::make_unique<QProcess>();
    // Port 0 lets the system choose a free port, so servers running side by side do not collide.
    QStringList args{QStringLiteral("--database"), databaseUrl_, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
    if (options_.createSample) args << QStringLiteral("--create-sample");
    if (options_.logDelayMs >= 0) args << QStringLiteral("--log-delay") << QString::number(options_.logDelayMs);
    args << options_.extraArgs;
    if (options_.descriptorSoftLimit > 0) {
        const rlim_t soft = rlim_t(options_.descriptorSoftLimit);
        // The system refuses a soft limit above the hard one, so the hard limit is raised if
        // needed: soft 256 with hard 0 gives 256 for both.
        const rlim_t hard = rlim_t(std::max(options_.descriptorHardLimit, options_.descriptorSoftLimit));
        // Runs in the child before the server program is loaded, so the test's own limit is
        // untouched. It must be set before process_->start().
        process_->setChildProcessModifier([soft, hard] {
            const rlimit limit{soft, hard};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
    }
    process_->start(erpBinary(QStringLiteral("erp-appserver")), args);
    if (!process_->waitForStarted(10000)) throw std::runtime_error("erp-appserver did not start");
    QDeadlineTimer deadline(60000);
    QByteArray out;
    // The line may arrive in pieces, so output is collected until a newline. The short waits let
    // the loop notice an early exit or the deadline.
    while (!out.contains('\n')) {
        if (deadline.hasExpired() || process_->state() != QProcess::Running) {
            log_ += process_->readAllStandardError();
            throw std::runtime_error(("erp-appserver did not report its address: " + log_).toStdString());
        }
        process_->waitForReadyRead(200);
        out += process_->readAllStandardOutput();
    }
    const QString line = QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
    // "listening HOST:PORT"
    const QString address = line.section(' ', 1);
    // The split is at the last colon, so a host that itself contains colons stays whole.
    host_ = address.section(':', 0, -2);
    port_ = address.section(':', -1).toInt();
    // toInt() gives 0 for text that is not a number, so the port check catches that as well.
    if (!line.startsWith(QLatin1String("listening ")) || port_ <= 0)
        throw std::runtime_error(("unexpected first line from erp-appserver: " + line).toStdString());
}

void AppServerProcess::stop()
{
    if (!process_) return;
    if (process_->state() == QProcess::Running) {
        process_->terminate();
        if (!process_->waitForFinished(10000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    // The remaining output must be read before reset(), which discards the process and its
    // buffers.
    log_ += process_->readAllStandardError();
    process_.reset();
}
