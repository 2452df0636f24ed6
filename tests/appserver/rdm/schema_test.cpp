// The schema on an empty database and the sample, on every engine of the run.
#include "schema/schema.h"
#include "schema/tables.h"
#include "core/audit_trail.h"

#include "support/engines.h"

#include "platform/sql/database.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <gtest/gtest.h>

// Builds the schema and the sample data on a database of the engine under test and compares what
// plain SQL returns with the table definitions or with literal values. The fixture opens a
// separately named connection for each test and drops it afterwards, so a test starts by creating
// the schema itself and adds the sample when it needs rows. Results are read as text, which lets
// one set of expectations serve different engines. The column widths of the history table are
// checked from the definitions alone, without a connection.
class SchemaTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // Qt keeps connections in a registry by name, so a random name stops this test from taking
        // over a connection that another test opened.
        name_ = QStringLiteral("schema-test-") + QUuid::createUuid().toString(QUuid::Id128);
        db_ = openDatabase(DbSettings::parse(freshDatabaseUrl(GetParam())), name_);
    }
    void TearDown() override
    {
        // Qt counts a connection as in use while a QSqlDatabase copy refers to it, so the member
        // is reset before the connection is closed by name.
        db_ = QSqlDatabase();
        closeDatabase(name_);
    }
    // Reads the whole result as text, one list per row. A failed statement throws instead of
    // giving an empty list, so an error cannot pass for "no rows". A null and an empty text both
    // come back as an empty string here.
    QList<QStringList> rows(const QString& sql)
    {
        QSqlQuery q(db_);
        if (!q.exec(sql)) throw std::runtime_error(q.lastError().text().toStdString());
        QList<QStringList> out;
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < q.record().count(); ++i) r << q.value(i).toString();
            out << r;
        }
        return out;
    }
    QMap<QString, int> counts()
    {
        QMap<QString, int> c;
        // COUNT(*) without grouping returns one row even for an empty table, so [0][0] exists.
        for (const TableDef& t : schemaTables())
            c.insert(t.name, rows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.name))[0][0].toInt());
        return c;
    }
    QString name_;
    QSqlDatabase db_;
};

TEST_P(SchemaTest, SchemaAndSampleAreCreatedOnceAndNotDuplicated)
{
    ensureSchema(db_);
    // Relies on rows() throwing: a table that was not created fails here under its own name.
    for (const TableDef& t : schemaTables()) EXPECT_NO_THROW(rows(QStringLiteral("SELECT * FROM %1").arg(t.name))) << t.name.toStdString();
    ensureSchema(db_);  // tables present: nothing to do
    createSampleData(db_);
    const QMap<QString, int> first = counts();
    // Every table has sample rows but the users (the sample brings no user with a known
    // password) and the history (the sample is no change made through the server).
    for (auto it = first.begin(); it != first.end(); ++it) {
        if (it.key() == QLatin1String("USUARIOERP") || it.key() == auditTable().name)
            EXPECT_EQ(it.value(), 0) << it.key().toStdString();
        else
            EXPECT_GT(it.value(), 0) << it.key().toStdString();
    }
    // A second load must leave the row counts of all tables as they were. The comparison covers
    // counts, not contents.
    createSampleData(db_);
    EXPECT_EQ(counts(), first);
}

