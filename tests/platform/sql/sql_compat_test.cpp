// The compatibility objects every connection gets: NVL, ISNULL, NVLSTR and PARAM.
#include "support/engines.h"
#include "sql_test_db.h"

#include "platform/lib/errors.h"
#include "platform/sql/database.h"
#include "platform/sql/sql_compat.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Values of the first column, "<null>" for null.
QStringList column(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {})
{
    // Failures are recorded without stopping the test. The result is then an empty list, which
    // also fails the caller's comparison unless no rows were expected.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    EXPECT_TRUE(q.prepare(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    // Values are bound by position, so binds must follow the order of the question marks.
    for (const QVariant& v : binds) q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    QStringList out;
    while (q.next()) out << (q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString());
    return out;
}

// A null that still has the string type, so the driver is told to bind a text null and not a value
// of unknown type.
const QVariant kNull = QVariant(QMetaType::fromType<QString>());

class SqlCompat : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { t = std::make_unique<SqlTestDb>(GetParam()); }
    std::unique_ptr<SqlTestDb> t;
};

TEST_P(SqlCompat, ParamYieldsOneRowHoldingItsArgument)
{
    const QString sql = QStringLiteral("SELECT P.PARAM FROM PARAM(?) P");
    EXPECT_EQ(column(t->db(), sql, {kNull}), QStringList{"<null>"});
    EXPECT_EQ(column(t->db(), sql, {QStringLiteral("05")}), QStringList{"05"});
    // Joined as the look-ups do: a null argument keeps every row.
    const QString join = QStringLiteral("SELECT CD FROM T, PARAM(?) P WHERE CD = NVLSTR(P.PARAM, CD) ORDER BY CD");
    // NVLSTR(null, CD) gives CD, and CD = CD holds for the three rows. With 1 only that code
    // matches, and 03, which is not in the table, gives no rows.
    EXPECT_EQ(column(t->db(), join, {kNull}), (QStringList{"01", "02", "1"}));
    EXPECT_EQ(column(t->db(), join, {QStringLiteral("1")}), QStringList{"1"});
    EXPECT_EQ(column(t->db(), join, {QStringLiteral("03")}), QStringList{});
}

TEST_P(SqlCompat, NullFunctionsReturnTheFirstArgumentUnlessNull)
{
    // NVLSTR is tested on each engine. NVL is left out on Firebird, and ISNULL with two arguments
    // is tried only on PostgreSQL.
    QStringList functions{QStringLiteral("NVLSTR")};
    if (t->engine() != DbEngine::Firebird) functions << QStringLiteral("NVL");
    if (t->engine() == DbEngine::PostgreSQL) functions << QStringLiteral("ISNULL");
    for (const QString& f : functions) {
        const QString sql = QStringLiteral("SELECT %1(NM, CD) FROM T ORDER BY CD").arg(f);
        // The row with code 1 has a null NM, so its code is returned in place of the name.
        EXPECT_EQ(column(t->db(), sql), (QStringList{"um", "dois", "1"})) << f.toStdString();
    }
}

TEST_P(SqlCompat, EveryConnectionHasThemAndInstallingAgainChangesNothing)
{
    const DbSettings settings = DbSettings::parse(t->url());
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("compat_%1").arg(i);
        {
            // The inner block destroys the handle before closeDatabase: Qt wants no QSqlDatabase
            // copy left when a connection is removed.
            QSqlDatabase db = openDatabase(settings, name);
            // The objects are there after openDatabase, so this call is a second installation on
            // the same connection and must neither raise an error nor break the query below.
            installCompatibility(db, settings.engine);
            EXPECT_EQ(column(db, QStringLiteral("SELECT CD FROM T, PARAM(?) P WHERE CD = NVLSTR(P.PARAM, CD)"), {QStringLiteral("02")}),
                      QStringList{"02"});
        }
        closeDatabase(name);
    }
}

TEST_P(SqlCompat, ConnectionsOpeningAtTheSameMomentAllSucceed)
{
    // A database that has never had the objects, reached by many threads at once.
    const QString url = freshDatabaseUrl(GetParam());
    const DbSettings settings = DbSettings::parse(url);
    std::atomic<int> failures{0};
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed. The failure counter is shared and therefore atomic.
    std::vector<std::string> errors(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            // A Qt database connection belongs to the thread that created it, so each thread
            // opens, uses and closes its own under a unique name.
            const QString name = QStringLiteral("race_%1_%2").arg(i).arg(QUuid::createUuid().toString(QUuid::Id128));
            try {
                // The handle and the query live inside the try block. They are gone before
                // closeDatabase runs, also when an exception ends the block early.
                QSqlDatabase db = openDatabase(settings, name);
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("SELECT P.PARAM FROM PARAM('x') P")) || !q.next() || q.value(0).toString() != "x") {
                    errors[i] = q.lastError().text().toStdString();
                    ++failures;
                }
            } catch (const EErp& e) {
                errors[i] = e.what();
                ++failures;
            }
            closeDatabase(name);
        });
    }
    // The threads hold references to locals of this test and write to errors, so they must have
    // ended before anything is read.
    for (auto& th : threads) th.join();
    for (const std::string& e : errors) EXPECT_EQ(e, "");
    EXPECT_EQ(failures.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlCompat, ::testing::ValuesIn(testEngines()), EngineParamName());

}  // namespace
