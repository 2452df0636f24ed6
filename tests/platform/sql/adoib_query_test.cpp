// TADOIBQuery on every engine of the run: which text runs, parameters, fields, errors.
#include "support/engines.h"
#include "sql_test_db.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/errors.h"
#include "platform/sql/adoib_query.h"
#include "platform/sql/dtm_db_geral.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Starts from the first row wherever the cursor was, and leaves it past the last one. The codes
// are read as text, which keeps "01" and "1" apart.
QStringList codes(TADOIBQuery& q)
{
    QStringList out;
    for (q.First(); !q.Eof(); q.Next()) out << q.FieldByName(QStringLiteral("CD"))->AsString();
    return out;
}

// -- parameter markers ---------------------------------------------------------

struct MarkerCase {
    const char* sql;
    const char* text;
    // One upper-case name for each question mark in the text, in the same order. A name used twice
    // is listed twice, because the values are bound by position.
    QStringList occurrences;
};

TEST(TranslateParameters, MarkersOutsideQuotesCommentsAndCasts)
{
    // In the second case :a, :A and :b give A, A, B. In the fourth the doubled quote does not end
    // the literal, so :X stays text and only :Y is a marker. A colon followed by a digit or by
    // nothing, and the double colon of a cast, are left as they are.
    const MarkerCase cases[] = {
        {"SELECT * FROM T WHERE CD = NVL(:P_CD, CD)", "SELECT * FROM T WHERE CD = NVL(?, CD)", {"P_CD"}},
        {"X(:a) P WHERE :A = :b", "X(?) P WHERE ? = ?", {"A", "A", "B"}},
        {"WHERE NM = ':P_NOT' AND CD = :P", "WHERE NM = ':P_NOT' AND CD = ?", {"P"}},
        {"WHERE NM = 'it''s :X' AND \"A:B\" = :Y", "WHERE NM = 'it''s :X' AND \"A:B\" = ?", {"Y"}},
        {"SELECT CD::text -- :C\nFROM T /* :D */ WHERE CD = :E", "SELECT CD::text -- :C\nFROM T /* :D */ WHERE CD = ?", {"E"}},
        {"SELECT 1 WHERE a = :1 OR b = :", "SELECT 1 WHERE a = :1 OR b = :", {}},
    };
    for (const MarkerCase& c : cases) {
        const TranslatedStatement t = translateParameters(QString::fromUtf8(c.sql));
        EXPECT_EQ(t.text, QString::fromUtf8(c.text)) << c.sql;
        EXPECT_EQ(t.occurrences, c.occurrences) << c.sql;
    }
}

// The parameter keeps what the caller gave it, and only the value handed to the database turns an
// empty text into null. A new parameter is null from the start.
TEST(TADOIBParam, EmptyTextIsBoundAsNull)
{
    TADOIBParam p(QStringLiteral("P"));
    EXPECT_TRUE(p.BoundValue().isNull());
    p.SetAsString(QString(""));
    EXPECT_FALSE(p.IsNull());  // the caller's value stays as given
    EXPECT_TRUE(p.BoundValue().isNull());
    // One blank is not empty: it is bound as given, without trimming, and the leading zero of 05
    // below is kept as well.
    p.SetAsString(QStringLiteral(" "));
    EXPECT_EQ(p.BoundValue().toString(), QStringLiteral(" "));
    p.SetAsString(QStringLiteral("05"));
    EXPECT_EQ(p.BoundValue().toString(), QStringLiteral("05"));
    p.Clear();
    EXPECT_TRUE(p.IsNull());
}