TEST_P(SchemaTest, SampleCodesHaveTheirStoredFormAndTheBillingListsTheirDirection)
{
    ensureSchema(db_);
    createSampleData(db_);
    struct Code {
        const char* sql;
        const char* pattern;
    };
    // The patterns are anchored at both ends, so a code that lost its leading zero, "1" for "01",
    // fails, and so does one with extra digits.
    const Code codes[] = {
        {"SELECT CDTPCTPAGAR FROM TIPOCTPAGAR", "^\\d{6}$"},
        {"SELECT CDGRUPPROD FROM GRUPPROD", "^\\d{10}$"},
        {"SELECT CDTIPOOPER FROM TIPOOPERAC", "^\\d{2}$"},
        {"SELECT CDIMPOSTONFE FROM IMPOSTONFE", "^\\d{2}$"},
        {"SELECT CDSITUTRIB FROM SITUTRIBCONTR", "^\\d{2}$"},
        {"SELECT CDTPBAIXAREC FROM TIPOBAIXAREC", "^\\d{2}$"},
        {"SELECT CDRELATORIO FROM RELATUSER", "^FIS\\d{5}$"},
    };
    // A query without rows would pass this loop with nothing checked.
    for (const Code& c : codes)
        for (const QStringList& r : rows(QLatin1String(c.sql)))
            EXPECT_TRUE(QRegularExpression(QLatin1String(c.pattern)).match(r[0]).hasMatch()) << c.sql << " " << r[0].toStdString();

    // Ledger accounts: the digits of each level, 1, 2, 4, 6 and 10 of them; every level present.
    const int digits[] = {0, 1, 2, 4, 6, 10};
    QSet<QString> levels;
    for (const QStringList& r : rows(QStringLiteral("SELECT CDCONTCTBL, CDNVCONTCTBL FROM CONTCTBL"))) {
        EXPECT_EQ(r[0].size(), digits[r[1].toInt()]) << r[0].toStdString();
        levels.insert(r[1]);
    }
    // Comparing sets fails both for a missing level and for one outside 1 to 5.
    EXPECT_EQ(levels, (QSet<QString>{"1", "2", "3", "4", "5"}));

    // Operation-type names fit the billing grids; both directions are there.
    EXPECT_TRUE(rows(QStringLiteral("SELECT CDTIPOOPER FROM TIPOOPERAC WHERE IDENTRSAIDOP = 'E'")).size() >= 5);
    EXPECT_TRUE(rows(QStringLiteral("SELECT CDTIPOOPER FROM TIPOOPERAC WHERE IDENTRSAIDOP = 'S'")).size() >= 5);
    for (const QStringList& r : rows(QStringLiteral("SELECT NMTIPOOPER FROM TIPOOPERAC"))) EXPECT_LE(r[0].size(), 30);
    // Compose holds exit types only, deduct entry types only.
    EXPECT_TRUE(rows(QStringLiteral("SELECT F.CDTIPOOPER FROM TPOPERFAT F JOIN TIPOOPERAC O ON O.CDTIPOOPER = F.CDTIPOOPER"
                                    " WHERE (F.IDTPFATAPURA = 'C' AND O.IDENTRSAIDOP <> 'S')"
                                    "    OR (F.IDTPFATAPURA = 'D' AND O.IDENTRSAIDOP <> 'E')"))
                    .isEmpty());
    // ORDER BY 1 sorts by the first result column; without it the engines could return the rows in
    // different orders and the list comparison would fail.
    EXPECT_EQ(rows(QStringLiteral("SELECT CDSITUTRIB FROM SITUTRIBCONTR WHERE IDREDBCCONTR = 'S' ORDER BY 1")),
              (QList<QStringList>{{"01"}, {"02"}, {"03"}, {"05"}}));
    EXPECT_EQ(rows(QStringLiteral("SELECT CDPICTCFIS FROM PARAMGERAL")), (QList<QStringList>{{"9999.99.99"}}));
}

