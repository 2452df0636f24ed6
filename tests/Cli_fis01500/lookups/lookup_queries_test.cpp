// The five look-up queries, in every dialect each engine of the run can run: the same
// parameter gives the same rows everywhere.
#include "support/engines.h"
#include "lookup_fixture.h"

#include "Cli_fis01500/lookups/lookup_queries.h"
#include "platform/data/client_data_set.h"
#include "platform/sql/sql_dialect.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// One test run: the engine whose database the fixture opens and the SQL dialect the queries are
// told to use on it. An engine that can run several dialects appears once for each of them.
struct EngineDialect {
    std::string engine;
    SqlDialect dialect;
};

// Every name other than the two tested here counts as SQLite, so an engine added to testEngines()
// needs its own line, or it would run with the SQLite list of dialects.
DbEngine engineFromName(const std::string& name)
{
    if (name == "postgresql") return DbEngine::PostgreSQL;
    if (name == "firebird") return DbEngine::Firebird;
    return DbEngine::SQLite;
}

std::vector<EngineDialect> engineDialects()
{
    std::vector<EngineDialect> out;
    for (const std::string& engine : testEngines())
        for (SqlDialect d : dialectsFor(engineFromName(engine))) out.push_back({engine, d});
    return out;
}

// Readable in test listings: "postgresql_oracle".
void PrintTo(const EngineDialect& p, std::ostream* os) { *os << p.engine << "_" << sqlDialectName(p.dialect).toStdString(); }

// GoogleTest needs a unique name for each parameter, made of letters, digits and underscores. The
// engine alone would repeat, so the dialect is part of the name.
struct EngineDialectName {
    std::string operator()(const ::testing::TestParamInfo<EngineDialect>& info) const
    {
        return info.param.engine + "_" + sqlDialectName(info.param.dialect).toStdString();
    }
};

// The expected rows of a look-up: the table's rows (entry types only for operation
// types) whose code equals the parameter, or all when it is null, in code order.
QStringList expectedRows(const QList<QStringList>& table, const std::optional<QString>& code, bool entryTypesOnly)
{
    QList<QStringList> rows;
    for (const QStringList& r : table) {
        // Column 2 is IDENTRSAIDOP. The flag is tested first because the groups and payable types
        // have only two columns, where r.at(2) would be out of range.
        if (entryTypesOnly && r.at(2) != QLatin1String("E")) continue;
        // Codes compare as exact text, so "5" does not match a stored "05". Null and the empty
        // text both skip this filter and keep every row.
        if (code && !code->isEmpty() && r.at(0) != *code) continue;
        rows << r;
    }
    // Sorts the copy as text, so "1" comes before "10" and "005" before "05". The order in which
    // the fixture lists its rows therefore does not matter.
    std::sort(rows.begin(), rows.end(), [](const QStringList& a, const QStringList& b) { return a.at(0) < b.at(0); });
    QStringList out;
    // Uses the same "a|b|c" form as LookupQueries::run, so that both lists compare directly.
    for (const QStringList& r : rows) out << r.join(QLatin1Char('|'));
    return out;
}

// Ties a look-up to its parameter (without the colon), to the fixture table it reads and to
// whether it keeps entry types only. Both operation type queries read the same table but name
// their parameters differently.
struct QueryCase {
    QString query;
    QString param;
    const QList<QStringList>& (*table)();
    bool entryTypesOnly;
};

const QList<QueryCase>& queryCases()
{
    static const QList<QueryCase> cases{
        {"qryGrupo", "P_CDGRUPO", &LookupFixtureDb::groups, false},
        {"qryTipoCtPagar", "P_CDTPCTPAGAR", &LookupFixtureDb::payableTypes, false},
        {"qryTpOperac", "P_CDTPOPER", &LookupFixtureDb::operationTypes, true},
        {"qryTpOperAnt", "P_CDTIPOOPER", &LookupFixtureDb::operationTypes, true},
        {"qryContCtbl", "P_CDCONTCTBL", &LookupFixtureDb::ledgerAccounts, false},
    };
    return cases;
}