// The order within each list counts, since the first dialect is the one used when none is named:
// SQLite with no name gives Oracle. A name is refused if it is unknown or not in the engine's
// list, and its case does not matter.
TEST(SqlDialects, WhichEngineRunsWhich)
{
    EXPECT_EQ(dialectsFor(DbEngine::Firebird), QList<SqlDialect>{SqlDialect::IB});
    EXPECT_EQ(dialectsFor(DbEngine::Oracle), QList<SqlDialect>{SqlDialect::Oracle});
    EXPECT_EQ(dialectsFor(DbEngine::SqlServer), QList<SqlDialect>{SqlDialect::MSSQL});
    EXPECT_EQ(dialectsFor(DbEngine::SQLite), (QList<SqlDialect>{SqlDialect::Oracle, SqlDialect::IB}));
    EXPECT_EQ(dialectsFor(DbEngine::PostgreSQL), (QList<SqlDialect>{SqlDialect::Oracle, SqlDialect::MSSQL, SqlDialect::IB}));
    EXPECT_THROW(chooseDialect(DbEngine::SQLite, QStringLiteral("mssql")), EDatabaseError);
    EXPECT_THROW(chooseDialect(DbEngine::Firebird, QStringLiteral("oracle")), EDatabaseError);
    EXPECT_THROW(chooseDialect(DbEngine::PostgreSQL, QStringLiteral("db2")), EDatabaseError);
    EXPECT_EQ(chooseDialect(DbEngine::PostgreSQL, QStringLiteral("MSSQL")), SqlDialect::MSSQL);
    EXPECT_EQ(chooseDialect(DbEngine::SQLite, QString()), SqlDialect::Oracle);
}

// -- on a real engine ------------------------------------------------------------

class AdoIbQuery : public ::testing::TestWithParam<std::string> {
protected:
    // Each test gets a new SqlTestDb. The fixture outlives the queries, which are locals of the
    // tests, so the connection is still there when they are destroyed.
    void SetUp() override { t = std::make_unique<SqlTestDb>(GetParam()); }

    // A query whose texts tell which one ran, with one parameter in each.
    std::unique_ptr<TADOIBQuery> taggedQuery()
    {
        auto q = std::make_unique<TADOIBQuery>();
        q->setObjectName(QStringLiteral("qryTagged"));
        q->SetConnection(t->db());
        // The three texts differ only in the constant returned as TAG, which is how a test sees
        // the dialect that ran.
        q->SetSQL(SqlDialect::Oracle, {QStringLiteral("SELECT CD, CAST('oracle' AS VARCHAR(10)) AS TAG FROM T WHERE CD = :P_CD")});
        q->SetSQL(SqlDialect::MSSQL, {QStringLiteral("SELECT CD, CAST('mssql' AS VARCHAR(10)) AS TAG FROM T WHERE CD = :P_CD")});
        q->SetSQL(SqlDialect::IB, {QStringLiteral("SELECT CD, CAST('ib' AS VARCHAR(10)) AS TAG FROM T WHERE CD = :P_CD")});
        // Comes after the texts, because asking for a parameter that no text names raises an
        // error.
        q->ParamByName(QStringLiteral("P_CD")).SetAsString(QStringLiteral("01"));
        return q;
    }

    std::unique_ptr<SqlTestDb> t;
};

TEST_P(AdoIbQuery, RunsTheTextOfTheChosenDialect)
{
    auto q = taggedQuery();
    const DbEngine engine = t->engine();
    q->Open();
    // No dialect has been set yet, so the first in the engine's list is expected.
    EXPECT_EQ(q->FieldByName(QStringLiteral("TAG"))->AsString(), sqlDialectName(dialectsFor(engine).first()));
    for (SqlDialect d : {SqlDialect::Oracle, SqlDialect::MSSQL, SqlDialect::IB}) {
        q->SetDialect(d);
        if (!dialectRunsOn(d, engine)) {
            // The query may still be open from an earlier pass. A refused dialect must leave it
            // closed and not showing the old rows.
            EXPECT_THROW(q->Open(), EDatabaseError) << sqlDialectName(d).toStdString();
            EXPECT_FALSE(q->Active());
            continue;
        }
        q->Open();
        ASSERT_EQ(q->RecordCount(), 1);
        // The column was named TAG; asking for it in lower case shows that field names are found
        // whatever their case.
        EXPECT_EQ(q->FieldByName(QStringLiteral("tag"))->AsString(), sqlDialectName(d));
    }
}

