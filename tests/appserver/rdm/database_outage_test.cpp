// The database going away under a running server, and a database the server cannot write to.
// A restart runs on an engine of the test's own, so that the engines shared by the other tests
// are not disturbed.
#include "support/app_server.h"
#include "support/engines.h"
#include "support/own_engine.h"

#include "appserver/core/remote_module.h"
#include "platform/data/packet.h"
#include "platform/lib/errors.h"
#include "platform/net/net_connection.h"
#include "platform/sql/database.h"

#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

// Signs in before opening, so the connection is ready for calls when returned. The caller owns it
// and has to keep the server alive while using it.
std::unique_ptr<TNetConnection> connectTo(const AppServerProcess& server)
{
    auto c = std::make_unique<TNetConnection>();
    c->ServerName = QStringLiteral("Fis01500.rdmParamFiscal");
    c->Host = server.host();
    c->Port = server.port();
    server.signIn(*c);
    c->Open();
    return c;
}

// An error answer surfaces as an EServerError exception, which is what refusal() below catches.
QJsonValue call(TNetConnection& conn, const QString& method, const QJsonArray& args = {})
{
    return CheckResultServ(conn.AppServer().Call(method, args), true, 0);
}

// Turns an expected error into a value to check. If the call is accepted the test is marked as
// failed but goes on with an empty error of code 0; exceptions of other types pass through.
EServerError refusal(TNetConnection& conn, const QString& method, const QJsonArray& args = {})
{
    try {
        call(conn, method, args);
    } catch (const EServerError& e) {
        return e;
    }
    ADD_FAILURE() << method.toStdString() << " was accepted";
    return EServerError(QString(), 0);
}

// A one-field change of a report's name, as the screen sends it.
QJsonArray renameReport(TNetConnection& conn, const QString& name)
{
    const DataPacket p = DataPacket::fromJson(call(conn, QStringLiteral("GetRelatUser")));
    QVariantMap before;
    // Row values are matched to fields by position. The first report is the one renamed, so the
    // packet must not be empty.
    for (int i = 0; i < p.fields.size(); ++i) before.insert(p.fields[i].name, p.rows[0][i]);
    // Starting from a full copy keeps every other field equal on both sides, so only DSRELATORIO
    // counts as changed.
    QVariantMap after = before;
    after.insert(QStringLiteral("DSRELATORIO"), name);
    Delta d;
    d.table = p.table;
    d.fields = p.fields;
    d.rows << DeltaRow{ChangeKind::Update, before, after};
    return {d.toJson()};
}

}  // namespace

class DatabaseRestartTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DatabaseRestartTest, AConnectionOutlivesRestartsAndSaysSoWhileTheDatabaseIsDown)
{
    const std::vector<std::string> engines = testEngines();
    // The engines of this suite are fixed in its instantiation, so one left out of the run has to
    // be skipped here, before any engine is created.
    if (std::find(engines.begin(), engines.end(), GetParam()) == engines.end())
        GTEST_SKIP() << GetParam() << " is not part of this run";
    QString why;
    const std::unique_ptr<OwnEngine> engine = OwnEngine::create(GetParam(), &why);
    ASSERT_TRUE(engine) << why.toStdString();
    AppServerProcess::Options options;
    options.databaseUrl = engine->url();
    AppServerProcess server(options);
    std::unique_ptr<TNetConnection> conn = connectTo(server);
    // The answer before any restart is the reference for the later reads, all made through this
    // same connection without opening it again.
    const QJsonValue taxes = call(*conn, QStringLiteral("GetImposto"), {""});

    // A read first after the restart, then a write first.
    ASSERT_TRUE(engine->restart());
    EXPECT_EQ(call(*conn, QStringLiteral("GetImposto"), {""}), taxes);
    ASSERT_TRUE(engine->restart());
    EXPECT_EQ(call(*conn, QStringLiteral("SetRelatUser"), renameReport(*conn, QStringLiteral("Depois do reinício"))),
              QJsonObject({{"applied", 1}}));

    ASSERT_TRUE(engine->stop());
    // Asks twice because the first call may meet a connection that has just broken and the second
    // one that is already known to be lost; both have to give the same clear error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const EServerError e = refusal(*conn, QStringLiteral("GetImposto"), {""});
        EXPECT_EQ(e.code(), rpc::kDatabaseError);
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8("O banco de dados não está acessível"))) << e.message().toStdString();
        // The statement that failed must not show in the message the user reads.
        EXPECT_FALSE(e.message().contains(QLatin1String("SELECT"))) << e.message().toStdString();
    }
    ASSERT_TRUE(engine->start());
    // The server and the connection recover by themselves once the engine is back.
    EXPECT_EQ(call(*conn, QStringLiteral("GetImposto"), {""}), taxes);
    const DataPacket reports = DataPacket::fromJson(call(*conn, QStringLiteral("GetRelatUser")));
    // The rename made before the stop was committed, so it has to survive it.
    EXPECT_EQ(reports.rows[0][1].toString(), QStringLiteral("Depois do reinício"));
}

