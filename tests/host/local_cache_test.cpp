/*
 * Checks the in-memory copies of database tables that LocalCache takes on request. The cache reads
 * through the global dtmDBGeral connection, so the fixture opens that on a fresh database with two
 * small tables and closes it after each test. Rows are changed behind the cache's back to show
 * that a copy stays as it was until the next refresh, and that a refresh with one bad name changes
 * nothing. The fixture's tests run once for each engine that testEngines() lists.
 */
#include "host/local_cache.h"

#include "support/engines.h"

#include "platform/lib/errors.h"
#include "platform/sql/dtm_db_geral.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// The parameter is the engine handed to freshDatabaseUrl.
class LocalCacheTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        dtmDBGeral().Open(DbSettings::parse(freshDatabaseUrl(GetParam())));
        exec("CREATE TABLE PARAMFISCAL (CDEMPRESA INTEGER NOT NULL, DSDIRMAGN VARCHAR(40))");
        exec("CREATE TABLE PARAMGERAL (CDPICTCFIS VARCHAR(20))");
        exec("INSERT INTO PARAMFISCAL (CDEMPRESA, DSDIRMAGN) VALUES (1, '/dados/magneticos')");
        exec("INSERT INTO PARAMGERAL (CDPICTCFIS) VALUES ('99.99')");
    }
    void TearDown() override { dtmDBGeral().Close(); }

    // Returns void because ASSERT_TRUE needs that. A failure is recorded and ends this helper, but
    // the calling test carries on.
    static void exec(const char* sql)
    {
        QSqlQuery q(dtmDBGeral().Database());
        ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << sql;
    }
    static int count(const char* table)
    {
        QSqlQuery q(dtmDBGeral().Database());
        // Gives -1 on failure, which no real row count can equal. The table name is pasted into
        // the SQL, so pass fixed names only.
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromUtf8(table))) || !q.next()) return -1;
        return q.value(0).toInt();
    }

    LocalCache cache;
};

TEST_P(LocalCacheTest, RefreshReadsTheTablesAndReadsThemAgainLater)
{
    cache.refresh({"PARAMFISCAL"});
    // Asked for in lower case though refreshed in upper case: lookups ignore case.
    const LocalCache::Table* t = cache.table("paramfiscal");
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(cache.contains("PARAMGERAL"));
    ASSERT_EQ(t->rows.size(), 1);
    ASSERT_EQ(t->columns.size(), 2);
    // Upper-cased before comparing, since engines differ in the case they report for unquoted
    // column names.
    EXPECT_EQ(t->columns.at(1).toUpper(), "DSDIRMAGN");
    EXPECT_EQ(t->rows.at(0).at(1).toString(), "/dados/magneticos");
    const QDateTime first = t->refreshedAt;

    exec("UPDATE PARAMFISCAL SET DSDIRMAGN = '/outro'");
    exec("INSERT INTO PARAMFISCAL (CDEMPRESA, DSDIRMAGN) VALUES (2, NULL)");
    // Until asked again the cache holds the copy it read.
    EXPECT_EQ(cache.table("PARAMFISCAL")->rows.at(0).at(1).toString(), "/dados/magneticos");

    cache.refresh({"ParamFiscal", "PARAMGERAL"});
    // Fetched again instead of reusing the earlier pointer, so the test does not rely on it
    // surviving a refresh.
    t = cache.table("PARAMFISCAL");
    ASSERT_EQ(t->rows.size(), 2);
    EXPECT_EQ(t->rows.at(0).at(1).toString(), "/outro");
    EXPECT_TRUE(t->rows.at(1).at(1).isNull());
    // Not strictly greater, because two quick refreshes can get the same clock reading.
    EXPECT_GE(t->refreshedAt, first);
    ASSERT_NE(cache.table("PARAMGERAL"), nullptr);
    EXPECT_EQ(cache.table("PARAMGERAL")->rows.at(0).at(0).toString(), "99.99");
    EXPECT_EQ(cache.tableNames().size(), 2);
}

TEST_P(LocalCacheTest, UnknownOrForgedNamesRefuseTheWholeRefresh)
{
    cache.refresh({"PARAMGERAL"});
    // Makes the database differ from the copy, so that a partial refresh would show up as 9.9
    // instead of 99.99.
    exec("UPDATE PARAMGERAL SET CDPICTCFIS = '9.9'");
    // The valid PARAMGERAL comes first in the list, so it would be read again if names were
    // checked one at a time while reading.
    for (const char* name : {"NAOEXISTE", "PARAMFISCAL; DROP TABLE PARAMGERAL", "PARAMFISCAL WHERE 1=0", "\"PARAMFISCAL\"", ""}) {
        EXPECT_THROW(cache.refresh({"PARAMGERAL", QString::fromUtf8(name)}), EDatabaseError) << name;
    }
    // Nothing was read, nothing was run.
    EXPECT_EQ(cache.table("PARAMGERAL")->rows.at(0).at(0).toString(), "99.99");
    EXPECT_FALSE(cache.contains("PARAMFISCAL"));
    EXPECT_EQ(count("PARAMGERAL"), 1);
    EXPECT_EQ(count("PARAMFISCAL"), 1);
}

TEST(LocalCache, RefreshWithoutDatabaseFails)
{
    // The connection is global, so it is closed first in case something before this test left it
    // open.
    dtmDBGeral().Close();
    LocalCache cache;
    EXPECT_THROW(cache.refresh({"PARAMFISCAL"}), EDatabaseError);
}

INSTANTIATE_TEST_SUITE_P(Engines, LocalCacheTest, ::testing::ValuesIn(testEngines()), EngineParamName());

}  // namespace
