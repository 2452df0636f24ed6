// The edit commands on the parameter pages: edit, confirm, cancel and verify, and what a
// refused or abandoned confirm leaves behind.
#include "Cli_fis01500/support/screen_fixture.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/menu_item.h"
#include "platform/ui/page_control.h"
#include "platform/ui/progress_window.h"

#include <QLineEdit>
#include <functional>
#include <QRegularExpression>
#include <QTest>

namespace {

// Drives the edit, confirm, cancel and verify commands through the form's buttons and menu items,
// and then compares the form's data sets, the database tables, the host's cached tables and the
// server's call log. A typical test opens a page through openOn(), clicks sbtAlterar, changes
// fields in cdsParamGeral and cdsParamFiscal, and confirms or cancels. An answer to a question
// must be set before the click that raises it. Direct SQL prepares the starting data or plays the
// part of another client. The check boxes named here are ticked by hand in two tests, to show that
// a missing fiscal record unticks them.
const char* const kFlagBoxes[] = {"dckConsInscEsta", "dckMpBloq",      "dckUtDirVirtual",   "dckEmisGuia",
                                  "dckVincNf",       "dckNFPendente",  "dckGerReducaoZ",    "dckNFSemIncid",
                                  "dckReplicaParamPml", "dckAjustAut", "dckAjustAutDeb"};

// "S" becomes "N" and anything else, an empty value included, becomes "S". The result therefore
// differs from the input whatever the stored data is, which gives a confirm a real change to send.
QString flipped(const QString& flag) { return flag == "S" ? "N" : "S"; }

// Adds three helpers to the common screen fixture: opening the form on a chosen page, reading the
// host's cache, and finding where a call stands in the log.
class CommandsTest : public FrameTest {
protected:
    // The page is passed as a pointer to the menu item member, for example
    // &TfrmParamFiscal::mnuParamGer, so the page is changed by triggering its menu item. Returns
    // null when the form did not open, which callers must check.
    TfrmParamFiscal* openOn(TMenuItem* TfrmParamFiscal::*page)
    {
        TfrmParamFiscal* frm = openActive();
        if (!frm) return nullptr;
        (frm->*page)->trigger();
        return frm;
    }

    // The value of a column of the host's cached copy of a table (first row).
    QString cached(const QString& table, const QString& column)
    {
        const LocalCache::Table* t = shell->localCache().table(table);
        // A missing table, an empty one or an unknown column yields a marker text and not a
        // failure. The marker equals no flag or mask, so the caller's comparison fails and prints
        // the reason.
        if (!t || t->rows.isEmpty()) return QStringLiteral("<not cached>");
        // Qt matches the expression against the whole element, so CDAJUSTE would not find
        // CDAJUSTEDEB. The column name is used as a pattern, so it must not hold characters with a
        // special meaning there.
        const int at = t->columns.indexOf(QRegularExpression(column, QRegularExpression::CaseInsensitiveOption));
        return at < 0 ? QStringLiteral("<no column>") : t->rows.at(0).at(at).toString();
    }

