// Statements kept by a connection's session: they see what others wrote since their last run,
// and a statement that failed (at run or while its rows were read) is not reused.
#include "core/ddl.h"
#include "core/packet_query.h"
#include "core/remote_module.h"
#include "core/sql_session.h"
#include "core/sql_value.h"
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
#include <optional>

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
    void exec(const QString& sql)
    {
        QSqlQuery q(db_);
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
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

// Reads under a snapshot see one commit, where the engine gives it (SQLite): a write another
// client commits in between shows only once the snapshot ends. Elsewhere each read sees it.
TEST_P(SqlSessionTest, ReadsUnderASnapshotSeeOneCommitAndTheNextReadSeesTheRest)
{
    EXPECT_EQ(execStatement(*session_, kInsert, {1, 10}, QStringLiteral("insert")), 1);
    QSqlDatabase db = other();
    {
        const SqlSession::Snapshot snapshot(*session_);
        EXPECT_EQ(ids(), QList<qlonglong>{1});
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO T (ID, V) VALUES (2, 20)"))) << q.lastError().text().toStdString();
        const QList<qlonglong> seen = GetParam() == "sqlite" ? QList<qlonglong>{1} : QList<qlonglong>{1, 2};
        EXPECT_EQ(ids(), seen);
    }
    EXPECT_EQ(ids(), (QList<qlonglong>{1, 2}));
    // The session writes as ever afterwards.
    {
        Transaction tx(*session_);
        EXPECT_EQ(execStatement(*session_, kInsert, {3, 30}, QStringLiteral("insert")), 1);
        tx.commit();
    }
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM T")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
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

// What the server binds comes back as it was: integers beyond 2^53, dates, timestamps to the
// millisecond, texts with a leading U+FEFF or beyond the BMP, and nulls of every type.
TEST_P(SqlSessionTest, ValuesComeBackExactlyAsTheyWereBound)
{
    const DbEngine engine = session_->engine();
    const ColumnDef columns[] = {
        {.name = QStringLiteral("N"), .type = ColumnType::Integer},
        {.name = QStringLiteral("D"), .type = ColumnType::Date},
        {.name = QStringLiteral("TS"), .type = ColumnType::Timestamp},
        {.name = QStringLiteral("S"), .type = ColumnType::Varchar, .size = 40},
    };
    // N is wider than the schema's INTEGER columns, to carry 64-bit values.
    exec(QStringLiteral("CREATE TABLE R (ID INTEGER NOT NULL PRIMARY KEY, N BIGINT, D %1, TS %2, S %3)")
             .arg(columnTypeSql(columns[1], engine), columnTypeSql(columns[2], engine), columnTypeSql(columns[3], engine)));
    const QList<QVariantList> rows = {
        {std::numeric_limits<qlonglong>::max(), QDate(2024, 2, 29), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58, 999)),
         QString(QChar(0xFEFF)) + QStringLiteral("Livro com marca")},
        {std::numeric_limits<qlonglong>::min(), QDate(1900, 1, 1), QDateTime(QDate(2038, 1, 19), QTime(3, 14, 8, 1)),
         QStringLiteral("Música 𝄞 e emoji 😀")},
        {qlonglong(9007199254740993LL), QDate(9999, 12, 31), QDateTime(QDate(1999, 1, 1), QTime(0, 0, 0, 0)), QString(QChar(0xFEFF))},
        {QVariant(), QVariant(), QVariant(), QVariant()},
    };
    const QString insert = QStringLiteral("INSERT INTO R (ID, N, D, TS, S) VALUES (?, ?, ?, ?, ?)");
    for (int i = 0; i < rows.size(); ++i) {
        QVariantList binds{i};
        for (int c = 0; c < 4; ++c) binds << bindableValue(rows[i][c], columns[c], engine);
        EXPECT_EQ(execStatement(*session_, insert, binds, QStringLiteral("insert")), 1);
    }
    const QList<FieldDef> fields = {
        {.name = QStringLiteral("N"), .type = FieldType::Integer},
        {.name = QStringLiteral("D"), .type = FieldType::Date},
        {.name = QStringLiteral("TS"), .type = FieldType::DateTime},
        {.name = QStringLiteral("S"), .type = FieldType::String, .size = 40},
    };
    const DataPacket p = queryPacket(*session_, QStringLiteral("R"), fields, QStringLiteral("SELECT N, D, TS, S FROM R ORDER BY ID"));
    ASSERT_EQ(p.rows.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << i << ", column " << fields[c].name.toStdString());
            const QVariant& got = p.rows[i][c];
            EXPECT_EQ(got.isNull(), rows[i][c].isNull());
            if (!rows[i][c].isNull()) EXPECT_EQ(got, rows[i][c]) << got.toString().toStdString();
        }
    // And as values to look for.
    const DataPacket found = queryPacket(*session_, QStringLiteral("R"), fields,
                                         QStringLiteral("SELECT N, D, TS, S FROM R WHERE N = ? AND D = ? AND TS = ? AND S = ?"),
                                         {bindableValue(rows[0][0], columns[0], engine), bindableValue(rows[0][1], columns[1], engine),
                                          bindableValue(rows[0][2], columns[2], engine), bindableValue(rows[0][3], columns[3], engine)});
    EXPECT_EQ(found.rows.size(), 1);
}

