#include "app_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <algorithm>
#include <stdexcept>

#include <sys/resource.h>

QString erpBinary(const QString& name)
{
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
}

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
    if (process_) log_ += process_->readAllStandardError();
    return QString::fromUtf8(log_);
}

void AppServerProcess::start()
{
    stop();
    process_ = std::make_unique<QProcess>();
    QStringList args{QStringLiteral("--database"), databaseUrl_, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
    if (options_.createSample) args << QStringLiteral("--create-sample");
    if (options_.logDelayMs >= 0) args << QStringLiteral("--log-delay") << QString::number(options_.logDelayMs);
    args << options_.extraArgs;
    if (options_.descriptorSoftLimit > 0) {
        const rlim_t soft = rlim_t(options_.descriptorSoftLimit);
        const rlim_t hard = rlim_t(std::max(options_.descriptorHardLimit, options_.descriptorSoftLimit));
        process_->setChildProcessModifier([soft, hard] {
            const rlimit limit{soft, hard};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
    }
    process_->start(erpBinary(QStringLiteral("erp-appserver")), args);
    if (!process_->waitForStarted(10000)) throw std::runtime_error("erp-appserver did not start");
    QDeadlineTimer deadline(60000);
    QByteArray out;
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
    host_ = address.section(':', 0, -2);
    port_ = address.section(':', -1).toInt();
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
    log_ += process_->readAllStandardError();
    process_.reset();
}
