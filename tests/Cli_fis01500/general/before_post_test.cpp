// What storing the fiscal row checks and normalises first.
#include "general_page_support.h"

#include "platform/lib/errors.h"
#include "platform/ui/colors.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_date_edit.h"
#include "platform/ui/db_edit.h"

#include <QApplication>
#include <QComboBox>

namespace {

// Stores the fiscal row directly through Post, without the confirm button, and looks at what the
// checks before the send do to it. Codes are fitted to their width and looked up, flags become "S"
// or "N", blank codes become one blank, and required adjustment codes are demanded. A failed check
// raises EAbort before the server is called and leaves the record in edit, so a test can correct a
// field and post again.
TEST_F(GeneralPageTest, StoringFitsAndDescribesThePayableType)
{
    openPage();
    // Typing alone puts the record in edit. Post then fits "3" to the six digits "000003" and
    // stores the description found for it.
    retype(frm->dbeCdTpCtPagar, "3");
    ASSERT_TRUE(frm->cdsParamFiscal->IsEditing());
    frm->cdsParamFiscal->Post();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(frm->cdsParamFiscal->State(), DataSetState::Browse);
    EXPECT_EQ(value("SELECT CDTPCTPAGAR FROM PARAMFISCAL").toString(), "000003");
    EXPECT_EQ(value("SELECT DSTPCTPAGAR FROM PARAMFISCAL").toString(), "Tributos Federais");
}

TEST_F(GeneralPageTest, UnregisteredPayableTypeIsNotStored)
{
    openPage();
    // The record is stored while the focus is elsewhere (leaving the edit would check it).
    focus(frm->dbeDiretorio);
    frm->cdsParamFiscal->Edit();
    frm->cdsParamFiscal->FieldByName("CDTPCTPAGAR")->SetAsString("77");
    ASSERT_EQ(frm->dbeCdTpCtPagar->text(), "77");
    // The count before the Post shows afterwards that the refusal came from the screen's own check
    // and not from the server.
    const int sends = calls("SetParamFiscal");
    EXPECT_THROW(frm->cdsParamFiscal->Post(), EAbort);
    EXPECT_EQ(lastError(), "Tipo de conta a pagar não cadastrado.");
    EXPECT_EQ(QApplication::focusWidget(), frm->dbeCdTpCtPagar);
    EXPECT_EQ(frm->cdsParamFiscal->State(), DataSetState::Edit);
    // Fitting runs before the look-up, so the refused "77" stays in the record as "000077" while
    // the database keeps "000012".
    EXPECT_EQ(fiscal("CDTPCTPAGAR"), "000077");
    EXPECT_EQ(calls("SetParamFiscal"), sends);
    EXPECT_EQ(value("SELECT CDTPCTPAGAR FROM PARAMFISCAL").toString(), "000012");
}

TEST_F(GeneralPageTest, NineGeneralFlagsAreStoredAsTheirBoxesShowThem)
{
    openPage({"UPDATE PARAMFISCAL SET IDBLOQNFPENDE = NULL, IDCONSINSESTA = 'x', IDGERAMRNUMREDZ = ' ', "
                         "IDUTCREDDIFER = NULL, IDNFFORAPERAPU = 's'"});
    EXPECT_FALSE(frm->dckNFPendente->isChecked());
    EXPECT_TRUE(frm->dckVincNf->isChecked());  // letter case ignored
    frm->cdsParamFiscal->Edit();
    // No flag is touched here, so the flag values read back come from storing itself: NULL, 'x'
    // and a blank end as "N", and 's' ends as "S".
    frm->cdsParamFiscal->FieldByName("DSGERAJUSAUTSPED")->SetAsString("outra descrição");
    frm->cdsParamFiscal->Post();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    struct Flag { const char* field; const char* stored; };
    for (const Flag& f : {Flag{"IDCONSINSESTA", "N"}, Flag{"IDGERDECMPBLOQ", "N"}, Flag{"IDUTDIRVIRTUAL", "S"},
                          Flag{"IDGERCONPAGGUIA", "S"}, Flag{"IDNFFORAPERAPU", "S"}, Flag{"IDBLOQNFPENDE", "N"},
                          Flag{"IDBLOQNFSEMINCID", "N"}, Flag{"IDGERAMRNUMREDZ", "N"}, Flag{"IDREPPARAMPML", "N"}})
        EXPECT_EQ(value(QStringLiteral("SELECT %1 FROM PARAMFISCAL").arg(f.field)).toString(), f.stored) << f.field;
    // A flag of the contributions page is left alone.
    EXPECT_TRUE(value("SELECT IDUTCREDDIFER FROM PARAMFISCAL").isNull());
}

TEST_F(GeneralPageTest, EmptyRecordWithOnlyTheStartDateIsStoredWithBlankCodes)
{
    openPage({"DELETE FROM PARAMFISCAL"});
    retype(frm->dbdForaPeriodo, "01022025");
    // With no row to edit, typing the date starts an insert. The key "1" and the defaults checked
    // below are therefore not typed by the test.
    ASSERT_EQ(frm->cdsParamFiscal->State(), DataSetState::Insert);
    frm->cdsParamFiscal->Post();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(value("SELECT CDPARFISCAL FROM PARAMFISCAL").toString(), "1");
    EXPECT_EQ(value("SELECT CDTPCTPAGAR FROM PARAMFISCAL").toString(), " ");
    EXPECT_EQ(value("SELECT CDGRPRODAPER FROM PARAMFISCAL").toString(), " ");
    // In SQL a NULL operand makes the whole concatenation NULL, so "NN05" also proves that both
    // flags and the adjustment code were filled.
    EXPECT_EQ(value("SELECT IDCONSINSESTA || IDREPPARAMPML || CDAJUSTE FROM PARAMFISCAL").toString(), "NN05");
}

TEST_F(GeneralPageTest, MissingAdjustmentCodesAreRefusedCreditFirst)
{
    // Both adjustments are switched on without their codes, so the single message expected below
    // shows that the first failure stops the checks.
    openPage({"UPDATE PARAMFISCAL SET IDGERAJUSAUTSPED = 'S', CDAJUSTE = NULL, IDGERAJAUTSPEDDB = 'S', "
              "CDAJUSTEDEB = NULL"});
    frm->cdsParamFiscal->Edit();
    EXPECT_THROW(frm->cdsParamFiscal->Post(), EAbort);
    EXPECT_EQ(errors(), QStringList{"Codigo de Ajuste (Crédito) deve ser informado."});
    EXPECT_TRUE(frm->cdsParamFiscal->IsEditing());
    auto* combo = frm->findChild<QComboBox*>("cbbAjustAutSped");
    ASSERT_NE(combo, nullptr);
    // The refused combo is marked with the clInfoBk colour, which points the user to the missing
    // code.
    EXPECT_EQ(Color(combo), clInfoBk);

    dialogs.clear();
    // The refused Post left the record in edit, so the credit code can be filled in without
    // another Edit. The next Post then gets as far as the debit check.
    frm->cdsParamFiscal->FieldByName("CDAJUSTE")->SetAsString("03");
    EXPECT_THROW(frm->cdsParamFiscal->Post(), EAbort);
    EXPECT_EQ(errors(), QStringList{"Codigo de Ajuste (Débito) deve ser informado."});

    // Without the debit adjustment its code is not needed.
    dialogs.clear();
    frm->cdsParamFiscal->FieldByName("IDGERAJAUTSPEDDB")->SetAsString("N");
    frm->cdsParamFiscal->Post();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(value("SELECT CDAJUSTE FROM PARAMFISCAL").toString(), "03");
    EXPECT_TRUE(value("SELECT CDAJUSTEDEB FROM PARAMFISCAL").isNull());
}

}  // namespace
