// erp-bench: what the user of the screen waits for, against what it cannot cost less than.
//
// Each figure and its floor are timed in the same interleaved rounds, first with every
// process free to run on any CPU, then pinned (taskset: the server side on one CPU, this
// client on another); pinned lines carry the prefix "pinned-". Medians unless named.
//   GetParametro     the call through TNetConnection, its two packets decoded into record sets;
//                    floor: a raw blocking socket echo (a separate process) of the same request
//                    and reply bytes, plus the same SELECTs through SQLite's C API
//   SetParamFiscal   one changed field, sent as the screen sends it; floor: the echo of the same
//                    bytes plus the same UPDATE (key and changed field checked) and its commit
//   startup5000      module entry to a shown, loaded screen listing 5,000 reports; floor: its
//                    remote calls alone (connect and sign in, GetRelatUser, GetParametro, decoded)
//   addall1000       "add all" of 1,000 reports in the screen; floor: 1,000 single sends alone
//   addall-linearity time per report of "add all" at 5,000 reports over that at 100
//   writers100       100 clients at once sending one-row deltas: p99 over p50 of their calls
//   postgresql-, firebird-GetParametro  as GetParametro, the SELECTs through libpq or fbclient
//
//   erp-bench [--quick] [--rounds N] [--screen-rounds N] [--postgresql URL] [--firebird URL]
//   (URLs as erp-appserver --database takes them, password in ERP_DB_PASSWORD; scripts/bench)
#include "figures.h"

#include "platform/lib/errors.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace bench;

struct ModeResults {
    Pair get, set, startup, addAll, pgGet, fbGet;
    double linearity = 0;
    Writers writers;
    bool pg = false, fb = false;
};

ModeResults runMode(const PinPlan& plan, const Options& o, const QString& pgUrl, const QString& fbUrl)
{
    ModeResults m;
    pinThisThread(plan);
    const QString prefix = plan.prefix();
    QTemporaryDir dir;
    if (!dir.isValid()) fail("cannot create a temporary folder");
    const QString dbPath = dir.filePath(QStringLiteral("bench.db"));
    const QString dbUrl = QStringLiteral("sqlite:") + dbPath;
    {
        ServerProcess server(dbUrl, true, plan, dir.filePath(QStringLiteral("server.log")));
        const Target t{.port = server.port(), .user = server.login(), .password = server.password(), .tmpDir = dir.path(), .plan = plan};
        DirectSqlite serverFile(dbPath);
        const QString copyPath = dir.filePath(QStringLiteral("floor.db"));
        serverFile.exec(QStringLiteral("VACUUM INTO '%1'").arg(copyPath));
        DirectSqlite copy(copyPath);

        m.get = getParametro(t, copy, o);
        std::printf("%-34s %12.1f us  (floor %.1f us)\n", qPrintable(prefix + QStringLiteral("GetParametro")), m.get.figure, m.get.floor);
        m.set = setParamFiscal(t, copy, o);
        std::printf("%-34s %12.1f us  (floor %.1f us)\n", qPrintable(prefix + QStringLiteral("SetParamFiscal")), m.set.figure, m.set.floor);
        std::fflush(stdout);
        m.writers = writers100(t, serverFile, o);
        std::printf("%-34s p50 %.0f us, p99 %.0f us, max %.0f us, %d errors\n", qPrintable(prefix + QStringLiteral("writers100")),
                    m.writers.p50, m.writers.p99, m.writers.max, m.writers.errors);
        std::fflush(stdout);
        const ScreenFigures s = screen(t, serverFile, dbUrl, o);
        m.startup = s.startup5000;
        m.addAll = s.addAll1000;
        m.linearity = s.perReport100 > 0 ? s.perReport5000 / s.perReport100 : 0;
    }
    auto engine = [&](const QString& url, const char* name, const std::function<std::unique_ptr<DirectDb>()>& direct, Pair& out) {
        ServerProcess server(url, true, plan, dir.filePath(QStringLiteral("%1.log").arg(QLatin1String(name))));
        const Target t{.port = server.port(), .user = server.login(), .password = server.password(), .tmpDir = dir.path(), .plan = plan};
        std::unique_ptr<DirectDb> db = direct();
        out = getParametro(t, *db, o);
        std::printf("%-34s %12.1f us  (floor %.1f us)\n", qPrintable(prefix + QLatin1String(name) + QStringLiteral("-GetParametro")),
                    out.figure, out.floor);
        std::fflush(stdout);
    };
    if (!pgUrl.isEmpty()) {
        engine(pgUrl, "postgresql", [&] { return openPostgres(pgUrl); }, m.pgGet);
        m.pg = true;
    }
    if (!fbUrl.isEmpty()) {
        engine(fbUrl, "firebird", [&] { return openFirebird(fbUrl); }, m.fbGet);
        m.fb = true;
    }
    pinThisThread(unpinned());
    return m;
}