    // Log position of the first call of a method, to check the order of sends.
    qsizetype firstCall(const QString& method)
    {
        // Lets pending events run first, so that output still on its way is in the log before it
        // is searched.
        QCoreApplication::processEvents();
        // The result is a character offset, good for comparing two calls but not a call number.
        // The blank after the method name keeps a longer name with the same beginning from
        // matching. A call that never happened gives -1, which sorts before any real position.
        return server->log().indexOf(QStringLiteral("rdmParamFiscal.%1 ").arg(method));
    }
};

TEST_F(CommandsTest, EditThenConfirmStoresBothRecordsAndRefreshesTheHostCache)
{
    TfrmParamFiscal* frm = openOn(&TfrmParamFiscal::mnuParamGer);
    ASSERT_NE(frm, nullptr);
    // Derived from the loaded value, so the test does not depend on which flag the test data
    // holds.
    const QString flag = flipped(frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->AsString());

    frm->sbtAlterar->click();
    // One click has to put both records in edit, although the page's command is a single one.
    ASSERT_TRUE(frm->cdsParamGeral->IsEditing());
    ASSERT_TRUE(frm->cdsParamFiscal->IsEditing());
    frm->cdsParamGeral->FieldByName("CDPICTCFIS")->SetAsString("99.99.99");
    frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->SetAsString(flag);
    frm->sbtConfirmar->click();

    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    // Read straight from the database, so the value has been through the server and is not just
    // the form's own copy.
    EXPECT_EQ(value("SELECT CDPICTCFIS FROM PARAMGERAL").toString(), "99.99.99");
    EXPECT_EQ(value("SELECT IDCONSINSESTA FROM PARAMFISCAL").toString(), flag);
    EXPECT_EQ(calls("SetParamGeral"), 1);
    EXPECT_EQ(calls("SetParamFiscal"), 1);
    // The general record must go first. The counts above prove that both calls exist; without them
    // a missing first call, at -1, would pass this comparison.
    EXPECT_LT(firstCall("SetParamGeral"), firstCall("SetParamFiscal"));
    // The host keeps its own copy of both tables, and a confirm has to renew it or other readers
    // of the cache would go on with the old values.
    EXPECT_EQ(cached("PARAMGERAL", "CDPICTCFIS"), "99.99.99");
    EXPECT_EQ(cached("PARAMFISCAL", "IDCONSINSESTA"), flag);
    for (TClientDataSet* cds : {frm->cdsParamGeral, frm->cdsParamFiscal}) {
        EXPECT_EQ(cds->State(), DataSetState::Browse) << cds->objectName().toStdString();
        // Browse state alone is not enough: a change left pending would still be waiting to be
        // sent.
        EXPECT_EQ(cds->ChangeCount(), 0) << cds->objectName().toStdString();
    }
    // The page's toolbar is back to its resting state and every page is open.
    EXPECT_TRUE(frm->sbtAlterar->Enabled());
    EXPECT_FALSE(frm->sbtConfirmar->Enabled());
    EXPECT_FALSE(frm->mnuCancelar->Enabled());
    for (TTabSheet* t : {frm->tshPadrao, frm->tshParamContr, frm->tshOperFat, frm->tshBxOperComp})
        EXPECT_TRUE(t->Enabled()) << t->objectName().toStdString();
}

TEST_F(CommandsTest, ConfirmOfTheContributionsPageStoresTheFiscalRecordAndClosesTheGeneralEdit)
{
    TfrmParamFiscal* frm = openOn(&TfrmParamFiscal::mnuParamContr);
    ASSERT_NE(frm, nullptr);
    const QString flag = flipped(frm->cdsParamFiscal->FieldByName("IDREPPARAMPML")->AsString());
    // Opens both records, as on the general page, though this test changes the fiscal one alone.
    frm->sbtAlterar->click();
    frm->cdsParamFiscal->FieldByName("IDREPPARAMPML")->SetAsString(flag);
    frm->sbtConfirmar->click();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(value("SELECT IDREPPARAMPML FROM PARAMFISCAL").toString(), flag);
    EXPECT_FALSE(frm->cdsParamFiscal->IsEditing());
    // The general record was opened by the same edit, so the confirm must close it even with
    // nothing to send. Left in edit, it would keep the screen in an unfinished state.
    EXPECT_FALSE(frm->cdsParamGeral->IsEditing());
    EXPECT_EQ(calls("SetParamGeral"), 0);  // the general record had no change to send
    EXPECT_TRUE(frm->tshPadrao->Enabled());
}

TEST_F(CommandsTest, CancelAsksFirstAndNoKeepsTheEdit)
{
    TfrmParamFiscal* frm = openOn(&TfrmParamFiscal::mnuParamGer);
    ASSERT_NE(frm, nullptr);
    const QString stored = frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->AsString();
    frm->sbtAlterar->click();
    frm->cdsParamGeral->FieldByName("CDPICTCFIS")->SetAsString("9.9");
    frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->SetAsString(flipped(stored));

    // Set before the click, because the question is raised and answered inside it.
    dialogs.answer(mrNo);
    frm->sbtCancelar->click();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().at(0).text, "Deseja cancelar as alterações?");
    EXPECT_EQ(dialogs.messages().at(0).type, mtConfirmation);
    EXPECT_EQ(dialogs.messages().at(0).buttons, mbYesNo);
    EXPECT_TRUE(frm->cdsParamGeral->IsEditing());
    EXPECT_TRUE(frm->cdsParamFiscal->IsEditing());
    EXPECT_EQ(frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->AsString(), flipped(stored));
    // While an edit is open the other pages stay disabled, and a "no" must not release them.
    EXPECT_FALSE(frm->tshPadrao->Enabled());

