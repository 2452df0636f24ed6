// erp-appserver: serves the remote data modules over TCP (docs/appserver.md).
#include "auth/user_command.h"
#include "core/remote_module.h"
#include "core/sqlite_backend.h"
#include "platform/lib/errors.h"
#include "platform/net/address.h"
#include "platform/sql/database.h"
#include "rdm/param_fiscal_module.h"
#include "schema/schema.h"
#include "transport/call_log.h"
#include "transport/descriptor_limit.h"
#include "transport/rpc_server.h"
#include "transport/server_module.h"
#include "transport/tls_channel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <limits>

#ifndef ERP_VERSION
// Used when the build defines no version. A definition must be a quoted string, since it is pasted
// into QStringLiteral and passed to printf.
#define ERP_VERSION "0"
#endif

namespace {

// These codes are promised in the exit status section of printHelp(); keep the two in step.
constexpr int kExitFailure = 1;  // the database or the address could not be used
constexpr int kExitUsage = 2;    // wrong usage

// A signal handler receives no context of its own, so the server to stop is reached through this
// pointer. It is null before installStopSignals() and again once run() has returned, and a signal
// then does nothing.
RpcServer* runningServer = nullptr;

void onStopSignal(int)
{
    if (runningServer) runningServer->stop();
}

// SIGTERM and SIGINT stop the server: run() returns and the connections end on their own threads.
void installStopSignals(RpcServer& server)
{
    // Set before the handlers are installed, so that the first signal they catch already finds the
    // server.
    runningServer = &server;
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    // System calls interrupted by the signal are resumed where the system allows it, instead of
    // failing with EINTR in code that has nothing to do with stopping.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// The name the program was started under, without its folder, so that usage messages show what the
// user typed; a fixed name stands in when there are no arguments.
QString programName()
{
    const QStringList args = QCoreApplication::arguments();
    return args.isEmpty() ? QStringLiteral("erp-appserver") : QFileInfo(args.first()).fileName();
}

// Writes straight to stderr rather than through the log, since the message answers the person at
// the command line, and ends with status 2.
[[noreturn]] void usageError(const QString& message)
{
    const QString text = QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(programName(), message);
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::exit(kExitUsage);
}

[[noreturn]] void die(const QString& message, int code = kExitFailure)
{
    logLine(QStringLiteral("erp-appserver: %1").arg(message));
    // Log lines may be held back for the log delay; without the flush the reason for the exit
    // could be lost with the process.
    flushLog();
    std::exit(code);
}

// The default number of connections is passed in because it is worked out from this machine's
// descriptor limit; the other defaults are constants.
void printHelp(int defaultConnections)
{
    // Each arg() fills the lowest marker left, so the calls below must stay in the order of the
    // numbers. The help of the user command goes in last, where no later arg() can replace a
    // percent marker inside it.
    const QString text = QStringLiteral(
        "Usage: %1 [OPTION]...\n"
        "   or: %1 [--database URL] user COMMAND...\n"
        "Serves the remote data modules (Fis01500.rdmParamFiscal and Server) over TCP or TLS.\n"
        "Prints 'listening HOST:PORT' on stdout once it accepts connections; logs to stderr.\n"
        "Clients sign in (Server.Login) as one of the users of the database.\n"
        "\n"
        "  --database URL          the database (default sqlite:var/erp.db): sqlite:PATH,\n"
        "                          postgresql://USER@HOST:PORT/DB or firebird://USER@HOST:PORT/PATH;\n"
        "                          the password comes from the environment, ERP_DB_PASSWORD\n"
        "  --create-sample         fill the database with the sample data\n"
        "  --listen HOST:PORT      address to listen on; port 0 picks a free port\n"
        "                          (default 127.0.0.1:0)\n"
        "  --max-frame BYTES       largest request accepted (default %2)\n"
        "  --read-timeout SECONDS  time a message in progress may take to arrive (default %3)\n"
        "  --max-connections N     connections served at once; one more gets an error reply\n"
        "                          (default from the descriptor limit: %4 here)\n"
        "  --request-memory BYTES  bytes of requests in flight over all connections; a request\n"
        "                          beyond it gets an error reply (default %5)\n"
        "  --log-delay MS          longest wait of a log line before it is written; 0 writes\n"
        "                          each line at once (default %6)\n"
        "  --tls-cert FILE         speak TLS only (1.2 or newer), with this PEM certificate\n"
        "                          chain; plain clients are refused (needs --tls-key)\n"
        "  --tls-key FILE          the PEM private key of --tls-cert\n"
        "  -h, --help              show this help and exit\n"
        "      --version           show the version and exit\n"
        "\n"
        "%7"
        "\n"
        "Exit status:\n"
        "  0  stopped by SIGTERM or SIGINT\n"
        "  1  the database could not be opened or prepared, the address not bound, or the\n"
        "     TLS certificate or key not used\n"
        "  2  wrong usage (unknown option, missing or bad value)\n")
                             .arg(programName())
                             .arg(net::kDefaultMaxRequestSize)
                             .arg(net::kDefaultReadTimeoutMs / 1000)
                             .arg(defaultConnections)
                             .arg(ServerSettings{}.requestMemory)
                             .arg(kDefaultLogDelayMs)
                             .arg(userCommandHelp());
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

// Tries the cheapest reading first: a literal address, then localhost, and only then a name
// lookup, which blocks until it is answered. Of several addresses found the first is used; a name
// that cannot be resolved counts as wrong usage, status 2.
QHostAddress resolveListenHost(const QString& host)
{
    QHostAddress address;
    if (address.setAddress(host)) return address;
    // Settled without a lookup, and always as the IPv4 loopback, whatever the machine's hosts file
    // says.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return QHostAddress(QHostAddress::LocalHost);
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        die(QStringLiteral("cannot resolve the listen address %1").arg(host), kExitUsage);
    return info.addresses().first();
}

// Creates the schema (and the sample when asked) once, before any client connects.
void prepareDatabase(const DbSettings& settings, bool createSample)
{
    // A connection of its own name, used for the setup alone and closed before the server starts.
    const QString name = QStringLiteral("erp-setup");
    {
        // The inner block ends the life of this handle before closeDatabase(): Qt expects no
        // QSqlDatabase copy to be in use when its connection is removed.
        QSqlDatabase db = openDatabase(settings, name);
        checkWritable(db);
        ensureSchema(db);
        if (createSample) createSampleData(db);
    }
    closeDatabase(name);
}

// Both bounds are included, and `least` may be 0, as it is for --log-delay. With 64 as the least,
// "64" passes and "63" is refused; "12x" and an empty text fail the conversion itself. A refusal
// ends the process, so callers need no error path.
qint64 positiveNumber(const QString& text, const QString& option, qint64 least, qint64 most)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < least || value > most)
        usageError(QStringLiteral("%1 must be a whole number from %2 to %3, not '%4'").arg(option).arg(least).arg(most).arg(text));
    return value;
}

}  // namespace