// Parameter values tried on every query: besides null and the empty text, every code of
// its table as stored, and codes that exist only in another form.
QList<std::optional<QString>> parameterValues(const QueryCase& c)
{
    // nullopt clears the parameter, while QString("") sets it to an empty text. They are separate
    // cases that must give the same rows.
    QList<std::optional<QString>> values{std::nullopt, QString("")};
    // Exit types are among the stored codes too; for the operation type queries the expected
    // result of such a code is no row.
    for (const QStringList& r : c.table()) values << r.at(0);
    // The expected rows are worked out from the table, so a value in this list that is a stored
    // code of one table is still judged correctly there.
    for (const char* missing : {"0", "005", "50", "000003", "011", "99"}) values << QString::fromLatin1(missing);
    return values;
}

class LookupQueries : public ::testing::TestWithParam<EngineDialect> {
protected:
    void SetUp() override { fixture = std::make_unique<LookupFixtureDb>(GetParam().engine); }

    // Created without a parent, so the returned pointer is the sole owner. The connection and the
    // dialect are set here, which leaves only the parameter to the caller.
    std::unique_ptr<TADOIBQuery> query(const QString& name)
    {
        std::unique_ptr<TADOIBQuery> q(createLookupQuery(name, nullptr));
        q->SetConnection(fixture->db());
        q->SetDialect(GetParam().dialect);
        return q;
    }

    // Close, set or clear the parameter, open: the pattern of every caller.
    static QStringList run(TADOIBQuery& q, const QString& param, const std::optional<QString>& value)
    {
        q.Close();
        // One query object runs through many values, so null has to be cleared explicitly;
        // otherwise the value of the previous run would remain.
        if (value)
            q.ParamByName(param).SetAsString(*value);
        else
            q.ParamByName(param).Clear();
        q.Open();
        QStringList rows;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList values;
            // Fields are read in the order of the SELECT, which is the column order of the fixture
            // rows.
            for (int i = 0; i < q.FieldCount(); ++i) values << q.Field(i)->AsString();
            rows << values.join(QLatin1Char('|'));
        }
        // Checked after the walk has reached the end: IsEmpty must speak of the result and not of
        // the position.
        EXPECT_EQ(q.IsEmpty(), rows.isEmpty());
        return rows;
    }

    // Created anew for each test. It outlives the queries, which are local to the test bodies.
    std::unique_ptr<LookupFixtureDb> fixture;
};

TEST_P(LookupQueries, NullAndEmptyTextListEveryRowInCodeOrder)
{
    for (const QueryCase& c : queryCases()) {
        auto q = query(c.query);
        const QStringList all = expectedRows(c.table(), std::nullopt, c.entryTypesOnly);
        // Two empty lists would compare equal, so the fixture must supply at least one expected
        // row for the checks below to mean anything.
        ASSERT_FALSE(all.isEmpty());
        EXPECT_EQ(run(*q, c.param, std::nullopt), all) << c.query.toStdString() << " null";
        EXPECT_EQ(run(*q, c.param, QString("")), all) << c.query.toStdString() << " empty text";
    }
}

// Guards against loose matching: parameter "1" must return the row of "1" alone, not that of "10",
// and a code stored in another form must return nothing.
TEST_P(LookupQueries, ACodeFindsExactlyItsStoredRow)
{
    for (const QueryCase& c : queryCases()) {
        auto q = query(c.query);
        for (const std::optional<QString>& value : parameterValues(c)) {
            const QStringList rows = run(*q, c.param, value);
            EXPECT_EQ(rows, expectedRows(c.table(), value, c.entryTypesOnly))
                << c.query.toStdString() << " " << (value ? ("\"" + value->toStdString() + "\"") : "null");
        }
    }
}

TEST_P(LookupQueries, OperationTypeQueriesNeverReturnAnExitType)
{
    for (const QString& name : {QStringLiteral("qryTpOperac"), QStringLiteral("qryTpOperAnt")}) {
        auto q = query(name);
        // The two queries name their parameter differently, so the name is taken from the query
        // itself.
        const QString param = q->Param(0).Name();
        for (const QStringList& r : LookupFixtureDb::operationTypes()) {
            const QStringList rows = run(*q, param, r.at(0));
            if (r.at(2) == QLatin1String("S"))
                EXPECT_TRUE(rows.isEmpty()) << name.toStdString() << " found exit type " << r.at(0).toStdString();
            else
                EXPECT_EQ(rows, QStringList{r.join(QLatin1Char('|'))}) << name.toStdString();
        }
        // IDENTRSAIDOP is the last column, so each joined row of an entry type ends in "|E".
        for (const QString& row : run(*q, param, std::nullopt)) EXPECT_TRUE(row.endsWith(QLatin1String("|E"))) << row.toStdString();
    }
}