TEST_P(AdoIbQuery, DefaultTextRunsWhereADialectHasNone)
{
    TADOIBQuery q;
    q.SetConnection(t->db());
    // The lines must be joined with something between them, or T and ORDER would run together. The
    // blank last line must do no harm.
    q.SetSQL({QStringLiteral("SELECT CD FROM T"), QStringLiteral("ORDER BY CD"), QStringLiteral(" ")});
    q.SetSQL(SqlDialect::Oracle, {QStringLiteral("SELECT CD FROM T WHERE CD = '02'")});
    for (SqlDialect d : dialectsFor(t->engine())) {
        q.SetDialect(d);
        q.Open();
        // Only Oracle has a text of its own, which returns 02. The other dialects fall back on the
        // default text and return the three codes in text order.
        EXPECT_EQ(codes(q), d == SqlDialect::Oracle ? QStringList{"02"} : (QStringList{"01", "02", "1"}))
            << sqlDialectName(d).toStdString();
    }
}

TEST_P(AdoIbQuery, ParametersNullEmptyAndCodesAsStored)
{
    TADOIBQuery q;
    // With a null parameter the first half holds, and leaving out 02 tells that branch from a
    // query with no filter. The cast gives the marker a type, which engines such as PostgreSQL may
    // not work out for a bare marker.
    q.SetConnection(t->db());
    // A text every engine runs; the same parameter twice.
    q.SetSQL({QStringLiteral("SELECT CD FROM T WHERE (CAST(:P_CD AS VARCHAR(5)) IS NULL AND CD <> '02') OR CD = :P_CD ORDER BY CD")});
    struct Case {
        std::optional<QString> value;
        QStringList expected;
    };
    // Codes are compared as text: 1 does not find 01, and 001 finds nothing. An empty text gives
    // the same rows as null.
    const Case cases[] = {
        {std::nullopt, {"01", "1"}},
        {QString(""), {"01", "1"}},
        {QStringLiteral("1"), {"1"}},
        {QStringLiteral("01"), {"01"}},
        {QStringLiteral("001"), {}},
    };
    for (const Case& c : cases) {
        // Closed before the parameter changes, so that the next Open runs the statement again with
        // the new value.
        q.Close();
        // The two branches spell the name in different case and must reach the same parameter.
        if (c.value)
            q.ParamByName(QStringLiteral("p_cd")).SetAsString(*c.value);
        else
            q.ParamByName(QStringLiteral("P_CD")).Clear();
        q.Open();
        EXPECT_EQ(codes(q), c.expected) << (c.value ? c.value->toStdString() : "null");
        EXPECT_EQ(q.IsEmpty(), c.expected.isEmpty());
    }
    EXPECT_THROW(q.ParamByName(QStringLiteral("P_OTHER")), EDatabaseError);
}

TEST_P(AdoIbQuery, FieldsAreReadOnlyWithTheirDefinitions)
{
    TADOIBQuery q;
    q.SetConnection(t->db());
    q.SetSQL({QStringLiteral("SELECT CD, NM FROM T ORDER BY CD")});
    // Everything set here is checked on the open query below. ReadOnly is not set on either
    // definition, yet both fields must come out read-only.
    TADOIBStringField cd;
    cd.FieldName = QStringLiteral("CD");
    cd.Size = 5;
    cd.DisplayWidth = 9;
    cd.DisplayLabel = QStringLiteral("Código");
    cd.EditMask = QStringLiteral("99;0;_");
    q.AddFieldDef(cd);
    TADOIBStringField nm;
    nm.FieldName = QStringLiteral("NM");
    // No DisplayWidth is given for this field, so its width is expected to follow the size, 20.
    nm.Size = 20;
    nm.Visible = false;
    q.AddFieldDef(nm);
    q.Open();
    ASSERT_EQ(q.FieldCount(), 2);
    TField* f = q.Field(0);
    EXPECT_EQ(f->FieldName(), QStringLiteral("CD"));  // the defined name, whatever case the engine reports
    EXPECT_EQ(f->Size(), 5);
    EXPECT_EQ(f->DisplayWidth(), 9);
    EXPECT_EQ(f->DisplayLabel(), QStringLiteral("Código"));
    EXPECT_EQ(f->EditMask(), QStringLiteral("99;0;_"));
    EXPECT_TRUE(f->Visible());
    EXPECT_TRUE(f->ReadOnly());
    // The field reads the current row, so the same pointer gives null after Locate finds 1 and
    // "dois" after it finds 02.
    TField* n = q.Field(1);
    EXPECT_EQ(n->FieldName(), QStringLiteral("NM"));
    EXPECT_EQ(n->DisplayWidth(), 20);
    EXPECT_FALSE(n->Visible());
    EXPECT_TRUE(n->ReadOnly());
    // Null stays null, next to values.
    ASSERT_TRUE(q.Locate(QStringLiteral("CD"), {QStringLiteral("1")}));
    EXPECT_TRUE(n->IsNull());
    ASSERT_TRUE(q.Locate(QStringLiteral("CD"), {QStringLiteral("02")}));
    EXPECT_EQ(n->AsString(), QStringLiteral("dois"));
}