    dialogs.answer(mrYes);
    frm->mnuCancelar->trigger();  // the menu item stands for the button
    EXPECT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(frm->cdsParamGeral->State(), DataSetState::Browse);
    EXPECT_EQ(frm->cdsParamFiscal->State(), DataSetState::Browse);
    // The typed "9.9" is gone and the mask that was loaded is back.
    EXPECT_EQ(frm->cdsParamGeral->FieldByName("CDPICTCFIS")->AsString(), "9999.99.99");
    EXPECT_EQ(frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->AsString(), stored);
    auto* box = frm->findChild<TDBCheckBox*>("dckConsInscEsta");
    // The box is checked apart from its field, since the field could be restored while the box
    // still showed the abandoned value.
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->DataSource(), nullptr);
    EXPECT_EQ(box->Checked(), stored == "S");
    // Counts cannot be negative, so a sum of 0 means that neither record was sent.
    EXPECT_EQ(calls("SetParamGeral") + calls("SetParamFiscal"), 0);
    for (TTabSheet* t : {frm->tshPadrao, frm->tshParamContr, frm->tshOperFat, frm->tshBxOperComp})
        EXPECT_TRUE(t->Enabled()) << t->objectName().toStdString();
    EXPECT_TRUE(frm->sbtAlterar->Enabled());
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

TEST_F(CommandsTest, CancellingTheFirstFiscalRecordShowsTheFlagBoxesUnchecked)
{
    // Done before the form opens, so the screen loads an empty table.
    exec("DELETE FROM PARAMFISCAL");
    TfrmParamFiscal* frm = openOn(&TfrmParamFiscal::mnuParamGer);
    ASSERT_NE(frm, nullptr);
    ASSERT_TRUE(frm->cdsParamFiscal->IsEmpty());
    frm->sbtAlterar->click();
    // With no row to edit, the edit command starts a new one, so the state is Insert and not Edit.
    // Cancelling then leaves no record at all.
    ASSERT_EQ(frm->cdsParamFiscal->State(), DataSetState::Insert);
    QList<TDBCheckBox*> boxes;
    for (const char* name : kFlagBoxes) {
        auto* box = frm->findChild<TDBCheckBox*>(name);
        ASSERT_NE(box, nullptr) << name;
        // Ticked on purpose, so that the unticked boxes after the cancel are the work of the
        // cancel and not their starting state.
        box->setChecked(true);
        boxes << box;
    }
    dialogs.answer(mrYes);
    frm->sbtCancelar->click();
    EXPECT_TRUE(frm->cdsParamFiscal->IsEmpty());
    EXPECT_EQ(frm->cdsParamFiscal->State(), DataSetState::Browse);
    // With the data set empty there is no field value for the boxes to follow, so they have to be
    // unticked explicitly or they would keep showing the abandoned choice.
    for (TDBCheckBox* box : boxes) EXPECT_FALSE(box->Checked()) << box->objectName().toStdString();
    EXPECT_EQ(calls("SetParamFiscal"), 0);
}