// Only engines with a server process can be stopped and restarted; SQLite works on a file inside
// the application server itself.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseRestartTest, ::testing::Values("postgresql", "firebird"), EngineParamName());

// The server starts only on a database it can write to.
class ReadOnlyDatabaseTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ReadOnlyDatabaseTest, TheServerEndsAtStartWithAClearMessage)
{
    const QString url = freshDatabaseUrl(GetParam());
    {
        // The schema and sample first, as a working installation has them.
        AppServerProcess::Options options;
        options.databaseUrl = url;
        // Lives only in this block, so this server object is gone before the database is made
        // read-only and a second server is started on it.
        AppServerProcess server(options);
    }
    const QString engine = QString::fromStdString(GetParam());
    if (engine == QLatin1String("sqlite")) {
        // Permission bits don't stop root, so the server would start normally and the test would
        // fail for the wrong reason.
        if (::geteuid() == 0) GTEST_SKIP() << "root writes to read-only files";
        const QString path = DbSettings::parse(url).database;
        // SQLite may keep a write-ahead log and a shared-memory file beside the database; those
        // that exist lose their write permission too.
        for (const QString& f : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
            if (QFile::exists(f)) QFile::setPermissions(f, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    } else if (engine == QLatin1String("postgresql")) {
        // Qt keeps connections in a registry by name, so a random suffix avoids replacing one
        // already open.
        const QString name = QStringLiteral("ro-") + QUuid::createUuid().toString(QUuid::Id128);
        {
            // The inner block destroys the database handle and the query before closeDatabase; Qt
            // warns about a connection removed while still in use.
            QSqlDatabase db = openDatabase(DbSettings::parse(url), name);
            QSqlQuery q(db);
            // The setting applies to sessions opened afterwards, so the server started below gets
            // read-only transactions.
            ASSERT_TRUE(q.exec(QStringLiteral("ALTER DATABASE \"%1\" SET default_transaction_read_only = on")
                                   .arg(DbSettings::parse(url).database)))
                << q.lastError().text().toStdString();
        }
        closeDatabase(name);
    } else {
        const DbSettings s = DbSettings::parse(url);
        QProcess gfix;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // gfix takes the user and password from these variables, which keeps them off its command
        // line.
        env.insert(QStringLiteral("ISC_USER"), s.user);
        env.insert(QStringLiteral("ISC_PASSWORD"), s.password);
        gfix.setProcessEnvironment(env);
        gfix.setProcessChannelMode(QProcess::MergedChannels);
        gfix.start(QStringLiteral("gfix"), {QStringLiteral("-mode"), QStringLiteral("read_only"),
                                             QStringLiteral("%1/%2:%3").arg(s.host).arg(s.port).arg(s.database)});
        // The exit code means something only once the process has ended, so the wait comes first;
        // the merged channels put gfix's error text into the failure message.
        ASSERT_TRUE(gfix.waitForFinished(60000) && gfix.exitCode() == 0) << gfix.readAll().toStdString();
    }
    QProcess server;
    // Started as a plain process because it is expected to end by itself, and its exit code and
    // both output streams are needed. Port 0 lets the system choose a free port.
    server.start(erpBinary(QStringLiteral("erp-appserver")),
                 {QStringLiteral("--database"), url, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    // A server that wrongly keeps running fails here after 60 seconds.
    ASSERT_TRUE(server.waitForFinished(60000));
    EXPECT_EQ(server.exitCode(), 1);
    const QString err = QString::fromUtf8(server.readAllStandardError());
    EXPECT_TRUE(err.contains(QString::fromUtf8("O banco de dados não aceita gravações"))) << err.toStdString();
    // It has to give up before announcing that it accepts connections, or a client could reach a
    // server unable to save.
    EXPECT_FALSE(server.readAllStandardOutput().contains("listening"));
}

// Runs on each engine of the current run, unlike the restart suite with its fixed pair, so no skip
// for absent engines is needed.
INSTANTIATE_TEST_SUITE_P(Engines, ReadOnlyDatabaseTest, ::testing::ValuesIn(testEngines()), EngineParamName());
