// An edit of a parameter record is never lost: closing asks first, verify asks first, the
// confirm pair stays while either record is edited, and after a send the screen shows the
// row the server holds.
#include "Cli_fis01500/support/screen_fixture.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"
#include "Pkg_fis01500/fis01500.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/db_date_edit.h"
#include "platform/ui/menu_item.h"
#include "platform/ui/page_control.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>
#include <functional>

namespace {

// Anything other than "S" becomes "S", an empty value included. Flipping twice gives back the
// first value only for "S" and "N".
QString flipped(const QString& flag) { return flag == "S" ? "N" : "S"; }

// Kept as UTF-8 bytes because of the accents, so it has to go through QString::fromUtf8 before it
// is compared.
const char* const kCloseQuestion = "Há alterações não confirmadas. Deseja confirmá-las antes de fechar?";

class PendingEditsTest : public FrameTest {
protected:
    TfrmParamFiscal* openOnGeneralPage()
    {
        // A case that closes the shell leaves it hidden, and the next case needs it visible again
        // before it opens the screen.
        if (!shell->isVisible()) shell->show();
        TfrmParamFiscal* frm = openActive();
        if (!frm) return nullptr;
        frm->mnuParamGer->trigger();
        return frm;
    }

    // The shell's "Sair" item.
    QAction* exitItem() const
    {
        // Looks one level deep, through the items of each top menu. The text must match with its
        // ampersand, and null comes back if no item has it.
        for (QAction* menu : shell->menuBar()->actions())
            if (menu->menu())
                for (QAction* a : menu->menu()->actions())
                    if (a->text() == QLatin1String("&Sair")) return a;
        return nullptr;
    }