TEST_F(CommandsTest, VerifyReloadsWhatAnotherClientChangedMeanwhile)
{
    struct Case {
        const char* name;
        TMenuItem* TfrmParamFiscal::*page;
    };
    const Case cases[] = {{"general page", &TfrmParamFiscal::mnuParamGer},
                          {"contributions page", &TfrmParamFiscal::mnuParamContr}};
    TfrmParamFiscal* frm = openOn(&TfrmParamFiscal::mnuParamGer);
    ASSERT_NE(frm, nullptr);
    // Taken after opening, since the form may already have loaded its parameters by then. Later
    // rounds count upward from here.
    int loads = calls("GetParametro");
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (frm->*c.page)->trigger();
        // The rounds use 99.90 and 99.91, so the second cannot pass on the value left by the
        // first.
        const QString mask = QStringLiteral("99.9%1").arg(round++);
        const QString flag = flipped(frm->cdsParamFiscal->FieldByName("IDBLOQNFPENDE")->AsString());
        // Written past the form and its data sets, as another client would do it. The form still
        // holds the old values until the verify.
        exec(QStringLiteral("UPDATE PARAMGERAL SET CDPICTCFIS = '%1'").arg(mask));
        exec(QStringLiteral("UPDATE PARAMFISCAL SET IDBLOQNFPENDE = '%1'").arg(flag));
        // Created anew in each round, before the click, so the list below holds the windows of
        // this verify alone.
        ProgressSpy progress;
        ASSERT_TRUE(frm->sbtVerificar->Enabled());
        frm->sbtVerificar->click();
        EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
        // Exactly one load per verify: both records come from a single GetParametro call.
        EXPECT_EQ(calls("GetParametro"), ++loads);
        EXPECT_EQ(frm->cdsParamGeral->FieldByName("CDPICTCFIS")->AsString(), mask);
        EXPECT_EQ(frm->cdsParamFiscal->FieldByName("IDBLOQNFPENDE")->AsString(), flag);
        EXPECT_EQ(frm->cdsParamFiscal->State(), DataSetState::Browse);
        ASSERT_EQ(progress.shown.size(), 1);
        // The ending is the get_Param text of the catalogue. What stands before the colon is left
        // open.
        EXPECT_TRUE(progress.shown.at(0).endsWith(": Recebendo parâmetros...")) << progress.shown.at(0).toStdString();
        // The progress window must be gone by the time the command returns.
        EXPECT_EQ(ShowAviWindow(), nullptr);
    }
}

TEST_F(CommandsTest, VerifyOfAnEmptyFiscalTableShowsTheFlagBoxesUnchecked)
{
    TfrmParamFiscal* frm = openOn(&TfrmParamFiscal::mnuParamGer);
    ASSERT_NE(frm, nullptr);
    // The form has to start with a record, so that the emptiness found later is news brought by
    // the verify.
    ASSERT_FALSE(frm->cdsParamFiscal->IsEmpty());
    exec("DELETE FROM PARAMFISCAL");
    QList<TDBCheckBox*> boxes;
    for (const char* name : kFlagBoxes) {
        auto* box = frm->findChild<TDBCheckBox*>(name);
        ASSERT_NE(box, nullptr) << name;
        // Ticked by hand so that a verify which merely left the boxes alone would fail.
        box->setChecked(true);
        boxes << box;
    }
    frm->sbtVerificar->click();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_TRUE(frm->cdsParamFiscal->IsEmpty());
    for (TDBCheckBox* box : boxes) EXPECT_FALSE(box->Checked()) << box->objectName().toStdString();
}

