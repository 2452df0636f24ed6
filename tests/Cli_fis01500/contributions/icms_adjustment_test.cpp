// The ICMS base-reduction adjustment: the CST checked against the server, the ledger
// account against the database, their searches and description boxes.
#include "contributions_fixture.h"

#include "platform/lib/errors.h"
#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/colors.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/progress_window.h"

#include <QLineEdit>

namespace {

// Follows the two codes of the ICMS base reduction from typing to storage. Leaving the CST edit
// pads the code to two digits and asks the server through GetCSTRedBCContr, while the account is
// looked up exactly as typed. A check either fills the description box or shows one message and
// keeps the focus in the edit. IcmsAdjustmentTest supplies a record with the box ticked, and its
// type() sends real keys, because leaving the edit is what starts a check. Later tests cover the
// confirm, the pick lists and failures of the server or the database.
const QString kCstInv =
    "CST para ajuste de redução da base do contribuições referente ao ICMS não cadastrado ou inválido para operação";
const QString kCstVazio =
    "CST para ajuste de redução da base do contribuições referente ao ICMS pago deve ser informado";
const QString kContInv = "Conta Contábil para ajuste de redução da base do contribuições referente ao ICMS inválida";
const QString kContVazio =
    "Conta Contábil para ajuste de redução da base do contribuições referente ao ICMS deve ser informado.";

class IcmsAdjustmentTest : public ContributionsTest {
protected:
    void SetUp() override
    {
        ContributionsTest::SetUp();
        // The sample record has the adjustment ticked, with CST "01" and account "1103020002".
        ASSERT_TRUE(frm->dckAjusteICMS->Checked());
        // A disabled edit takes neither focus nor keys, so every test that types depends on this.
        ASSERT_TRUE(frm->dbeCst->isEnabled());
    }