    // The questions asked so far with the close question's text.
    int closeQuestions() const
    {
        int n = 0;
        // Text, kind and the three buttons must all match, so the right question asked without a
        // Cancel button is not counted.
        for (const auto& c : dialogs.messages())
            if (c.text == QString::fromUtf8(kCloseQuestion) && c.type == mtConfirmation &&
                c.buttons == (mbYes | mbNo | mbCancel))
                ++n;
        return n;
    }
};

TEST_F(PendingEditsTest, ClosingWithAPendingEditAsksToConfirmDiscardOrStay)
{
    struct Case {
        const char* name;
        // The way of closing is a function, so the button, the menu item and the shell all pass
        // through the same checks.
        std::function<void(TfrmParamFiscal*)> close;
        int answer;
        bool stored;
        bool staysOpen;
    };
    // The form sits inside an MDI sub-window, and closing that window is what its close button
    // does.
    const auto closeButton = [](TfrmParamFiscal* frm) {
        qobject_cast<QMdiSubWindow*>(frm->parentWidget())->close();
    };
    // A failed assertion leaves only this lambda. The case then fails again below, because no
    // question was asked.
    const auto exitMenu = [this](TfrmParamFiscal*) {
        QAction* exit = exitItem();
        ASSERT_NE(exit, nullptr);
        exit->trigger();
    };
    const auto closeShell = [this](TfrmParamFiscal*) { shell->close(); };
    // The close button is tried with all three answers, the other two ways with staying and one
    // more answer each.
    const Case cases[] = {
        {"close button, confirm", closeButton, mrYes, true, false},
        {"close button, discard", closeButton, mrNo, false, false},
        {"close button, stay", closeButton, mrCancel, false, true},
        {"Sair, confirm", exitMenu, mrYes, true, false},
        {"Sair, stay", exitMenu, mrCancel, false, true},
        {"closing the shell, discard", closeShell, mrNo, false, false},
        {"closing the shell, stay", closeShell, mrCancel, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmParamFiscal* frm = openOnGeneralPage();
        ASSERT_NE(frm, nullptr);
        // The number of questions is checked as an absolute 1, so messages of the previous case
        // have to go first.
        dialogs.clear();
        const QString stored = value("SELECT IDCONSINSESTA FROM PARAMFISCAL").toString();
        const int sends = calls("SetParamFiscal");
        frm->sbtAlterar->click();
        frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->SetAsString(flipped(stored));

        // The answer is set before closing, because the question is asked while the close is still
        // running.
        dialogs.answer(c.answer);
        c.close(frm);
        flush();

        EXPECT_EQ(closeQuestions(), 1);
        EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
        // With "N" stored and "S" typed, confirming leaves "S" in the database, while discarding
        // or staying leaves "N".
        EXPECT_EQ(value("SELECT IDCONSINSESTA FROM PARAMFISCAL").toString(), c.stored ? flipped(stored) : stored);
        // A send is expected only for a confirm. Staying or discarding must not reach the server.
        EXPECT_EQ(calls("SetParamFiscal") - sends, c.stored ? 1 : 0);
        EXPECT_EQ(boStCriado, c.staysOpen);
        if (c.staysOpen) {
            // Checked before frm is used again: only if the screen is still the same object may
            // its members be read.
            ASSERT_EQ(frmParamFiscal, frm);
            EXPECT_TRUE(shell->isVisible());
            EXPECT_TRUE(frm->cdsParamFiscal->IsEditing());
            // Staying keeps the typed value as well as the edit state.
            EXPECT_EQ(frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->AsString(), flipped(stored));
            // The screen is closed here so that the next case can open a fresh one.
            closeScreen();  // discarding the edit
            EXPECT_FALSE(boStCriado);
        }
        // Back to the sample row for the next case.
        exec(QStringLiteral("UPDATE PARAMFISCAL SET IDCONSINSESTA = '%1'").arg(stored));
    }
}

TEST_F(PendingEditsTest, AConfirmOnCloseThatFailsACheckKeepsTheScreenOpenOnTheFailingControl)
{
    TfrmParamFiscal* frm = openOnGeneralPage();
    ASSERT_NE(frm, nullptr);
    frm->sbtAlterar->click();
    // An empty start date makes the confirm fail its check on the client, so nothing is sent.
    frm->cdsParamFiscal->FieldByName("DTININFFORPER")->Clear();

    dialogs.answer(mrYes);
    qobject_cast<QMdiSubWindow*>(frm->parentWidget())->close();
    flush();

    EXPECT_EQ(closeQuestions(), 1);
    // Compares the whole list, so a second message after the first failed check would fail the
    // test.
    EXPECT_EQ(errors(), QStringList{"Data inicial para notas fiscais fora do período deve ser informado."});
    ASSERT_TRUE(boStCriado);
    EXPECT_TRUE(frm->cdsParamFiscal->IsEditing());
    EXPECT_EQ(calls("SetParamFiscal"), 0);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // The date control may pass the focus to an inner widget, so one of its descendants counts
    // too.
    EXPECT_TRUE(focused == frm->dbdForaPeriodo || frm->dbdForaPeriodo->isAncestorOf(focused))
        << focused->objectName().toStdString();
}

TEST_F(PendingEditsTest, ClosingWithoutAnEditAsksNothing)
{
    TfrmParamFiscal* frm = openOnGeneralPage();
    ASSERT_NE(frm, nullptr);
    qobject_cast<QMdiSubWindow*>(frm->parentWidget())->close();
    flush();
    EXPECT_FALSE(boStCriado);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

// After a general-page confirm that stored the general record (or had it refused) and
// then stopped at the fiscal record, that record is still being edited.
class StoppedConfirmTest : public PendingEditsTest, public ::testing::WithParamInterface<bool> {
protected:
    // true: the general record is stored and a fiscal check stops; false: the general
    // record is refused by the database.
    TfrmParamFiscal* stopConfirm()
    {
        // Null is passed on to the test, which asserts on it before using the form.
        TfrmParamFiscal* frm = openOnGeneralPage();
        if (!frm) return nullptr;
        // The trigger makes the database abort every update of the general record. It stays in
        // place for the rest of the test, so a later confirm succeeds only if it leaves that
        // record alone.
        if (!GetParam())
            exec("CREATE TRIGGER recusa_geral BEFORE UPDATE ON PARAMGERAL BEGIN SELECT RAISE(ABORT, 'Geral recusado'); END");
        frm->sbtAlterar->click();
        // Changes the general record too, so that the confirm has something to store or to have
        // refused.
        frm->cdsParamGeral->FieldByName("CDPICTCFIS")->SetAsString("99.99.99");
        // Asking for the adjustment while its code is empty is what the fiscal check stops at.
        frm->cdsParamFiscal->FieldByName("IDGERAJUSAUTSPED")->SetAsString("S");
        frm->cdsParamFiscal->FieldByName("CDAJUSTE")->Clear();
        frm->cdsParamFiscal->FieldByName("DSGERAJUSAUTSPED")->SetAsString("Meu ajuste");
        frm->sbtConfirmar->click();
        // One error in both variants: after a refused general record the confirm stops and does
        // not go on to report the missing code.
        EXPECT_EQ(errors().size(), 1);
        // The general record is out of edit in either variant, so only the fiscal record keeps the
        // screen in its editing state.
        EXPECT_EQ(frm->cdsParamGeral->State(), DataSetState::Browse);
        EXPECT_TRUE(frm->cdsParamFiscal->IsEditing());
        // Lets the tests count messages from zero after the error expected here.
        dialogs.clear();
        return frm;
    }
};

TEST_P(StoppedConfirmTest, TheConfirmPairStaysWhileTheFiscalRecordIsEdited)
{
    TfrmParamFiscal* frm = stopConfirm();
    ASSERT_NE(frm, nullptr);
    EXPECT_TRUE(frm->sbtConfirmar->Enabled());
    EXPECT_TRUE(frm->sbtCancelar->Enabled());
    EXPECT_TRUE(frm->mnuConfirmar->Enabled());
    EXPECT_TRUE(frm->mnuCancelar->Enabled());
    EXPECT_FALSE(frm->sbtAlterar->Enabled());
    EXPECT_FALSE(frm->sbtVerificar->Enabled());
    EXPECT_FALSE(frm->mnuVerificar->Enabled());

    // With the code chosen, the same confirm stores the fiscal record.
    frm->cdsParamFiscal->FieldByName("CDAJUSTE")->SetAsString("05");
    // Only the fiscal record is still being edited. In the refused variant this also shows that
    // the general record is not sent again.
    frm->sbtConfirmar->click();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(value("SELECT DSGERAJUSAUTSPED FROM PARAMFISCAL").toString(), "Meu ajuste");
    EXPECT_FALSE(frm->cdsParamFiscal->IsEditing());
    EXPECT_FALSE(frm->sbtConfirmar->Enabled());
    EXPECT_TRUE(frm->sbtAlterar->Enabled());
}

TEST_P(StoppedConfirmTest, VerifyAsksTheCancelQuestionBeforeReloading)
{
    TfrmParamFiscal* frm = stopConfirm();
    ASSERT_NE(frm, nullptr);
    const int loads = calls("GetParametro");

    dialogs.answer(mrNo);
    // The handler is called directly because the button is disabled in this state, so a click
    // would do nothing.
    frm->sbtVerificarClick(frm->sbtVerificar);  // as the menu item would
    ASSERT_EQ(dialogs.messageTexts(), QStringList{"Deseja cancelar as alterações?"});
    EXPECT_TRUE(frm->cdsParamFiscal->IsEditing());
    EXPECT_EQ(frm->cdsParamFiscal->FieldByName("DSGERAJUSAUTSPED")->AsString(), "Meu ajuste");
    // Answering no must stop before the server is asked, not reload and then restore the typed
    // text.
    EXPECT_EQ(calls("GetParametro"), loads);

    dialogs.answer(mrYes);
    frm->sbtVerificarClick(frm->sbtVerificar);
    // The first question is still in the list, so two means that exactly one more was asked.
    EXPECT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(frm->cdsParamFiscal->State(), DataSetState::Browse);
    // The typed "Meu ajuste" gives way to the value in the database.
    EXPECT_EQ(frm->cdsParamFiscal->FieldByName("DSGERAJUSAUTSPED")->AsString(),
              value("SELECT DSGERAJUSAUTSPED FROM PARAMFISCAL").toString());
    EXPECT_EQ(calls("GetParametro"), loads + 1);
}

// Bool() yields false and true. The names follow the meaning of the parameter in stopConfirm: true
// is the stopped fiscal check, false the refused general record.
INSTANTIATE_TEST_SUITE_P(Causes, StoppedConfirmTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "FiscalCheckAfterGeneralStored" : "GeneralRefused");
});

TEST_F(PendingEditsTest, ARefusedSendShowsTheRowAnotherUserStored)
{
    TfrmParamFiscal* frm = openOnGeneralPage();
    ASSERT_NE(frm, nullptr);
    const QString stored = frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->AsString();
    // The old description is kept to show that a refused send stores none of the user's columns,
    // not even one that nobody else touched.
    const QString description = frm->cdsParamFiscal->FieldByName("DSGERAJUSAUTSPED")->AsString();
    frm->sbtAlterar->click();
    frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->SetAsString(flipped(stored));
    frm->cdsParamFiscal->FieldByName("DSGERAJUSAUTSPED")->SetAsString("Meu ajuste");
    // Another user stores the same column meanwhile, and one more.
    exec(QStringLiteral("UPDATE PARAMFISCAL SET IDCONSINSESTA = '%1', DSDIRARQMAG = '/de/outro/'").arg(flipped(stored)));
    frm->sbtConfirmar->click();

    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().at(0).contains("outro usuário")) << errors().at(0).toStdString();
    EXPECT_EQ(frm->cdsParamFiscal->State(), DataSetState::Browse);
    // This value alone proves little, as both users set the same one. The directory checked next
    // was written only by the other user and shows that the row was read again.
    EXPECT_EQ(frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->AsString(), flipped(stored));
    EXPECT_EQ(frm->cdsParamFiscal->FieldByName("DSDIRARQMAG")->AsString(), "/de/outro/");
    EXPECT_EQ(frm->cdsParamFiscal->FieldByName("DSGERAJUSAUTSPED")->AsString(), description);
    EXPECT_EQ(value("SELECT DSGERAJUSAUTSPED FROM PARAMFISCAL").toString(), description);
    // No change may stay pending, or a later confirm would send the refused values again.
    EXPECT_EQ(frm->cdsParamFiscal->ChangeCount(), 0);
}

