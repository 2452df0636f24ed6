/*
 * Creates a new database for each request and remembers it so that it can be removed when the
 * tests are over. freshDatabaseUrl makes a folder for SQLite, runs SQL through pgAdmin for
 * PostgreSQL or feeds isql for Firebird, and records the result in one of three lists that share
 * one mutex. A GoogleTest environment, registered before main runs, empties the two server lists
 * at the end, while the SQLite folders go when their static list is destroyed.
 */
#include "engines.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

// The environment written by scripts/engines/start (var/engines.env):
//   ERP_TEST_PG_URL  postgresql://USER@127.0.0.1:PORT/postgres  (an administrative database)
//   ERP_TEST_FB_URL  firebird://SYSDBA@127.0.0.1:PORT/FOLDER    (where the server may create files)
//   ERP_DB_PASSWORD  the password of both users
namespace {

// Guards the three lists below. It is not recursive, and callers release it before any work on a
// database server, so slow SQL in one thread does not hold up another.
std::mutex& lock()
{
    static std::mutex m;
    return m;
}

// Temporary folders live until the test process ends, like the databases inside them.
std::vector<std::unique_ptr<QTemporaryDir>>& folders()
{
    static std::vector<std::unique_ptr<QTemporaryDir>> f;
    return f;
}

std::vector<QString>& pgDatabases()
{
    static std::vector<QString> d;
    return d;
}

// Paths as the Firebird server sees them. removeDatabases deletes them directly from the test
// process, so both must share a file system.
std::vector<QString>& fbFiles()
{
    static std::vector<QString> f;
    return f;
}

// The process id separates test programs running side by side, the counter separates calls within
// one, and the random part separates this run from leftovers under a reused process id. The first
// call with "erp_test" in process 4242 gives something like erp_test_4242_0_9f3c01ab.
QString uniqueName(const char* prefix)
{
    static QAtomicInteger<int> counter = 0;
    return QStringLiteral("%1_%2_%3_%4")
        .arg(QLatin1String(prefix))
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1))
        .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
}

QString password() { return qEnvironmentVariable("ERP_DB_PASSWORD"); }

QUrl pgAdminUrl() { return QUrl(qEnvironmentVariable("ERP_TEST_PG_URL"), QUrl::StrictMode); }

// Runs statements on the administrative database (outside any transaction).
void pgAdmin(const QStringList& statements, bool throwOnError)
{
    // With throwOnError the first failure ends the work with an exception; without it a failed
    // connection returns silently and a failed statement does not keep the following ones from
    // running.
    const QUrl url = pgAdminUrl();
    const QString name = uniqueName("pgadmin");
    {
        // The inner block ends the life of db and the queries before removeDatabase runs, because
        // Qt requires that nothing still refers to a connection when it is removed. The error
        // paths get the same effect by assigning empty objects, after copying the error text.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        db.setUserName(url.userName());
        db.setPassword(url.password().isEmpty() ? password() : url.password());
        // The URL path starts with a slash that is not part of the name: "/postgres" becomes
        // "postgres".
        db.setDatabaseName(url.path().mid(1));
        if (!db.open()) {
            const QString err = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            if (throwOnError) throw std::runtime_error("cannot reach the test PostgreSQL server: " + err.toStdString());
            return;
        }
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            if (!q.exec(sql) && throwOnError) {
                const QString err = q.lastError().text();
                q = QSqlQuery();
                db.close();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(name);
                throw std::runtime_error("PostgreSQL: " + err.toStdString());
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QString isqlProgram()
{
    QString p = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (p.isEmpty()) p = QStringLiteral("/usr/bin/isql-fb");
    return p;
}

}  // namespace

// The password goes on isql's input, never on its command line.
void createFirebirdDatabase(const QString& host, int port, const QString& user, const QString& path)
{
    QProcess isql;
    isql.start(isqlProgram(), {QStringLiteral("-q"), QStringLiteral("-b")});
    if (!isql.waitForStarted(10000)) throw std::runtime_error("isql-fb did not start");
    // Makes an SQL string literal by doubling inner quotes: a'b becomes 'a''b'. The three values
    // go into one arg() call below, so a percent sign followed by a digit in a password is not
    // taken for a placeholder.
    auto quoted = [](QString s) { return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''); };
    const QString sql = QStringLiteral("CREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\nQUIT;\n")
                            .arg(quoted(QStringLiteral("%1/%2:%3").arg(host).arg(port).arg(path)), quoted(user), quoted(password()));
    isql.write(sql.toUtf8());
    // Ends isql's input. With -b isql stops at the first error and reports it in its exit code,
    // which is what the check below relies on.
    isql.closeWriteChannel();
    if (!isql.waitForFinished(60000) || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0)
        throw std::runtime_error("cannot create a Firebird test database: " +
                                 QString::fromUtf8(isql.readAllStandardError() + isql.readAllStandardOutput()).toStdString());
}

namespace {

void removeDatabases()
{
    std::vector<QString> pg, fb;
    {
        // The lists are taken over under the lock and worked on after it is released; a second
        // call would find them empty.
        std::lock_guard<std::mutex> g(lock());
        pg.swap(pgDatabases());
        fb.swap(fbFiles());
    }
    if (!pg.empty()) {
        QStringList drops;
        // FORCE ends sessions that a test left open, which would otherwise make the drop fail.
        // Errors are ignored here, since the tests have already run.
        for (const QString& name : pg) drops << QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name);
        pgAdmin(drops, false);
    }
    // The server closes a file when its last attachment ends; removing it is safe even before.
    for (const QString& file : fb) QFile::remove(file);
}

// Removes the databases after the last test, while Qt is still up (an exit handler would
// run after Qt's own globals are gone). What a crashed process leaves behind goes with the
// engines' folder when scripts/engines/stop runs.
class RemoveDatabasesAfterTheTests : public ::testing::Environment {
public:
    void TearDown() override { removeDatabases(); }
};

// The initializer does the work: it registers the environment during static initialization, ahead
// of RUN_ALL_TESTS. GoogleTest owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const kCleanup = ::testing::AddGlobalTestEnvironment(new RemoveDatabasesAfterTheTests);

}  // namespace