TEST_P(AdoIbQuery, DatabaseErrorCarriesTheDatabaseTextAndLeavesTheQueryClosed)
{
    TADOIBQuery q;
    q.SetConnection(t->db());
    q.SetSQL({QStringLiteral("SELECT CD FROM T")});
    // A first Open that works makes sure that the closed state at the end comes from the failure,
    // and not from a query that was never open.
    q.Open();
    ASSERT_TRUE(q.Active());
    q.SetSQL({QStringLiteral("SELECT CD FROM NO_SUCH_TABLE WHERE CD = :P")});
    try {
        q.Open();
        FAIL() << "a missing table must raise";
    } catch (const EDatabaseError& e) {
        // Engines fold unquoted names differently; PostgreSQL, for one, reports the table in lower
        // case.
        EXPECT_TRUE(e.message().contains(QStringLiteral("NO_SUCH_TABLE"), Qt::CaseInsensitive)) << e.what();
    }
    EXPECT_FALSE(q.Active());
}

TEST_P(AdoIbQuery, ADataSourceFollowsItsRows)
{
    TADOIBQuery q;
    q.SetConnection(t->db());
    q.SetSQL({QStringLiteral("SELECT CD, NM FROM T ORDER BY CD")});
    // Declared after the query, so it is destroyed first, while its data set still exists.
    TDataSource dts;
    dts.SetDataSet(&q);
    // The spies are attached before Open to catch its signals. At least one signal is asked for,
    // because the exact number is not part of what is tested.
    QSignalSpy layout(&dts, &TDataSource::layoutChanged);
    QSignalSpy current(&dts, &TDataSource::currentChanged);
    q.Open();
    EXPECT_GE(layout.count(), 1);
    EXPECT_EQ(dts.State(), DataSetState::Browse);
    q.Next();
    EXPECT_GE(current.count(), 1);
    EXPECT_EQ(dts.DataSet()->FieldByName(QStringLiteral("CD"))->AsString(), QStringLiteral("02"));
    q.Close();
    EXPECT_EQ(dts.State(), DataSetState::Inactive);
}

// The host object keeps its state between passes and tests, so each pass that opens it must also
// close it. The last check relies on that.
TEST_P(AdoIbQuery, UsesTheHostsSharedConnectionAndItsDialect)
{
    const DbEngine engine = t->engine();
    for (SqlDialect d : {SqlDialect::Oracle, SqlDialect::MSSQL, SqlDialect::IB}) {
        DbSettings settings = DbSettings::parse(t->url());
        settings.dialect = sqlDialectName(d);
        if (!dialectRunsOn(d, engine)) {
            // The dialect is checked against the engine when the host opens, and a refusal leaves
            // the host disconnected for the next pass.
            EXPECT_THROW(dtmDBGeral().Open(settings), EDatabaseError);
            EXPECT_FALSE(dtmDBGeral().Connected());
            continue;
        }
        dtmDBGeral().Open(settings);
        auto q = taggedQuery();
        // taggedQuery() has set the test's own connection; this switches to the host's. The TAG
        // then shows that the host's dialect is used, as none was set on the query.
        q->UseSharedConnection();
        q->Open();
        EXPECT_EQ(q->FieldByName(QStringLiteral("TAG"))->AsString(), sqlDialectName(d));
        q->Close();
        dtmDBGeral().Close();
    }
    TADOIBQuery q;
    q.SetSQL({QStringLiteral("SELECT CD FROM T")});
    EXPECT_THROW(q.Open(), EDatabaseError);  // the host is not connected
}

INSTANTIATE_TEST_SUITE_P(Engines, AdoIbQuery, ::testing::ValuesIn(testEngines()), EngineParamName());

}  // namespace