TEST_F(CommandsTest, RefusedSendOfTheFiscalRecordStopsTheConfirmWithTheGeneralRecordStored)
{
    TfrmParamFiscal* frm = openOn(&TfrmParamFiscal::mnuParamGer);
    ASSERT_NE(frm, nullptr);
    const QString stored = frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->AsString();
    // The trigger makes SQLite abort updates of PARAMFISCAL while reads of it and writes to
    // PARAMGERAL still work. The refusal thus strikes between the two sends of one confirm.
    exec("CREATE TRIGGER recusa_fiscal BEFORE UPDATE ON PARAMFISCAL BEGIN SELECT RAISE(ABORT, 'Fiscal recusado'); END");

    frm->sbtAlterar->click();
    frm->cdsParamGeral->FieldByName("CDPICTCFIS")->SetAsString("999.9");
    // A real change is needed, or the confirm might have nothing to send and the trigger would
    // never fire.
    frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->SetAsString(flipped(stored));
    frm->sbtConfirmar->click();

    ASSERT_EQ(errors().size(), 1);
    // Searched and not compared whole, because the server's message may carry other text around
    // the trigger's own.
    EXPECT_TRUE(errors().at(0).contains("Fiscal recusado")) << errors().at(0).toStdString();
    // The general record went before the refusal and stays stored.
    EXPECT_EQ(value("SELECT CDPICTCFIS FROM PARAMGERAL").toString(), "999.9");
    EXPECT_EQ(frm->cdsParamGeral->State(), DataSetState::Browse);
    // The fiscal record shows what the server holds.
    EXPECT_EQ(value("SELECT IDCONSINSESTA FROM PARAMFISCAL").toString(), stored);
    // The refused value is dropped and the stored one shown again, so the user does not take a
    // rejected change for a saved one.
    EXPECT_EQ(frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->AsString(), stored);
    EXPECT_EQ(frm->cdsParamFiscal->ChangeCount(), 0);
    EXPECT_EQ(frm->cdsParamFiscal->State(), DataSetState::Browse);
    // Stated as a negative, since the cache may hold the old value or no copy at all. What it must
    // not hold is the value the server refused.
    EXPECT_NE(cached("PARAMFISCAL", "IDCONSINSESTA"), flipped(stored));
    EXPECT_EQ(ShowAviWindow(), nullptr);
    // Nothing left to confirm: the pages are open again.
    EXPECT_FALSE(frm->sbtConfirmar->Enabled());
    EXPECT_TRUE(frm->sbtAlterar->Enabled());
    EXPECT_TRUE(frm->tshPadrao->Enabled());
}

TEST_F(CommandsTest, MissingDeductionDescriptionStopsTheContributionsConfirmInEdit)
{
    TfrmParamFiscal* frm = openOn(&TfrmParamFiscal::mnuParamContr);
    ASSERT_NE(frm, nullptr);
    auto* box = frm->findChild<TDBCheckBox*>("dckGeraNfEstDD");
    auto* description = frm->findChild<QLineEdit*>("dbeDsDedNfEst");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(description, nullptr);

    frm->sbtAlterar->click();
    frm->cdsParamFiscal->FieldByName("IDGERANFESTDD")->SetAsString("S");
    frm->cdsParamFiscal->FieldByName("DSDEDUCAOEST")->Clear();
    ASSERT_NE(box->DataSource(), nullptr);
    ASSERT_TRUE(box->Checked());  // the bound box shows the field
    // The input is emptied along with the field, so no description is left in either place for the
    // check to find.
    description->clear();
    frm->sbtConfirmar->click();

    // Exactly one message, the DsDDEst_Inf text of the catalogue.
    EXPECT_EQ(errors(), QStringList{"Descrição da dedução da NF de Estorno do Cancelamento deve ser informada"});
    EXPECT_TRUE(frm->cdsParamFiscal->IsEditing());
    EXPECT_EQ(frm->cdsParamFiscal->FieldByName("IDGERANFESTDD")->AsString(), "S");
    EXPECT_EQ(calls("SetParamFiscal") + calls("SetParamGeral"), 0);
    // The confirm stays on this page in edit, where the missing description can be typed and
    // confirmed again.
    EXPECT_EQ(frm->pgcPadrao->ActivePage(), frm->tshParamContr);
    EXPECT_TRUE(frm->sbtConfirmar->Enabled());
}

