// The statements of the look-ups, line by line, leading, inner and trailing blanks and
// the blank lines at the end included.
#include "Cli_fis01500/lookups/lookup_queries.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The expected statement of one query in one dialect, with one list element per line. The lines
// hold no line breaks of their own.
struct TextCase {
    const char* query;
    SqlDialect dialect;
    QStringList lines;
};

// Five queries in three dialects, fifteen cases. Blanks are part of the expected value and differ
// between dialects, so they must not be tidied: the IB text of qryTpOperac has nine lines, the
// last four being three empty ones and one with a single blank. In each dialect a null parameter
// is replaced by the column itself, which makes the condition true for every stored code. Oracle
// does this with NVL, MSSQL with ISNULL, and IB with NVLSTR over the PARAM(...) source in its FROM
// clause.
const QList<TextCase>& textCases()
{
    static const QList<TextCase> cases{
        {"qryGrupo", SqlDialect::Oracle,
         {"SELECT CDGRUPPROD, NMGRUPPROD", "FROM GRUPPROD", "WHERE CDGRUPPROD = NVL(:P_CDGRUPO, CDGRUPPROD)", "ORDER BY CDGRUPPROD"}},
        {"qryGrupo", SqlDialect::MSSQL,
         {"SELECT CDGRUPPROD, NMGRUPPROD", "FROM GRUPPROD", "WHERE CDGRUPPROD = ISNULL(:P_CDGRUPO, CDGRUPPROD)", "ORDER BY CDGRUPPROD",
          " "}},
        {"qryGrupo", SqlDialect::IB,
         {"SELECT CDGRUPPROD, NMGRUPPROD", "FROM GRUPPROD, PARAM(:P_CDGRUPO) P_CDGRUPO ",
          "WHERE CDGRUPPROD = NVLSTR(P_CDGRUPO.PARAM, CDGRUPPROD)", "ORDER BY CDGRUPPROD", " "}},

        {"qryTipoCtPagar", SqlDialect::Oracle,
         {"SELECT CDTPCTPAGAR, DSTPCTPAGAR", "FROM TIPOCTPAGAR", "WHERE CDTPCTPAGAR = NVL(:P_CDTPCTPAGAR, CDTPCTPAGAR)",
          "ORDER BY CDTPCTPAGAR"}},
        {"qryTipoCtPagar", SqlDialect::MSSQL,
         {"SELECT CDTPCTPAGAR, DSTPCTPAGAR", "FROM TIPOCTPAGAR", "WHERE CDTPCTPAGAR = ISNULL(:P_CDTPCTPAGAR, CDTPCTPAGAR)",
          "ORDER BY CDTPCTPAGAR"}},
        {"qryTipoCtPagar", SqlDialect::IB,
         {"SELECT CDTPCTPAGAR, DSTPCTPAGAR", "FROM TIPOCTPAGAR, PARAM(:P_CDTPCTPAGAR) P_CDTPCTPAGAR",
          "WHERE CDTPCTPAGAR = NVLSTR(P_CDTPCTPAGAR.PARAM, CDTPCTPAGAR)", "ORDER BY CDTPCTPAGAR"}},

        {"qryTpOperac", SqlDialect::Oracle,
         {"SELECT CDTIPOOPER, NMTIPOOPER,IDENTRSAIDOP", "  FROM TIPOOPERAC", " WHERE CDTIPOOPER = NVL(:P_CDTPOPER, CDTIPOOPER)",
          "   AND IDENTRSAIDOP = 'E'", " ORDER BY CDTIPOOPER", " "}},
        {"qryTpOperac", SqlDialect::MSSQL,
         {"SELECT CDTIPOOPER, NMTIPOOPER,IDENTRSAIDOP", "  FROM TIPOOPERAC", " WHERE CDTIPOOPER = ISNULL(:P_CDTPOPER, CDTIPOOPER)",
          "   AND IDENTRSAIDOP = 'E'", " ORDER BY CDTIPOOPER", " "}},
        {"qryTpOperac", SqlDialect::IB,
         {"SELECT CDTIPOOPER, NMTIPOOPER,IDENTRSAIDOP", "FROM TIPOOPERAC, PARAM(:P_CDTPOPER) P_CDTPOPER",
          "WHERE CDTIPOOPER = NVLSTR(P_CDTPOPER.PARAM, CDTIPOOPER)", "  AND IDENTRSAIDOP = 'E'", "ORDER BY CDTIPOOPER", "", "", "",
          " "}},

        {"qryTpOperAnt", SqlDialect::Oracle,
         {"SELECT CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP", "  FROM TIPOOPERAC", " WHERE CDTIPOOPER   = NVL(:P_CDTIPOOPER, CDTIPOOPER)",
          "   AND IDENTRSAIDOP = 'E'", " ORDER BY CDTIPOOPER", " "}},
        {"qryTpOperAnt", SqlDialect::MSSQL,
         {"SELECT CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP", "  FROM TIPOOPERAC",
          " WHERE CDTIPOOPER   = ISNULL(:P_CDTIPOOPER, CDTIPOOPER)", "   AND IDENTRSAIDOP = 'E'", " ORDER BY CDTIPOOPER"}},
        {"qryTpOperAnt", SqlDialect::IB,
         {"SELECT CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP", "  FROM TIPOOPERAC, PARAM(:P_CDTIPOOPER) P_CDTIPOOPER",
          " WHERE CDTIPOOPER   = NVLSTR(P_CDTIPOOPER.PARAM, CDTIPOOPER)", "   AND IDENTRSAIDOP = 'E'", " ORDER BY CDTIPOOPER", " ",
          " "}},

        {"qryContCtbl", SqlDialect::Oracle,
         {"SELECT CDCONTCTBL, CDNVCONTCTBL, NMCONTCTBL", "  FROM CONTCTBL", " WHERE CDCONTCTBL = NVL(:P_CDCONTCTBL, CDCONTCTBL)",
          " ORDER BY 1"}},
        {"qryContCtbl", SqlDialect::MSSQL,
         {"SELECT CDCONTCTBL, CDNVCONTCTBL, NMCONTCTBL", "  FROM CONTCTBL",
          " WHERE CDCONTCTBL = ISNULL(:P_CDCONTCTBL, CDCONTCTBL)", " ORDER BY 1", " "}},
        {"qryContCtbl", SqlDialect::IB,
         {"SELECT CDCONTCTBL, CDNVCONTCTBL, NMCONTCTBL", "  FROM CONTCTBL, PARAM(:P_CDCONTCTBL) P_CDCONTCTBL",
          " WHERE CDCONTCTBL = NVLSTR(P_CDCONTCTBL.PARAM, CDCONTCTBL)", " ORDER BY 1", " ", " "}},
    };
    return cases;
}