    // Replaces the text of a code edit by typing, then leaves it with Tab.
    void type(TDBEdit* edit, const QString& text, bool leave = true)
    {
        // With leave set to false the focus stays in the edit, so the typed code has not been
        // checked yet; the confirm tests rely on that.
        focus(edit);
        // The first key starts the edit, which shows the field anew: erase key by key.
        edit->end(false);
        // The count is read once at the start, so the loop sends one Backspace per original
        // character although the text shrinks meanwhile.
        for (int n = edit->text().size(); n > 0; --n) QTest::keyClick(edit, Qt::Key_Backspace);
        if (!text.isEmpty()) QTest::keyClicks(edit, text);
        if (leave) QTest::keyClick(edit, Qt::Key_Tab);
        flush();
    }
};

TEST_F(IcmsAdjustmentTest, LeavingTheCstEditChecksTheFittedCodeOnTheServer)
{
    // A one-digit code is stored padded: "1" becomes "01" and "7" becomes "07". A refused code is
    // still stored and shown; only its description stays empty.
    struct Case { QString typed; QString stored; QString description; QString error; };
    const QList<Case> cases{
        {"1", "01", "Operação Tributável com Alíquota Básica", ""},
        {"05", "05", "Operação Tributável por Substituição Tributária", ""},
        {"3", "03", "Operação Tributável com Alíquota por Unidade de Medida de Produto", ""},
        {"04", "04", "", kCstInv},  // registered, but not valid for the adjustment
        {"7", "07", "", kCstInv},
        {"88", "88", "", kCstInv},  // not registered
    };
    for (const Case& c : cases) {
        // Messages pile up over the cases, so they are cleared before each one.
        dialogs.clear();
        // The count is compared with its value before the typing, so the test proves exactly one
        // request for each time the edit is left.
        const int before = calls("GetCSTRedBCContr");
        type(frm->dbeCst, c.typed);
        const std::string label = "typed '" + c.typed.toStdString() + "'";
        EXPECT_EQ(calls("GetCSTRedBCContr"), before + 1) << label;
        EXPECT_EQ(field("CDCSTAJBCICMS")->AsString(), c.stored) << label;
        EXPECT_EQ(frm->dbeCst->text(), c.stored) << label;
        EXPECT_EQ(frm->edtDsCST->text(), c.description) << label;
        if (c.error.isEmpty()) {
            EXPECT_TRUE(dialogs.messages().isEmpty()) << label;
            EXPECT_NE(focused(), frm->dbeCst) << label;
        } else {
            EXPECT_EQ(dialogs.messageTexts(), QStringList{c.error}) << label;
            // After a refusal the focus is back in the edit although Tab was pressed; after an
            // accepted code it has moved on.
            EXPECT_EQ(focused(), frm->dbeCst) << label;
        }
    }

    // Leaving an empty edit asks nothing and says nothing.
    dialogs.clear();
    const int before = calls("GetCSTRedBCContr");
    type(frm->dbeCst, "");
    EXPECT_EQ(calls("GetCSTRedBCContr"), before);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_NE(focused(), frm->dbeCst);
}

TEST_F(IcmsAdjustmentTest, TheCodeEditsTakeDigitsOnly)
{
    for (TDBEdit* edit : {frm->dbeCst, frm->dbeContCtbl}) {
        const QString before = edit->text();
        focus(edit);
        edit->end(false);
        // A letter, a period, a space and a minus sign: none may reach the text.
        QTest::keyClicks(edit, "a. -x");
        EXPECT_EQ(edit->text(), before) << edit->objectName().toStdString();
    }
    // Refused keys must not start an edit either, so the record is still browsed and holds the
    // sample codes.
    EXPECT_EQ(cds->State(), DataSetState::Browse);
    EXPECT_EQ(field("CDCSTAJBCICMS")->AsString(), "01");
    EXPECT_EQ(field("CDCONTCTBLAJICMS")->AsString(), "1103020002");
    // Digits and backspace pass.
    type(frm->dbeContCtbl, "1101", false);
    EXPECT_EQ(frm->dbeContCtbl->text(), "1101");
}

TEST_F(IcmsAdjustmentTest, AStoredCodeIsCheckedAsItIsWhenTheRecordIsBrowsed)
{
    ASSERT_EQ(cds->State(), DataSetState::Browse);
    // The exit handlers are called directly, with no key that could start an edit. They must fill
    // the descriptions and leave the record alone, which the change count of 0 confirms.
    frm->dbeCstExit(frm->dbeCst);
    frm->dbeContCtblExit(frm->dbeContCtbl);
    EXPECT_EQ(frm->edtDsCST->text(), "Operação Tributável com Alíquota Básica");
    EXPECT_EQ(frm->edtDsContCtbl->text(), "PIS a Recuperar");
    EXPECT_EQ(cds->State(), DataSetState::Browse);
    EXPECT_EQ(cds->ChangeCount(), 0);
}

TEST_F(IcmsAdjustmentTest, LeavingTheAccountEditAcceptsAnyRegisteredAccountAsTyped)
{
    // An empty name stands for an account that is not registered. Unlike the CST, the account is
    // not padded: "1" finds the first level, while "01" finds nothing.
    struct Case { QString typed; QString name; };
    const QList<Case> cases{
        {"1103020002", "PIS a Recuperar"},  // last level
        {"1", "ATIVO"},                      // first level
        {"1103", "TRIBUTOS A RECUPERAR"},
        {"999", ""},
        {"01", ""},  // not fitted: no account "01"
    };
    for (const Case& c : cases) {
        dialogs.clear();
        type(frm->dbeContCtbl, c.typed);
        const std::string label = "typed '" + c.typed.toStdString() + "'";
        // The account is stored as typed even when the look-up then refuses it.
        EXPECT_EQ(field("CDCONTCTBLAJICMS")->AsString(), c.typed) << label;
        EXPECT_EQ(frm->edtDsContCtbl->text(), c.name) << label;
        if (!c.name.isEmpty()) {
            EXPECT_TRUE(dialogs.messages().isEmpty()) << label;
        } else {
            EXPECT_EQ(dialogs.messageTexts(), QStringList{kContInv}) << label;
            EXPECT_EQ(focused(), frm->dbeContCtbl) << label;
        }
    }
    dialogs.clear();
    // An emptied account is accepted on leaving; only the confirm insists on one.
    type(frm->dbeContCtbl, "");
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_NE(focused(), frm->dbeContCtbl);
}

TEST_F(IcmsAdjustmentTest, ChangingAValidatedCodeEmptiesItsDescriptionUntilTheNextCheck)
{
    // "2" is padded to "02" and validated, which gives both description boxes a text that the
    // edits below can empty.
    type(frm->dbeCst, "2");
    ASSERT_EQ(frm->edtDsCST->text(), "Operação Tributável com Alíquota Diferenciada");
    type(frm->dbeContCtbl, "11");
    ASSERT_EQ(frm->edtDsContCtbl->text(), "ATIVO CIRCULANTE");

    focus(frm->dbeCst);
    frm->dbeCst->end(false);
    // "02" becomes "0": the CST description goes at once, while the account's stays.
    QTest::keyClick(frm->dbeCst, Qt::Key_Backspace);
    EXPECT_TRUE(frm->edtDsCST->text().isEmpty());
    EXPECT_EQ(frm->edtDsContCtbl->text(), "ATIVO CIRCULANTE");
    // The edit holds "02" again, yet the description remains empty until Tab runs the check, so
    // returning to a valid code is not enough.
    QTest::keyClicks(frm->dbeCst, "2");
    EXPECT_TRUE(frm->edtDsCST->text().isEmpty());
    QTest::keyClick(frm->dbeCst, Qt::Key_Tab);
    EXPECT_EQ(frm->edtDsCST->text(), "Operação Tributável com Alíquota Diferenciada");

    focus(frm->dbeContCtbl);
    frm->dbeContCtbl->end(false);
    // "11" becomes "110", and the Backspace below brings back "11"; here too only leaving the edit
    // restores the name.
    QTest::keyClicks(frm->dbeContCtbl, "0");
    EXPECT_TRUE(frm->edtDsContCtbl->text().isEmpty());
    QTest::keyClick(frm->dbeContCtbl, Qt::Key_Backspace);
    EXPECT_TRUE(frm->edtDsContCtbl->text().isEmpty());
    QTest::keyClick(frm->dbeContCtbl, Qt::Key_Tab);
    EXPECT_EQ(frm->edtDsContCtbl->text(), "ATIVO CIRCULANTE");
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(IcmsAdjustmentTest, ConfirmRequiresBothCodesAndRechecksOnlyTheFocusedOne)
{
    // The fields are cleared and restored below, which needs the record in edit.
    cds->Edit();
    // Blank codes are missing on confirm: message, focus on the edit, abandoned.
    struct Blank { const char* field; TDBEdit* edit; void (TfrmParamFiscal::*check)(bool); QString message; };
    // Both checks have the same signature, so one loop can run them through a pointer to member.
    // The argument true stands for the confirm, where a blank code counts as missing.
    for (const Blank& b : {Blank{"CDCSTAJBCICMS", frm->dbeCst, &TfrmParamFiscal::Vd_CSTRedBCContr, kCstVazio},
                           Blank{"CDCONTCTBLAJICMS", frm->dbeContCtbl, &TfrmParamFiscal::Vd_ContCtblRedBCContr, kContVazio}}) {
        dialogs.clear();
        // The code is put back at the end of the pass, so the checks after the loop find both
        // codes filled.
        const QVariant kept = field(b.field)->Value();
        field(b.field)->Clear();
        // The focus starts on an unrelated box, so finding it in the edit afterwards shows that
        // the check moved it there.
        focus(frm->dckUtCredDiferido);
        // EAbort ends the confirm after the message has been shown, and the single message
        // expected below shows that it adds none of its own.
        EXPECT_THROW((frm->*b.check)(true), EAbort) << b.field;
        EXPECT_EQ(dialogs.messageTexts(), QStringList{b.message}) << b.field;
        EXPECT_EQ(focused(), b.edit) << b.field;
        // Leaving it blank, or checking it with the flag false, says nothing.
        dialogs.clear();
        EXPECT_NO_THROW((frm->*b.check)(false)) << b.field;
        EXPECT_TRUE(dialogs.messages().isEmpty()) << b.field;
        field(b.field)->SetValue(kept);
    }

    // With the focus elsewhere, neither non-blank code is looked up again.
    focus(frm->dckUtCredDiferido);
    // Marker texts that a look-up would overwrite. For the account they are the only evidence,
    // since the call counter covers just the CST request.
    frm->edtDsCST->setText("sem consulta");
    frm->edtDsContCtbl->setText("sem consulta");
    const int before = calls("GetCSTRedBCContr");
    EXPECT_NO_THROW(frm->Vd_CSTRedBCContr(true));
    EXPECT_NO_THROW(frm->Vd_ContCtblRedBCContr(true));
    EXPECT_EQ(calls("GetCSTRedBCContr"), before);
    EXPECT_EQ(frm->edtDsCST->text(), "sem consulta");
    EXPECT_EQ(frm->edtDsContCtbl->text(), "sem consulta");

    // In its edit, the code is checked again: an invalid one abandons the confirm.
    type(frm->dbeCst, "5", false);
    // The focus is still in the edit, so this check looks the code up: "5" is padded to "05",
    // described, and costs one request.
    EXPECT_NO_THROW(frm->Vd_CSTRedBCContr(true));
    EXPECT_EQ(calls("GetCSTRedBCContr"), before + 1);
    EXPECT_EQ(frm->edtDsCST->text(), "Operação Tributável por Substituição Tributária");
    EXPECT_EQ(field("CDCSTAJBCICMS")->AsString(), "05");
    dialogs.clear();
    type(frm->dbeContCtbl, "4", false);
    // "4" is not a registered account, so the focused edit leads to a refusal, and the record
    // stays in edit for a correction.
    EXPECT_THROW(frm->Vd_ContCtblRedBCContr(true), EAbort);
    EXPECT_EQ(dialogs.messageTexts(), QStringList{kContInv});
    EXPECT_EQ(focused(), frm->dbeContCtbl);
    EXPECT_EQ(cds->State(), DataSetState::Edit);
}

TEST_F(IcmsAdjustmentTest, PickingACstOnTheBrowsedRecordStartsTheEditAndShowsItsDescription)
{
    ASSERT_EQ(cds->State(), DataSetState::Browse);
    // The spy must exist before the click to catch the progress window opened by it.
    ProgressSpy progress;
    // The row is zero-based and queued before the list opens: row 2 of "01", "02", "03", "05" is
    // "03".
    dialogs.pickRow(2);
    frm->btnCST->click();
    flush();

    ASSERT_EQ(dialogs.calls().size(), 1);
    const PickRequest& list = dialogs.calls().at(0).pick;
    EXPECT_EQ(list.title, "Código de Situação Tributária (CST)");
    ASSERT_EQ(list.columns.size(), 2);
    EXPECT_EQ(list.columns.at(0).title, "Código");
    EXPECT_EQ(list.columns.at(1).title, "Descrição");
    QStringList codes;
    for (const QStringList& row : list.rows) codes << row.at(0);
    // The list offers only codes that pass the check, so the registered but unusable "04" is not
    // in it.
    EXPECT_EQ(codes, (QStringList{"01", "02", "03", "05"}));
    ASSERT_EQ(progress.shown.size(), 1);
    // Only the end of the text is compared, whatever stands before the colon.
    EXPECT_TRUE(progress.shown.at(0).endsWith(": Carregando dados do servidor...")) << progress.shown.at(0).toStdString();
    // A null result means that no progress window is left open.
    EXPECT_EQ(ShowAviWindow(), nullptr);

    EXPECT_EQ(cds->State(), DataSetState::Edit);
    EXPECT_EQ(field("CDCSTAJBCICMS")->AsString(), "03");
    EXPECT_EQ(frm->edtDsCST->text(), "Operação Tributável com Alíquota por Unidade de Medida de Produto");
    // The focus goes to the edit and does not stay on the button that was clicked.
    EXPECT_EQ(focused(), frm->dbeCst);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

TEST_F(IcmsAdjustmentTest, PickingAnAccountListsEveryLevelWithTheLedgerPicture)
{
    ASSERT_EQ(cds->State(), DataSetState::Browse);
    ProgressSpy progress;
    // Row 4, counted from zero, is the fifth account of the list.
    dialogs.pickRow(4);
    frm->btnContCtbl->click();
    flush();

    ASSERT_EQ(dialogs.calls().size(), 1);
    const PickRequest& list = dialogs.calls().at(0).pick;
    EXPECT_EQ(list.title, "Conta Contábil");
    ASSERT_EQ(list.columns.size(), 2);  // the level is hidden
    EXPECT_EQ(list.columns.at(0).title, "Conta Contábil");
    EXPECT_EQ(list.columns.at(1).title, "Nome");
    // Guards the access to rows up to index 4 below.
    ASSERT_GT(list.rows.size(), 4);
    EXPECT_EQ(list.rows.at(0).at(0), "1");
    EXPECT_EQ(list.rows.at(2).at(0), "1.1.01");
    EXPECT_EQ(list.rows.at(4), (QStringList{"1.1.01.01.0001", "Caixa Geral"}));
    // Unlike the CST list, the account list opens without a progress window.
    EXPECT_TRUE(progress.shown.isEmpty());

    EXPECT_EQ(cds->State(), DataSetState::Edit);
    // The list shows the account with its picture, "1.1.01.01.0001", but the field receives the
    // digits alone, "1101010001".
    EXPECT_EQ(field("CDCONTCTBLAJICMS")->AsString(), "1101010001");
    EXPECT_EQ(frm->dbeContCtbl->text(), "1101010001");
    EXPECT_EQ(frm->edtDsContCtbl->text(), "Caixa Geral");
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

TEST_F(IcmsAdjustmentTest, AServerFailureLeavesNoProgressWindowAndKeepsTheFocusOnTheCst)
{
    // Stopped after the screen has loaded, so only the requests made from here on fail.
    server->stop();
    ProgressSpy progress;
    frm->btnCST->click();
    flush();
    // The window was shown once and must be gone again although the request failed.
    EXPECT_EQ(progress.shown.size(), 1);
    EXPECT_EQ(ShowAviWindow(), nullptr);
    EXPECT_FALSE(errors().isEmpty());
    // Without data no pick list may open, and the record stays browsed.
    for (const auto& call : dialogs.calls()) EXPECT_NE(call.kind, ScriptedDialogs::CallKind::Pick);
    EXPECT_EQ(cds->State(), DataSetState::Browse);

    // The check of a typed CST fails the same way, and the focus stays in its edit.
    dialogs.clear();
    type(frm->dbeCst, "2");
    EXPECT_FALSE(errors().isEmpty());
    EXPECT_EQ(focused(), frm->dbeCst);
    // The sample's description must not remain beside a code that could not be checked.
    EXPECT_TRUE(frm->edtDsCST->text().isEmpty());
    EXPECT_EQ(ShowAviWindow(), nullptr);
}

}  // namespace

namespace {

TEST_F(IcmsAdjustmentTest, TheOpenedScreenShowsTheStoredCodesDescriptionsAndEnabledInputs)
{
    // No key has been sent yet, so opening the screen must have filled both descriptions by
    // itself.
    EXPECT_EQ(frm->edtDsCST->text(), "Operação Tributável com Alíquota Básica");
    EXPECT_EQ(frm->edtDsContCtbl->text(), "PIS a Recuperar");
    EXPECT_EQ(Color(frm->dbeCst), clInfoBk);
    // The sample generates the credit adjustment and not the debit one.
    EXPECT_TRUE(frm->cbbAjustAutSped->isEnabled());
    EXPECT_EQ(Color(frm->cbbAjustAutSped), clInfoBk);
    EXPECT_FALSE(frm->cbbAjustAutSpedDeb->isEnabled());
    EXPECT_FALSE(frm->dbeDsAjustAutDeb->isEnabled());
    EXPECT_EQ(Color(frm->cbbAjustAutSpedDeb), clWindow);
    // A disabled combo still shows the text of its stored code; the flag governs input, not
    // display.
    EXPECT_EQ(frm->cbbAjustAutSpedDeb->Text(), "05 - Ajuste Oriundo de Outras Situações");
}

TEST_F(IcmsAdjustmentTest, ConfirmChecksTheCodesOnlyWhileTheAdjustmentIsTicked)
{
    // Ticked with the CST blank: refused, nothing sent, the record stays in edit.
    const int sent = calls("SetParamFiscal");
    setValues({{"CDCSTAJBCICMS", QVariant()}});
    // With the focus outside both code edits, the blank CST is the only reason to refuse.
    focus(frm->dckUtCredDiferido);
    frm->sbtConfirmar->click();
    EXPECT_EQ(dialogs.messageTexts(), QStringList{kCstVazio});
    EXPECT_EQ(focused(), frm->dbeCst);
    EXPECT_EQ(cds->State(), DataSetState::Edit);
    EXPECT_EQ(calls("SetParamFiscal"), sent);

    // Unticked: neither code is checked, whatever they hold, and both are stored.
    dialogs.clear();
    // The null account would stop the confirm if the box were ticked. Unticked, it passes, and
    // "88", a CST that the server does not know, is stored as it stands.
    setValues({{"IDREDUZBCICMS", "N"}, {"CDCSTAJBCICMS", "88"}, {"CDCONTCTBLAJICMS", QVariant()}});
    focus(frm->dckUtCredDiferido);
    frm->sbtConfirmar->click();
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messageTexts().join('\n').toStdString();
    EXPECT_EQ(cds->State(), DataSetState::Browse);
    // Exactly one request for both confirms: the refused one must have sent nothing.
    EXPECT_EQ(calls("SetParamFiscal"), sent + 1);
    EXPECT_EQ(value("SELECT CDCSTAJBCICMS FROM PARAMFISCAL").toString(), "88");
    EXPECT_EQ(value("SELECT IDREDUZBCICMS FROM PARAMFISCAL").toString(), "N");
}

}  // namespace

namespace {

TEST_F(IcmsAdjustmentTest, ADatabaseFailureOfTheAccountLookUpIsReportedWithTheFocusOnTheAccount)
{
    // With the table renamed, the account query fails in the database while the server keeps
    // running.
    exec("ALTER TABLE CONTCTBL RENAME TO CONTCTBL_FORA");
    frm->btnContCtbl->click();
    flush();
    // One failure gives one report, and no empty list is offered in place of the accounts.
    EXPECT_EQ(errors().size(), 1);
    for (const auto& call : dialogs.calls()) EXPECT_NE(call.kind, ScriptedDialogs::CallKind::Pick);
    EXPECT_EQ(cds->State(), DataSetState::Browse);

    dialogs.clear();
    // A known text is placed in the box, so finding it empty at the end shows that it was cleared.
    frm->edtDsContCtbl->setText("anterior");
    // "1" is a registered account, so the error below comes from the failed query and not from the
    // code. The focus stays in the edit, as it does for a refused account.
    type(frm->dbeContCtbl, "1");
    EXPECT_EQ(errors().size(), 1);
    EXPECT_EQ(focused(), frm->dbeContCtbl);
    EXPECT_TRUE(frm->edtDsContCtbl->text().isEmpty());
}

}  // namespace