TEST_F(CommandsTest, ConfirmStopsAtTheFirstFailedCheckWithTheRecordStillEdited)
{
    struct Case {
        const char* name;
        // Applied after the edit has started, because the function writes to fields of a record
        // that must already be open.
        std::function<void(TClientDataSet&)> change;
        QString message;
        bool generalStored;  // the check runs after the general record was stored
    };
    const Case cases[] = {
        {"start date missing", [](TClientDataSet& f) { f.FieldByName("DTININFFORPER")->Clear(); },
         "Data inicial para notas fiscais fora do período deve ser informado.", false},
        {"credit adjustment without its code",
         [](TClientDataSet& f) {
             f.FieldByName("IDGERAJUSAUTSPED")->SetAsString("S");
             f.FieldByName("CDAJUSTE")->Clear();
         },
         "Codigo de Ajuste (Crédito) deve ser informado.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmParamFiscal* frm = openOn(&TfrmParamFiscal::mnuParamGer);
        ASSERT_NE(frm, nullptr);
        dialogs.clear();
        // Kept for two uses: the expected value when the general record is not stored, and the
        // restore at the end of the round.
        const QString before = value("SELECT CDPICTCFIS FROM PARAMGERAL").toString();
        frm->sbtAlterar->click();
        frm->cdsParamGeral->FieldByName("CDPICTCFIS")->SetAsString("99.99.99");
        c.change(*frm->cdsParamFiscal);
        frm->sbtConfirmar->click();

        EXPECT_EQ(errors(), QStringList{c.message});
        EXPECT_EQ(calls("SetParamFiscal"), 0);
        // The two checks stand on either side of the general send. Without the start date nothing
        // is sent; without the adjustment code the general record is already stored when the
        // confirm stops.
        EXPECT_EQ(calls("SetParamGeral"), c.generalStored ? 1 : 0);
        EXPECT_EQ(value("SELECT CDPICTCFIS FROM PARAMGERAL").toString(), c.generalStored ? "99.99.99" : before);
        EXPECT_TRUE(frm->cdsParamFiscal->IsEditing());
        // In the second case the two records part ways: the general one is back in Browse while
        // the fiscal one is still in edit.
        EXPECT_EQ(frm->cdsParamGeral->IsEditing(), !c.generalStored);
        EXPECT_EQ(frm->pgcPadrao->ActivePage(), frm->tshParamGeral);
        // One record in edit is enough to keep the other pages closed.
        EXPECT_FALSE(frm->tshPadrao->Enabled());
        // The fiscal record is still being edited: the confirm pair stays, also after the
        // general record's own state change.
        EXPECT_TRUE(frm->sbtConfirmar->Enabled());
        EXPECT_TRUE(frm->sbtCancelar->Enabled());
        EXPECT_FALSE(frm->sbtAlterar->Enabled());
        closeScreen();
        // Puts the mask back once the screen is closed. Otherwise a later round could load
        // 99.99.99, type the same value again and have no change to send.
        exec(QStringLiteral("UPDATE PARAMGERAL SET CDPICTCFIS = '%1'").arg(before));
    }
}

TEST_F(CommandsTest, StartUpPrimesTheDescriptionsAndTheMaskEditFollowsTheStoredMask)
{
    struct Case {
        const char* name;
        // The quotes belong to the string because it is inserted into the statement as it stands.
        // That is how NULL can be passed as a keyword and not as a text.
        const char* mask;  // SQL literal
        bool maskEditable;
    };
    for (const Case& c : {Case{"stored mask", "'9999.99.99'", false}, Case{"no mask", "NULL", true}}) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("UPDATE PARAMGERAL SET CDPICTCFIS = %1").arg(c.mask));
        TfrmParamFiscal* frm = open();
        ASSERT_NE(frm, nullptr);
        EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
        // The mask can be typed as long as none is stored. Once there is one, the input is locked
        // at start-up.
        EXPECT_EQ(frm->dbePictCFis->isEnabled(), c.maskEditable);
        for (QLineEdit* description : {frm->edtNomeImpo, frm->edtNmGrupo, frm->edtDsCST, frm->edtDsContCtbl})
            EXPECT_FALSE(description->text().isEmpty()) << description->objectName().toStdString();
        closeScreen();
    }
}