// What one field must look like once the query is open. A null label means the title is not
// checked, as for the hidden fields. Size and display width can differ: NMCONTCTBL holds 200
// characters but shows 40.
struct FieldExpectation {
    const char* name;
    int size;
    int displayWidth;
    const char* label;
    bool visible;
};

TEST_P(LookupQueries, FieldsCarryTheirWidthsTitlesAndVisibility)
{
    struct QueryFields {
        QString query;
        QString dataSource;
        QList<FieldExpectation> fields;
    };
    // Fields are matched by position below, so each list must follow the column order of its
    // SELECT.
    const QList<QueryFields> expected{
        {"qryGrupo", "dtsGrupo", {{"CDGRUPPROD", 10, 15, "Código", true}, {"NMGRUPPROD", 40, 40, "Nome", true}}},
        {"qryTipoCtPagar", "dtsTipoCtPagar", {{"CDTPCTPAGAR", 6, 8, "Código", true}, {"DSTPCTPAGAR", 40, 40, "Descrição", true}}},
        {"qryTpOperac", "dtsTpOperac",
         {{"CDTIPOOPER", 2, 2, "Código", true}, {"NMTIPOOPER", 40, 40, "Nome", true}, {"IDENTRSAIDOP", 1, 1, nullptr, false}}},
        {"qryTpOperAnt", "dtsTpOperAnt",
         {{"CDTIPOOPER", 2, 2, "Código", true}, {"NMTIPOOPER", 40, 40, "Nome", true}, {"IDENTRSAIDOP", 1, 1, nullptr, false}}},
        {"qryContCtbl", "dtsContaCtbl",
         {{"CDCONTCTBL", 20, 20, "Conta Contábil", true}, {"CDNVCONTCTBL", 1, 1, nullptr, false}, {"NMCONTCTBL", 200, 40, "Nome", true}}},
    };
    // A look-up added to lookupQueryNames() fails here until its fields are listed above.
    ASSERT_EQ(lookupQueryNames().size(), expected.size());
    for (const QueryFields& e : expected) {
        // Owns the query and the data source of this round; both go with it before the next query
        // is made and before the fixture closes its database.
        QObject owner;
        TADOIBQuery* q = createLookupQuery(e.query, &owner);
        ASSERT_NE(q, nullptr) << e.query.toStdString();
        EXPECT_EQ(q->objectName(), e.query);
        EXPECT_EQ(q->parent(), &owner);
        EXPECT_FALSE(q->Active());
        TDataSource* dts = createLookupDataSource(q, &owner);
        EXPECT_EQ(dts->objectName(), e.dataSource);
        EXPECT_EQ(dts->DataSet(), q);
        EXPECT_FALSE(dts->AutoEdit());

        q->SetConnection(fixture->db());
        q->SetDialect(GetParam().dialect);
        // The parameter was not set and is still null, so all rows of the look-up are listed.
        q->Open();
        ASSERT_EQ(q->FieldCount(), e.fields.size()) << e.query.toStdString();
        for (int i = 0; i < e.fields.size(); ++i) {
            const FieldExpectation& fe = e.fields.at(i);
            TField* f = q->Field(i);
            EXPECT_EQ(f->FieldName(), QLatin1String(fe.name));
            EXPECT_EQ(f->Size(), fe.size) << fe.name;
            EXPECT_EQ(f->DisplayWidth(), fe.displayWidth) << fe.name;
            if (fe.label) {
                // The titles hold accented letters and are decoded as UTF-8; the field names are
                // plain Latin-1.
                EXPECT_EQ(f->DisplayLabel(), QString::fromUtf8(fe.label)) << fe.name;
            }
            EXPECT_EQ(f->Visible(), fe.visible) << fe.name;
            EXPECT_TRUE(f->ReadOnly()) << fe.name;
        }
        // The data source shows the current row of the query.
        q->Last();
        EXPECT_EQ(dts->DataSet()->Field(0)->AsString(), q->Field(0)->AsString());
        // A look-up is for reading: the request to edit through its data source must be refused.
        EXPECT_FALSE(dts->Edit());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, LookupQueries, ::testing::ValuesIn(engineDialects()), EngineDialectName());

}  // namespace