int main(int argc, char** argv)
{
    // Connections and their database files need descriptors; the hard limit is ours to take.
    const long descriptorLimit = raiseDescriptorLimit();
    // Worked out before the options are declared, because it is both the default of
    // --max-connections and a figure in the help.
    const int defaultConnections = defaultMaxConnections(descriptorLimit);
    // A write to a connection the client has closed then fails with EPIPE for that connection; by
    // default the signal would end the whole server.
    std::signal(SIGPIPE, SIG_IGN);
    // Must stay ahead of both paths that open the database below, the user command and
    // prepareDatabase().
    configureSqlite();

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("erp-appserver"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ERP_VERSION));

    QCommandLineParser parser;
    const QCommandLineOption helpOpt(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption versionOpt(QStringLiteral("version"));
    const QCommandLineOption databaseOpt(QStringLiteral("database"), QString(), QStringLiteral("URL"), QStringLiteral("sqlite:var/erp.db"));
    const QCommandLineOption sampleOpt(QStringLiteral("create-sample"));
    const QCommandLineOption listenOpt(QStringLiteral("listen"), QString(), QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:0"));
    const QCommandLineOption maxFrameOpt(QStringLiteral("max-frame"), QString(), QStringLiteral("BYTES"),
                                         QString::number(net::kDefaultMaxRequestSize));
    const QCommandLineOption timeoutOpt(QStringLiteral("read-timeout"), QString(), QStringLiteral("SECONDS"),
                                        QString::number(net::kDefaultReadTimeoutMs / 1000));
    const QCommandLineOption connectionsOpt(QStringLiteral("max-connections"), QString(), QStringLiteral("N"),
                                            QString::number(defaultConnections));
    const QCommandLineOption logDelayOpt(QStringLiteral("log-delay"), QString(), QStringLiteral("MS"), QString::number(kDefaultLogDelayMs));
    const QCommandLineOption memoryOpt(QStringLiteral("request-memory"), QString(), QStringLiteral("BYTES"),
                                       QString::number(ServerSettings{}.requestMemory));
    const QCommandLineOption nameOpt(QStringLiteral("name"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption roleOpt(QStringLiteral("role"), QString(), QStringLiteral("ROLE"));
    const QCommandLineOption tlsCertOpt(QStringLiteral("tls-cert"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption tlsKeyOpt(QStringLiteral("tls-key"), QString(), QStringLiteral("FILE"));
    parser.addOptions({helpOpt, versionOpt, databaseOpt, sampleOpt, listenOpt, maxFrameOpt, timeoutOpt, connectionsOpt, memoryOpt,
                       logDelayOpt, nameOpt, roleOpt, tlsCertOpt, tlsKeyOpt});
    // parse() only reports a failure, where process() would print and exit by itself with status
    // 1; this way a bad option ends with status 2 like other wrong usage.
    if (!parser.parse(QCoreApplication::arguments())) usageError(parser.errorText());
    // Help and version are answered before the values are checked, so "--help --max-frame 1" still
    // prints the help. An unknown option has already been refused above.
    if (parser.isSet(helpOpt)) {
        printHelp(defaultConnections);
        return 0;
    }
    if (parser.isSet(versionOpt)) {
        std::printf("erp-appserver %s\n", ERP_VERSION);
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    // value(0) gives an empty string when there are no positional arguments, so no separate check
    // for an empty list is needed.
    const bool userCommand = positional.value(0) == QLatin1String("user");
    // Only the first word is judged here; the words after "user" are left to runUserCommand().
    if (!positional.isEmpty() && !userCommand) usageError(QStringLiteral("unexpected argument '%1'").arg(positional.first()));
    if (!userCommand && (parser.isSet(nameOpt) || parser.isSet(roleOpt)))
        usageError(QStringLiteral("--name and --role belong to 'user add'"));

    ServerSettings settings;
    // The upper bound is 4294967295, the largest value that 32 unsigned bits can hold.
    settings.maxFrameSize = positiveNumber(parser.value(maxFrameOpt), QStringLiteral("--max-frame"), 64, 0xFFFFFFFFLL);
    bool ok = false;
    // Fractions are accepted: "0.5" becomes 500 ms.
    const double timeout = parser.value(timeoutOpt).toDouble(&ok);
    // The ceiling of one day is 86400 s, or 86400000 ms, which still fits the int it is converted
    // to.
    if (!ok || timeout <= 0 || timeout > 24 * 3600)
        usageError(QStringLiteral("--read-timeout must be a number of seconds above 0, not '%1'").arg(parser.value(timeoutOpt)));
    settings.readTimeoutMs = int(timeout * 1000);
    settings.maxConnections = int(positiveNumber(parser.value(connectionsOpt), QStringLiteral("--max-connections"), 1, 1000000));
    // Half the range of qint64 as the ceiling means that two such amounts can be added without
    // overflow.
    settings.requestMemory =
        positiveNumber(parser.value(memoryOpt), QStringLiteral("--request-memory"), 1024, std::numeric_limits<qint64>::max() / 2);
    // A request of the largest accepted size has to fit the budget even when it is alone. Whoever
    // raises --max-frame above the current budget must therefore raise --request-memory too.
    if (settings.requestMemory < settings.maxFrameSize)
        usageError(QStringLiteral("--request-memory (%1) must be at least --max-frame (%2)").arg(settings.requestMemory).arg(settings.maxFrameSize));
    // Set before the first line can be logged, which may be the one die() writes for a bad
    // certificate; the refusals above go to stderr without the log.
    setLogDelay(int(positiveNumber(parser.value(logDelayOpt), QStringLiteral("--log-delay"), 0, 60000)));
    // Only the form of the address is checked here; the host is resolved after the database is
    // ready.
    HostPort listen;
    if (!parseHostPort(parser.value(listenOpt), listen))
        usageError(QStringLiteral("invalid address '%1' for --listen (expected HOST:PORT)").arg(parser.value(listenOpt)));
    // Unequal means exactly one of the two was given; both or neither is accepted.
    if (parser.isSet(tlsCertOpt) != parser.isSet(tlsKeyOpt))
        usageError(QStringLiteral("--tls-cert and --tls-key go together"));
    // A password on the command line would be readable by every user of the machine.
    if (!QUrl(parser.value(databaseOpt)).password().isEmpty())
        usageError(QStringLiteral("the database password must not be part of --database; set ERP_DB_PASSWORD instead"));

    // Before the database: a certificate that cannot be used leaves nothing behind.
    if (parser.isSet(tlsCertOpt)) {
        QString error;
        settings.tls = TlsServerContext::load(parser.value(tlsCertOpt), parser.value(tlsKeyOpt), error);
        // A null context after this point means that TLS was not asked for, which the startup line
        // relies on; a failed load never gets that far.
        if (!settings.tls) die(error);
    }

    try {
        settings.database = DbSettings::parse(parser.value(databaseOpt));
        if (settings.database.engine == DbEngine::SQLite) {
            // Every connection thread opens the same file, whatever its working directory.
            const QFileInfo file(settings.database.database);
            // SQLite creates a missing file but not a missing folder, so the default var/erp.db
            // needs this on a first start. mkpath() also succeeds when the folder already exists.
            if (!QDir().mkpath(file.absolutePath()))
                die(QStringLiteral("cannot create the folder %1").arg(file.absolutePath()));
            // Started in /srv/erp, "var/erp.db" becomes "/srv/erp/var/erp.db". The user command
            // below gets this absolute path as well.
            settings.database.database = file.absoluteFilePath();
        }
        // Returns with the command's own status before the schema is prepared here and before
        // anything listens, though the server options above have been checked all the same.
        if (userCommand) {
            const UserCommand command{.words = positional.mid(1), .name = parser.value(nameOpt), .role = parser.value(roleOpt)};
            return runUserCommand(settings.database, command, programName());
        }
        // Done before the address is bound, so a database that cannot be prepared ends the program
        // with status 1 and no client ever sees it half ready.
        prepareDatabase(settings.database, parser.isSet(sampleOpt));
    } catch (const EErp& e) {
        die(e.message());
    } catch (const std::exception& e) {
        die(QString::fromUtf8(e.what()));
    }

    // The modules have to be registered before the server listens; the startup line below also
    // takes its list of names from the registry.
    registerServerModule();
    registerParamFiscalModule();

    RpcServer server(settings);
    if (!server.listen(resolveListenHost(listen.host), quint16(listen.port)))
        die(QStringLiteral("cannot listen on %1: %2").arg(formatHostPort(listen.host, listen.port), server.errorString()));
    // Comes before the "listening" line, so that a script which sends SIGTERM as soon as it reads
    // that line gets an orderly stop.
    installStopSignals(server);

    // Asked of the server, not taken from the option: with the default port 0 the system picks the
    // port, and this is the only way to learn it.
    const QString address = formatHostPort(server.serverAddress().toString(), server.serverPort());
    std::printf("listening %s\n", address.toUtf8().constData());
    // Stdout is buffered in blocks when it is a pipe; without the flush a program waiting for this
    // line would not receive it while the server runs.
    std::fflush(stdout);
    // Marker 5 stands next to marker 1 but is filled last, as arg() goes by number and not by
    // position; without TLS it becomes an empty text.
    logLine(QStringLiteral("erp-appserver: listening on %1%5, database %2, modules %3, at most %4 connections")
                .arg(address, settings.database.displayUrl(), ModuleRegistry::names().join(QLatin1Char(' ')))
                .arg(settings.maxConnections)
                .arg(settings.tls ? QStringLiteral(" (TLS only)") : QString()));
    flushLog();

    // Blocks here until stop() is called.
    server.run();
    // The handlers stay installed, so the pointer is cleared before the server object is destroyed
    // at the end of main(); a second signal then finds nothing to stop.
    runningServer = nullptr;
    logLine(QStringLiteral("erp-appserver: stopped"));
    flushLog();
    return 0;
}