TEST(LookupTexts, EveryDialectTextIsExactlyAsWritten)
{
    for (const TextCase& c : textCases()) {
        std::unique_ptr<TADOIBQuery> q(createLookupQuery(QString::fromLatin1(c.query), nullptr));
        // Stops at a name the factory does not know, before the pointer is used.
        ASSERT_TRUE(q) << c.query;
        // Compares whole lists, so a missing or additional blank line at the end fails as much as
        // a changed word.
        EXPECT_EQ(q->SQLFor(c.dialect), c.lines) << c.query << " " << sqlDialectName(c.dialect).toStdString();
    }
}

// SQL() is the text that belongs to no dialect. For qryTipoCtPagar it must equal the IB text, and
// for the other look-ups it must stay empty, so those depend on the text of their dialect.
TEST(LookupTexts, OnlyThePayableTypesHaveADefaultTextTheirInterBaseOne)
{
    for (const QString& name : lookupQueryNames()) {
        std::unique_ptr<TADOIBQuery> q(createLookupQuery(name, nullptr));
        if (name == QLatin1String("qryTipoCtPagar"))
            EXPECT_EQ(q->SQL(), q->SQL_IB());
        else
            EXPECT_TRUE(q->SQL().isEmpty()) << name.toStdString();
    }
}

TEST(LookupTexts, EachQueryHasTheOneParameterOfItsTexts)
{
    // The names as the callers pass them to ParamByName. They are not uniform: the two operation
    // type queries use P_CDTPOPER and P_CDTIPOOPER, and a mix-up would address a parameter the
    // query does not have.
    const QList<QPair<QString, QString>> params{
        {"qryGrupo", "P_CDGRUPO"}, {"qryTipoCtPagar", "P_CDTPCTPAGAR"}, {"qryTpOperac", "P_CDTPOPER"},
        {"qryTpOperAnt", "P_CDTIPOOPER"}, {"qryContCtbl", "P_CDCONTCTBL"},
    };
    // The loop walks the pairs above, so a look-up missing from them would go unnoticed without
    // this count.
    ASSERT_EQ(lookupQueryNames().size(), params.size());
    for (const auto& [query, param] : params) {
        std::unique_ptr<TADOIBQuery> q(createLookupQuery(query, nullptr));
        // Must hold before Param(0) is read. It also shows that the texts of all dialects share a
        // single parameter.
        ASSERT_EQ(q->ParamCount(), 1) << query.toStdString();
        EXPECT_EQ(q->Param(0).Name(), param);
        // A new query starts with a null parameter, so opening it without setting anything lists
        // all its rows.
        EXPECT_TRUE(q->Param(0).IsNull());
    }
    // An unknown name gives a null pointer, so callers have to check the result before using it.
    EXPECT_EQ(createLookupQuery(QStringLiteral("qryOutra"), nullptr), nullptr);
}

}  // namespace