void ratio(const char* name, const ModeResults& free, const ModeResults& pinned, double (*of)(const ModeResults&))
{
    std::printf("ratio %s %.2f\n", name, of(free));
    std::printf("ratio pinned-%s %.2f\n", name, of(pinned));
}

int run(const Options& o, const QString& pgUrl, const QString& fbUrl)
{
    const ModeResults free = runMode(unpinned(), o, pgUrl, fbUrl);
    const ModeResults pinned = runMode(pinnedPlan(), o, pgUrl, fbUrl);
    ratio("GetParametro/floor", free, pinned, [](const ModeResults& m) { return m.get.ratio(); });
    ratio("SetParamFiscal/floor", free, pinned, [](const ModeResults& m) { return m.set.ratio(); });
    ratio("startup5000/calls", free, pinned, [](const ModeResults& m) { return m.startup.ratio(); });
    ratio("addall1000/sends", free, pinned, [](const ModeResults& m) { return m.addAll.ratio(); });
    ratio("addall-linearity", free, pinned, [](const ModeResults& m) { return m.linearity; });
    ratio("writers100-p99/p50", free, pinned,
          [](const ModeResults& m) { return m.writers.p50 > 0 ? m.writers.p99 / m.writers.p50 : 0; });
    std::printf("errors writers100 %d\n", free.writers.errors);
    std::printf("errors pinned-writers100 %d\n", pinned.writers.errors);
    if (free.pg) ratio("postgresql-GetParametro/libpq", free, pinned, [](const ModeResults& m) { return m.pgGet.ratio(); });
    if (free.fb) ratio("firebird-GetParametro/direct", free, pinned, [](const ModeResults& m) { return m.fbGet.ratio(); });
    return 0;
}

}  // namespace

namespace {

// The offscreen platform says so at every showing of the progress window.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("does not support raise()"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

int main(int argc, char** argv)
{
    // The echo floor is this program too, started again as a process of its own.
    if (argc == 3 && std::string(argv[1]) == "--echo-server") return bench::runEchoServer(QString::fromLocal8Bit(argv[2]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    bench::Options o;
    QString pgUrl, fbUrl;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--quick")) {
            o = bench::Options{.rounds = 3, .callsPerRound = 100, .writesPerRound = 30, .screenRounds = 1, .writerCalls = 20};
        } else if (a == QLatin1String("--rounds") && hasValue) {
            o.rounds = std::max(1, args[++i].toInt());
            o.screenRounds = std::max(1, std::min(o.rounds, 3));
        } else if (a == QLatin1String("--screen-rounds") && hasValue) {
            o.screenRounds = std::max(1, args[++i].toInt());
        } else if (a == QLatin1String("--postgresql") && hasValue) {
            pgUrl = args[++i];
        } else if (a == QLatin1String("--firebird") && hasValue) {
            fbUrl = args[++i];
        } else {
            std::fprintf(stderr, "usage: erp-bench [--quick] [--rounds N] [--screen-rounds N] [--postgresql URL] [--firebird URL]\n");
            return 2;
        }
    }
    try {
        return run(o, pgUrl, fbUrl);
    } catch (const EErp& e) {
        std::fprintf(stderr, "erp-bench: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "erp-bench: %s\n", e.what());
    }
    return 1;
}