TEST_P(SchemaTest, ConstraintsOfTheTablesHoldOnTheEngine)
{
    ensureSchema(db_);
    createSampleData(db_);
    // These statements go straight to the engine, so what refuses them is the tables' own
    // constraints and not server code.
    const char* refused[] = {
        "INSERT INTO TIPOOPERAC (CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP) VALUES ('90', 'Outra', 'X')",
        "INSERT INTO TPOPERFAT (CDTIPOOPER, IDTPFATAPURA) VALUES ('96', 'C')",
        "INSERT INTO TPOPERFAT (CDTIPOOPER, IDTPFATAPURA) VALUES ('52', 'X')",
        "INSERT INTO TPOPERFAT (CDTIPOOPER, IDTPFATAPURA) VALUES ('50', 'D')",
        "INSERT INTO RELATIMPOS (CDIMPOSTO, CDRELATORIO) VALUES ('99', 'FIS00101')",
        "INSERT INTO RELATUSER (CDRELATORIO) VALUES ('FIS09999')",
        "INSERT INTO CONTCTBL (CDCONTCTBL, CDNVCONTCTBL, NMCONTCTBL) VALUES ('9', '6', 'Nível inexistente')",
        "INSERT INTO PARAMGERAL (CDPARGERAL, CDPICTCFIS) VALUES (NULL, '99')",
    };
    for (const char* sql : refused) {
        QSqlQuery q(db_);
        // The check is that the statement fails, not why, so table and column names here must
        // follow the schema: a misspelt one would be refused as well.
        EXPECT_FALSE(q.exec(QLatin1String(sql))) << sql;
    }
    // The kind of a history row is one of its three, and only those.
    const QString history = QStringLiteral("INSERT INTO HISTALTERACAO (DTALTERACAO, NMLOGIN, NMMETODO, NMTABELA, DSCHAVE, NMCAMPO, "
                                           "IDTPALTERACAO) VALUES ('2026-01-01 10:00:00', 'u', 'M', 'T', '1', 'C', '%1')");
    // A lower-case letter, a valid letter with another behind it and the empty text show that the
    // rule compares the whole value and its case.
    for (const char* kind : {"X", "i", "IA", ""}) {
        QSqlQuery h(db_);
        EXPECT_FALSE(h.exec(history.arg(QLatin1String(kind)))) << kind;
    }
    // The same statement with a valid kind is accepted, which proves that the kind caused the
    // refusals above.
    for (const char* kind : {"I", "A", "E"}) {
        QSqlQuery h(db_);
        EXPECT_TRUE(h.exec(history.arg(QLatin1String(kind)))) << kind << ": " << h.lastError().text().toStdString();
    }
    // A new general row without its key takes the default key.
    QSqlQuery q(db_);
    // Emptying the table first makes the new row the only one that the query below can return. The
    // key is left out of the insert, unlike the explicit null refused above.
    ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM PARAMGERAL")));
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO PARAMGERAL (CDPICTCFIS) VALUES ('99')"))) << q.lastError().text().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT CDPARGERAL FROM PARAMGERAL")), (QList<QStringList>{{"1"}}));
}

// Whatever a table holds fits the history: its name, its columns' names and values, its key.
TEST(HistoryTable, HoldsEveryTableColumnValueAndKey)
{
    const TableDef& h = auditTable();
    for (const TableDef& t : schemaTables()) {
        EXPECT_LE(t.name.size(), h.column("NMTABELA")->size) << t.name.toStdString();
        // A key of n columns needs n - 1 separators: two text columns of sizes 2 and 10 give 1 + 2
        // + 10 = 13. A column that is not text counts as 20 characters, the length of the longest
        // signed 64-bit integer with its sign.
        int keyWidth = int(t.primaryKey.size()) - 1;  // the separators
        for (const QString& k : t.primaryKey) keyWidth += t.column(k)->type == ColumnType::Varchar ? t.column(k)->size : 20;
        EXPECT_LE(keyWidth, h.column("DSCHAVE")->size) << t.name.toStdString();
        for (const ColumnDef& c : t.columns) {
            EXPECT_LE(c.name.size(), h.column("NMCAMPO")->size) << c.name.toStdString();
            // Texts as they are; numbers and ISO dates take at most 23 characters.
            EXPECT_LE(c.type == ColumnType::Varchar ? c.size : 23, h.column("DSVALORNOVO")->size) << c.name.toStdString();
        }
    }
    // Ties the column to the constant, so that changing one without the other fails here.
    EXPECT_EQ(h.column("DSVALORANTIGO")->size, kAuditValueWidth);
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaTest, ::testing::ValuesIn(testEngines()), EngineParamName());
