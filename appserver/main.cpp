// erp-appserver: serves the remote data modules over TCP (docs/appserver.md).
#include "core/remote_module.h"
#include "platform/lib/errors.h"
#include "platform/net/address.h"
#include "platform/sql/database.h"
#include "rdm/param_fiscal_module.h"
#include "schema/schema.h"
#include "transport/call_log.h"
#include "transport/rpc_server.h"
#include "transport/server_module.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the event loop, so that shutdown runs on the main thread.
void installStopSignals(QCoreApplication& app)
{
    if (::pipe(signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &c, 1);
        app.quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

[[noreturn]] void die(const QString& message, int code = 1)
{
    logLine(QStringLiteral("erp-appserver: %1").arg(message));
    std::exit(code);
}

QHostAddress resolveListenHost(const QString& host)
{
    QHostAddress address;
    if (address.setAddress(host)) return address;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return QHostAddress(QHostAddress::LocalHost);
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        die(QStringLiteral("cannot resolve the listen address %1").arg(host), 2);
    return info.addresses().first();
}

// Creates the schema (and the sample when asked) once, before any client connects.
void prepareDatabase(const DbSettings& settings, bool createSample)
{
    const QString name = QStringLiteral("erp-setup");
    {
        QSqlDatabase db = openDatabase(settings, name);
        checkWritable(db);
        ensureSchema(db);
        if (createSample) createSampleData(db);
    }
    closeDatabase(name);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("erp-appserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Application server of the remote data modules."));
    parser.addHelpOption();
    const QCommandLineOption databaseOpt(QStringLiteral("database"),
                                         QStringLiteral("Database URL (sqlite:PATH, postgresql://USER@HOST:PORT/DB, "
                                                        "firebird://USER@HOST:PORT/PATH). Password: ERP_DB_PASSWORD."),
                                         QStringLiteral("URL"), QStringLiteral("sqlite:var/erp.db"));
    const QCommandLineOption sampleOpt(QStringLiteral("create-sample"), QStringLiteral("Fill the database with sample data."));
    const QCommandLineOption listenOpt(QStringLiteral("listen"), QStringLiteral("Address to listen on (port 0: any free port)."),
                                       QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:0"));
    const QCommandLineOption maxFrameOpt(QStringLiteral("max-frame"), QStringLiteral("Largest message accepted, in bytes."),
                                         QStringLiteral("BYTES"), QString::number(net::kDefaultMaxFrameSize));
    const QCommandLineOption timeoutOpt(QStringLiteral("read-timeout"),
                                        QStringLiteral("Seconds a message in progress may take to arrive."),
                                        QStringLiteral("SECONDS"), QString::number(net::kDefaultReadTimeoutMs / 1000));
    parser.addOptions({databaseOpt, sampleOpt, listenOpt, maxFrameOpt, timeoutOpt});
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        die(QStringLiteral("unexpected argument %1 (see --help)").arg(parser.positionalArguments().first()), 2);

    ServerSettings settings;
    bool ok = false;
    settings.maxFrameSize = parser.value(maxFrameOpt).toLongLong(&ok);
    if (!ok || settings.maxFrameSize < 64 || settings.maxFrameSize > 0xFFFFFFFFLL)
        die(QStringLiteral("--max-frame must be a number of bytes from 64 to 4294967295"), 2);
    const double timeout = parser.value(timeoutOpt).toDouble(&ok);
    if (!ok || timeout <= 0 || timeout > 24 * 3600) die(QStringLiteral("--read-timeout must be a number of seconds above 0"), 2);
    settings.readTimeoutMs = int(timeout * 1000);
    HostPort listen;
    if (!parseHostPort(parser.value(listenOpt), listen))
        die(QStringLiteral("--listen must be HOST:PORT, not %1").arg(parser.value(listenOpt)), 2);

    try {
        // A password on the command line would be readable by every user of the machine.
        if (!QUrl(parser.value(databaseOpt)).password().isEmpty())
            die(QStringLiteral("the database password must not be part of --database; set ERP_DB_PASSWORD instead"), 2);
        settings.database = DbSettings::parse(parser.value(databaseOpt));
        if (settings.database.engine == DbEngine::SQLite) {
            // Every connection thread opens the same file, whatever its working directory.
            const QFileInfo file(settings.database.database);
            if (!QDir().mkpath(file.absolutePath()))
                die(QStringLiteral("cannot create the folder %1").arg(file.absolutePath()));
            settings.database.database = file.absoluteFilePath();
        }
        prepareDatabase(settings.database, parser.isSet(sampleOpt));
    } catch (const EErp& e) {
        die(e.message());
    } catch (const std::exception& e) {
        die(QString::fromUtf8(e.what()));
    }

    registerServerModule();
    registerParamFiscalModule();

    installStopSignals(app);
    RpcServer server(settings);
    if (!server.listen(resolveListenHost(listen.host), quint16(listen.port)))
        die(QStringLiteral("cannot listen on %1: %2").arg(formatHostPort(listen.host, listen.port), server.errorString()));

    const QString address = formatHostPort(server.serverAddress().toString(), server.serverPort());
    std::printf("listening %s\n", address.toUtf8().constData());
    std::fflush(stdout);
    logLine(QStringLiteral("erp-appserver: listening on %1, database %2, modules %3")
                .arg(address, settings.database.displayUrl(), ModuleRegistry::names().join(QLatin1Char(' '))));

    const int rc = app.exec();
    server.shutdown();
    logLine(QStringLiteral("erp-appserver: stopped"));
    return rc;
}