TEST_F(PendingEditsTest, AStoredSendShowsWhatAnotherUserStoredMeanwhileAndSaysSo)
{
    TfrmParamFiscal* frm = openOnGeneralPage();
    ASSERT_NE(frm, nullptr);
    const QString stored = frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->AsString();
    // A column this user does not touch, so the other user's change to it does not conflict with
    // the send.
    const QString pending = frm->cdsParamFiscal->FieldByName("IDBLOQNFPENDE")->AsString();
    frm->sbtAlterar->click();
    frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->SetAsString(flipped(stored));
    exec(QStringLiteral("UPDATE PARAMFISCAL SET IDBLOQNFPENDE = '%1'").arg(flipped(pending)));
    frm->sbtConfirmar->click();

    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(value("SELECT IDCONSINSESTA FROM PARAMFISCAL").toString(), flipped(stored));
    EXPECT_EQ(frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->AsString(), flipped(stored));
    // The other user's value reaches the screen although this user only sent another column, so
    // the row is read again after storing.
    EXPECT_EQ(frm->cdsParamFiscal->FieldByName("IDBLOQNFPENDE")->AsString(), flipped(pending));
    EXPECT_EQ(frm->cdsParamFiscal->ChangeCount(), 0);
    // Exactly one message, and an information one: the send succeeded, and the user is only told
    // about the other change.
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().at(0).type, mtInformation);
    EXPECT_TRUE(dialogs.messages().at(0).text.contains("outro usuário")) << dialogs.messages().at(0).text.toStdString();

    // A send that met no change of others says nothing.
    dialogs.clear();
    frm->sbtAlterar->click();
    // Sets the first value back, so this send has a real change to store and its silence is not
    // due to having nothing to send.
    frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->SetAsString(stored);
    frm->sbtConfirmar->click();
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messageTexts().join('\n').toStdString();
    EXPECT_EQ(value("SELECT IDCONSINSESTA FROM PARAMFISCAL").toString(), stored);
}

}  // namespace