TEST_F(CommandsTest, CancelShowsTheStoredDescriptionsAgain)
{
    TfrmParamFiscal* frm = openOn(&TfrmParamFiscal::mnuParamGer);
    ASSERT_NE(frm, nullptr);
    const QString tax = frm->edtNomeImpo->text();
    const QString group = frm->edtNmGrupo->text();
    // An empty name here would let the comparison after the cancel pass without anything having
    // been restored.
    ASSERT_FALSE(tax.isEmpty());
    frm->sbtAlterar->click();
    // Codes and shown names are both cleared, so the names seen after the cancel must have been
    // fetched again for the restored codes.
    frm->cdsParamFiscal->FieldByName("CDIMPATIVPER")->Clear();
    frm->cdsParamFiscal->FieldByName("CDGRPRODAPER")->Clear();
    frm->edtNomeImpo->clear();
    frm->edtNmGrupo->clear();
    dialogs.answer(mrYes);
    frm->sbtCancelar->click();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(frm->edtNomeImpo->text(), tax);
    EXPECT_EQ(frm->edtNmGrupo->text(), group);

    // A code that is not stored leaves its description empty after verify.
    exec("UPDATE PARAMFISCAL SET CDIMPATIVPER = NULL");
    frm->sbtVerificar->click();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    // The old name must not stay beside an empty code, while the group, whose code is still
    // stored, keeps its own.
    EXPECT_TRUE(frm->edtNomeImpo->text().isEmpty());
    EXPECT_EQ(frm->edtNmGrupo->text(), group);
}

TEST_F(CommandsTest, VerifyOnTheReportPageReloadsTheChosenReportsOfTheTypedTax)
{
    struct Case {
        const char* name;
        TMenuItem* TfrmParamFiscal::*page;
        const char* tax;
        bool reportsReloaded;
    };
    // Reloading the reports needs both conditions, so the second and third rows each take one
    // away: the tax code in one, the report page in the other.
    const Case cases[] = {{"report page, tax typed", &TfrmParamFiscal::mnuRelatFisc, "1", true},
                          {"report page, no tax", &TfrmParamFiscal::mnuRelatFisc, "", false},
                          {"general page, tax typed", &TfrmParamFiscal::mnuParamGer, "1", false}};
    TfrmParamFiscal* frm = openOn(&TfrmParamFiscal::mnuRelatFisc);
    ASSERT_NE(frm, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (frm->*c.page)->trigger();
        frm->medCdImposto->setText(c.tax);
        // Earlier rounds and the opening have made calls of their own, so the checks below compare
        // differences and not totals.
        const int parameters = calls("GetParametro");
        const int reports = calls("GetRelatImpos");
        // The handler is called directly, so it runs whether or not the button is enabled on the
        // page at hand.
        frm->sbtVerificarClick(frm->sbtVerificar);
        EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
        EXPECT_EQ(calls("GetParametro"), parameters + 1);
        // With tax "1" the count rises by one on the report page and by none on the general page,
        // whereas the parameters are loaded again in each case.
        EXPECT_EQ(calls("GetRelatImpos"), reports + (c.reportsReloaded ? 1 : 0));
        if (c.reportsReloaded) EXPECT_FALSE(frm->edtNmImposto->text().isEmpty());
    }
}

}  // namespace
