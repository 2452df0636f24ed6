// The values a new fiscal row starts with, and their fate on cancel.
#include "general_page_support.h"

#include "platform/ui/db_edit.h"

#include <QTest>

namespace {

// Every field of a new fiscal row, as the first edit of an empty record set writes it.
const QList<QPair<const char*, const char*>> kDefaults = {
    {"CDPARFISCAL", "1"},      {"IDCONSINSESTA", "N"},    {"IDGERDECMPBLOQ", "N"},  {"IDUTDIRVIRTUAL", "N"},
    {"IDGERCONPAGGUIA", "N"},  {"IDNFFORAPERAPU", "N"},   {"IDBLOQNFPENDE", "N"},   {"IDBLOQNFSEMINCID", "N"},
    {"IDGERAMRNUMREDZ", "N"},  {"IDREPPARAMPML", "N"},    {"IDGERAJUSAUTSPED", "N"}, {"IDGERAJAUTSPEDDB", "N"},
    {"IDDEVOLNCUMUSPED", "A"}, {"CDAJUSTE", "05"},        {"CDAJUSTEDEB", "05"},    {"IDTPCREDANTCONT", "A"},
    {"IDUTCREDDIFER", "N"},    {"IDREDUZBCICMS", "N"},    {"IDGERANFESTDD", "N"},
};

// Looks up each field by name in the defaults and requires null for all others, so a default that
// is missing, altered or added fails here.
TEST_F(GeneralPageTest, FirstEditOfAnEmptyFiscalRecordInsertsTheDefaultRowAndCancelDiscardsIt)
{
    // Both tables are emptied before the page opens, because both record sets are edited below and
    // each has to start without a row.
    openPage({"DELETE FROM PARAMFISCAL", "DELETE FROM PARAMGERAL"});
    TClientDataSet* cds = frm->cdsParamFiscal;
    ASSERT_TRUE(cds->Active());
    ASSERT_TRUE(cds->IsEmpty());
    ASSERT_EQ(cds->FieldCount(), 34);

    // An empty set has no row to change, so Edit starts an insert, and that is what brings the
    // defaults in.
    cds->Edit();
    ASSERT_EQ(cds->State(), DataSetState::Insert);
    int nulls = 0;
    for (int i = 0; i < cds->FieldCount(); ++i) {
        TField* f = cds->Field(i);
        auto it = std::find_if(kDefaults.begin(), kDefaults.end(),
                               [f](const auto& d) { return f->FieldName() == QLatin1String(d.first); });
        if (it == kDefaults.end()) {
            EXPECT_TRUE(f->IsNull()) << f->FieldName().toStdString();
            ++nulls;
        } else {
            EXPECT_EQ(f->Value().toString(), QString::fromLatin1(it->second)) << f->FieldName().toStdString();
        }
    }
    // 34 fields less the 19 listed in kDefaults. A listed name that matched no field would raise
    // the count to 16.
    EXPECT_EQ(nulls, 15);
    cds->Cancel();
    EXPECT_TRUE(cds->IsEmpty());
    EXPECT_EQ(cds->State(), DataSetState::Browse);

    // The general row has no defaults.
    frm->cdsParamGeral->Edit();
    EXPECT_TRUE(frm->cdsParamGeral->FieldByName("CDPICTCFIS")->IsNull());
    frm->cdsParamGeral->Cancel();
}

TEST_F(GeneralPageTest, TypingIntoTheEmptyRecordCreatesTheRowWithItsDefaults)
{
    openPage({"DELETE FROM PARAMFISCAL"});
    // With no row the edit is empty, so retype has nothing to erase and typing alone must take the
    // set from browsing to inserting.
    retype(frm->dbeDiretorio, "/dados");
    TClientDataSet* cds = frm->cdsParamFiscal;
    ASSERT_EQ(cds->State(), DataSetState::Insert);
    EXPECT_EQ(fiscal("CDPARFISCAL"), "1");
    EXPECT_EQ(fiscal("CDAJUSTEDEB"), "05");
    EXPECT_EQ(fiscal("DSDIRARQMAG"), "/dados");
    // Not among the defaults, so it stays null after typing elsewhere; read as a value because
    // text may not tell null from empty.
    EXPECT_TRUE(fiscalValue("CDTPCTPAGAR").isNull());
    cds->Cancel();
    EXPECT_TRUE(cds->IsEmpty());
    EXPECT_TRUE(frm->dbeDiretorio->text().isEmpty());
}

}  // namespace