std::vector<std::string> testEngines()
{
    std::vector<std::string> engines{"sqlite"};
    if (!qEnvironmentVariableIsEmpty("ERP_TEST_PG_URL")) engines.push_back("postgresql");
    if (!qEnvironmentVariableIsEmpty("ERP_TEST_FB_URL")) engines.push_back("firebird");
    return engines;
}

// The server URLs carry the user but no password. A database is recorded only after its creation
// succeeded, so a failed call leaves nothing in the server lists.
QString freshDatabaseUrl(const std::string& engine)
{
    if (engine == "sqlite") {
        std::lock_guard<std::mutex> g(lock());
        folders().push_back(std::make_unique<QTemporaryDir>());
        if (!folders().back()->isValid()) throw std::runtime_error("cannot create a temporary folder");
        return QStringLiteral("sqlite:") + folders().back()->filePath(QStringLiteral("erp.db"));
    }
    if (engine == "postgresql" && !qEnvironmentVariableIsEmpty("ERP_TEST_PG_URL")) {
        const QUrl admin = pgAdminUrl();
        const QString name = uniqueName("erp_test").toLower();
        // template0 lets the encoding be chosen freely, whatever encoding the server's default
        // template has.
        pgAdmin({QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'").arg(name)}, true);
        {
            std::lock_guard<std::mutex> g(lock());
            pgDatabases().push_back(name);
        }
        return QStringLiteral("postgresql://%1@%2:%3/%4").arg(admin.userName(), admin.host()).arg(admin.port(5432)).arg(name);
    }
    if (engine == "firebird" && !qEnvironmentVariableIsEmpty("ERP_TEST_FB_URL")) {
        const QUrl base(qEnvironmentVariable("ERP_TEST_FB_URL"), QUrl::StrictMode);
        // Drops a final slash so that "/data/fb/" and "/data/fb" both lead to "/data/fb/NAME.fdb".
        const QString folder = base.path().endsWith(QLatin1Char('/')) ? base.path().chopped(1) : base.path();
        const QString file = folder + QLatin1Char('/') + uniqueName("erp_test") + QStringLiteral(".fdb");
        createFirebirdDatabase(base.host(), base.port(3050), base.userName(), file);
        {
            std::lock_guard<std::mutex> g(lock());
            fbFiles().push_back(file);
        }
        return QStringLiteral("firebird://%1@%2:%3%4").arg(base.userName(), base.host()).arg(base.port(3050)).arg(file);
    }
    // Reached for an unknown name and also for a server engine whose environment variable is
    // unset.
    throw std::runtime_error("engine not available in this run: " + engine);
}