// SQLite and PostgreSQL get dates as the texts Qt writes for the packets' formats, whatever the year.
TEST(BoundValues, DatesAreTheTextsOfThePacketsFormats)
{
    const ColumnDef date{.name = QStringLiteral("D"), .type = ColumnType::Date};
    const ColumnDef stamp{.name = QStringLiteral("TS"), .type = ColumnType::Timestamp};
    const QDate days[] = {QDate(2024, 2, 29), QDate(1000, 1, 1), QDate(9999, 12, 31), QDate(999, 12, 31),
                          QDate(10000, 1, 1), QDate(1, 1, 1),     QDate(-44, 3, 15),  QDate(1970, 10, 5)};
    const QTime times[] = {QTime(0, 0, 0, 0), QTime(23, 59, 59, 999), QTime(9, 5, 7, 10)};
    for (const DbEngine engine : {DbEngine::SQLite, DbEngine::PostgreSQL}) {
        for (const QDate& d : days) {
            SCOPED_TRACE(d.toString(Qt::ISODate).toStdString());
            EXPECT_EQ(bindableValue(d, date, engine).toString(), d.toString(QStringLiteral("yyyy-MM-dd")));
            for (const QTime& t : times) {
                const QDateTime dt(d, t, Qt::UTC);
                EXPECT_EQ(bindableValue(dt, stamp, engine).toString(), dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
            }
        }
    }
}

// The refusals a caller turns into the user's words are told apart the same way on every engine.
TEST_P(SqlSessionTest, RefusalsOfTheDatabaseAreToldApartTheSameOnEveryEngine)
{
    exec(QStringLiteral("CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY)"));
    exec(QStringLiteral("CREATE TABLE C (ID INTEGER NOT NULL PRIMARY KEY, P INTEGER, K VARCHAR(1) NOT NULL, "
                        "CONSTRAINT FK_C_P FOREIGN KEY (P) REFERENCES P (ID), CONSTRAINT CK_C_K CHECK (K IN ('S', 'N')))"));
    EXPECT_EQ(execStatement(*session_, QStringLiteral("INSERT INTO P (ID) VALUES (?)"), {1}, QStringLiteral("insert")), 1);
    const QString insert = QStringLiteral("INSERT INTO C (ID, P, K) VALUES (?, ?, ?)");
    EXPECT_EQ(execStatement(*session_, insert, {1, 1, QStringLiteral("S")}, QStringLiteral("insert")), 1);
    struct Case {
        const char* name;
        QVariantList binds;
        SqlErrorKind kind;
    };
    const Case cases[] = {
        {"key taken", {1, 1, QStringLiteral("N")}, SqlErrorKind::Unique},
        {"required value null", {2, 1, QVariant(QMetaType::fromType<QString>())}, SqlErrorKind::NotNull},
        {"unknown parent", {2, 9, QStringLiteral("S")}, SqlErrorKind::ForeignKey},
        {"value not allowed", {2, 1, QStringLiteral("X")}, SqlErrorKind::Check},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool inTransaction : {false, true}) {
            SqlErrorKind kind = SqlErrorKind::None;
            try {
                std::optional<Transaction> tx;
                if (inTransaction) tx.emplace(*session_);
                execStatement(*session_, insert, c.binds, QStringLiteral("insert"));
            } catch (const ESqlFailure& e) {
                kind = e.kind();
            }
            EXPECT_EQ(int(kind), int(c.kind)) << (inTransaction ? "in a transaction" : "alone");
        }
    }
    EXPECT_EQ(ids(), QList<qlonglong>{});  // T untouched; C holds its one row
    EXPECT_EQ(queryPacket(*session_, QStringLiteral("C"), kFields, QStringLiteral("SELECT ID, P FROM C")).rows.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlSessionTest, ::testing::ValuesIn(testEngines()), EngineParamName());

}  // namespace
