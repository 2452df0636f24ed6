// Statements kept by a connection's session: they see what others wrote since their last run,
// and a statement that failed (at run or while its rows were read) is not reused.
#include "core/packet_query.h"
#include "core/remote_module.h"
#include "core/sql_session.h"
#include "core/transaction.h"

#include "support/engines.h"

#include "platform/lib/errors.h"
#include "platform/sql/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

const QString kSelect = QStringLiteral("SELECT ID, V FROM T ORDER BY ID");
const QString kInsert = QStringLiteral("INSERT INTO T (ID, V) VALUES (?, ?)");
FieldDef integerField(const QString& name)
{
    FieldDef f;
    f.name = name;
    f.type = FieldType::Integer;
    return f;
}

const QList<FieldDef> kFields{integerField(QStringLiteral("ID")), integerField(QStringLiteral("V"))};

class SqlSessionTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        url_ = freshDatabaseUrl(GetParam());
        names_ << QStringLiteral("session-test-") + QUuid::createUuid().toString(QUuid::Id128);
        db_ = openDatabase(DbSettings::parse(url_), names_.first());
        QSqlQuery q(db_);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V BIGINT)")))
            << q.lastError().text().toStdString();
        session_ = std::make_unique<SqlSession>(db_);
    }
    void TearDown() override
    {
        session_.reset();
        db_ = QSqlDatabase();
        for (const QString& n : names_) closeDatabase(n);
    }
    // Another connection to the same database, as another client's would be.
    QSqlDatabase other()
    {
        names_ << QStringLiteral("session-test-") + QUuid::createUuid().toString(QUuid::Id128);
        return openDatabase(DbSettings::parse(url_), names_.last());
    }
    QList<qlonglong> ids()
    {
        QList<qlonglong> out;
        for (const QVariantList& row : queryPacket(*session_, QStringLiteral("T"), kFields, kSelect).rows)
            out << row[0].toLongLong();
        return out;
    }
    static int errorCode(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const EServerError& e) {
            return e.code();
        }
        return 0;
    }

    QString url_;
    QStringList names_;
    QSqlDatabase db_;
    std::unique_ptr<SqlSession> session_;
};

TEST_P(SqlSessionTest, KeptStatementsSeeWhatOtherConnectionsWroteSinceTheirLastRun)
{
    EXPECT_EQ(ids(), QList<qlonglong>{});
    QSqlDatabase db = other();
    for (qlonglong id : {1, 2}) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(kInsert));
        q.bindValue(0, id);
        q.bindValue(1, id * 10);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        EXPECT_EQ(ids().size(), id);
    }
    // And the session's own writes, in and out of a transaction.
    EXPECT_EQ(execStatement(*session_, kInsert, {3, 30}, QStringLiteral("insert")), 1);
    {
        Transaction tx(*session_);
        EXPECT_EQ(execStatement(*session_, kInsert, {4, 40}, QStringLiteral("insert")), 1);
        EXPECT_EQ(ids(), (QList<qlonglong>{1, 2, 3, 4}));
    }  // rolled back
    EXPECT_EQ(ids(), (QList<qlonglong>{1, 2, 3}));
    {
        Transaction tx(*session_);
        EXPECT_EQ(execStatement(*session_, kInsert, {4, 40}, QStringLiteral("insert")), 1);
        tx.commit();
    }
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM T")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 4);
}

TEST_P(SqlSessionTest, AStatementThatFailedRunsAgainAfterwards)
{
    EXPECT_EQ(execStatement(*session_, kInsert, {1, 10}, QStringLiteral("insert")), 1);
    // The same key again: the database refuses it, and says so in the error.
    EXPECT_EQ(errorCode([&] { execStatement(*session_, kInsert, {1, 11}, QStringLiteral("insert")); }), rpc::kDatabaseError);
    EXPECT_EQ(execStatement(*session_, kInsert, {2, 20}, QStringLiteral("insert")), 1);
    EXPECT_EQ(ids(), (QList<qlonglong>{1, 2}));
    // A failure inside a transaction leaves nothing behind once it is rolled back.
    EXPECT_EQ(errorCode([&] {
                  Transaction tx(*session_);
                  execStatement(*session_, kInsert, {3, 30}, QStringLiteral("insert"));
                  execStatement(*session_, kInsert, {1, 12}, QStringLiteral("insert"));
                  tx.commit();
              }),
              rpc::kDatabaseError);
    EXPECT_EQ(ids(), (QList<qlonglong>{1, 2}));
    EXPECT_EQ(execStatement(*session_, kInsert, {3, 30}, QStringLiteral("insert")), 1);
    EXPECT_EQ(ids(), (QList<qlonglong>{1, 2, 3}));
}

// More statement texts than are kept: the least used make room, and every text keeps running.
TEST_P(SqlSessionTest, MoreStatementsThanAreKeptAllRunAndRunAgain)
{
    EXPECT_EQ(execStatement(*session_, kInsert, {1, 10}, QStringLiteral("insert")), 1);
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < SqlSession::kMaxKept + 8; ++i) {
            const DataPacket p = queryPacket(*session_, QStringLiteral("T"), kFields,
                                             QStringLiteral("SELECT ID, V + %1 FROM T WHERE ID = ?").arg(i), {1});
            ASSERT_EQ(p.rows.size(), 1);
            EXPECT_EQ(p.rows[0][1].toLongLong(), 10 + i);
            EXPECT_EQ(ids(), QList<qlonglong>{1});  // one statement run throughout
        }
}

// The second row's value cannot be computed: the error comes while the rows are fetched,
// after the statement ran. It is an error, not a result of one row.
TEST_P(SqlSessionTest, AnErrorWhileFetchingRowsIsAnErrorNotAShortResult)
{
    EXPECT_EQ(execStatement(*session_, kInsert, {1, 5}, QStringLiteral("insert")), 1);
    EXPECT_EQ(execStatement(*session_, kInsert, {2, std::numeric_limits<qlonglong>::min()}, QStringLiteral("insert")), 1);
    const QString overflow = QStringLiteral("SELECT ID, ABS(V) FROM T ORDER BY ID");
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(errorCode([&] { queryPacket(*session_, QStringLiteral("T"), kFields, overflow); }), rpc::kDatabaseError);
    EXPECT_EQ(execStatement(*session_, QStringLiteral("DELETE FROM T WHERE ID = ?"), {2}, QStringLiteral("delete")), 1);
    const DataPacket p = queryPacket(*session_, QStringLiteral("T"), kFields, overflow);
    ASSERT_EQ(p.rows.size(), 1);
    EXPECT_EQ(p.rows[0][1].toLongLong(), 5);
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlSessionTest, ::testing::ValuesIn(testEngines()), EngineParamName());

}  // namespace
