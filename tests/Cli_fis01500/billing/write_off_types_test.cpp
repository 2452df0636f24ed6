// The write-off types: only the flag changes, through its pick list; the grid adds,
// deletes and types nothing.
#include "billing_fixture.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"
#include "Pkg_fis01500/fis01500.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/menu_item.h"
#include "platform/ui/page_control.h"
#include "platform/ui/progress_window.h"

#include <QApplication>
#include <QComboBox>
#include <functional>

namespace {

// Adds the sub-page and a way to change a flag as a user does, through the pick list in the cell.
class WriteOffTypesTest : public BillingTest {
protected:
    void openWriteOffs()
    {
        openBilling();
        // A failed assertion in openBilling returns only from there. Without this check the next
        // line would go on with a screen that did not open properly.
        if (HasFatalFailure()) return;
        clickSubPage(1);
        ASSERT_EQ(frm->pgcFatur->ActivePage(), frm->tshBxOperComp);
        grid = frm->dbgBxOperComp;
    }
    // Opens the flag cell of a row and moves its pick list one item down.
    void nextFlag(int row)
    {
        clickCell(grid, row, 2);
        key(Qt::Key_F2);
        // If no combo box had opened, Down would move to the next row instead of changing the
        // flag.
        ASSERT_NE(qobject_cast<QComboBox*>(QApplication::focusWidget()), nullptr);
        // The items are "Sim" and "Não", so a stored "S" becomes "N". On "Não", the last item,
        // Down changes nothing.
        key(Qt::Key_Down);
    }
    // Null until openWriteOffs has run; a test that calls only openBilling must not use it.
    TDBGrid* grid = nullptr;
};

TEST_F(WriteOffTypesTest, FlagsShowAsSimAndNaoAndAnyOtherStoredValueAsEmpty)
{
    // Stored before the screen opens, so the list loads with a value that is neither flag.
    exec("UPDATE TIPOBAIXAREC SET IDTPFATAPURAB = 'X' WHERE CDTPBAIXAREC = '08'");
    openWriteOffs();
    const struct {
        int row;
        const char* text;
    } cases[] = {{0, "Sim"}, {5, "Não"}, {7, ""}, {8, ""}};  // 08 holds "X", 09 null
    for (const auto& c : cases) EXPECT_EQ(shown(grid, c.row, 2), QString(c.text)) << "row " << c.row;
    // The list offers the two known texts only, so a row shown empty can be given a flag but not
    // be set back to empty.
    EXPECT_EQ(grid->Columns(2)->PickList(), (QStringList{"Sim", "Não"}));
}

TEST_F(WriteOffTypesTest, WrittenTextsStoreOnlyTheirOwnFlags)
{
    openWriteOffs();
    TClientDataSet* cds = frm->cdsBxOperComp;
    TField* flag = cds->FieldByName("IDTPFATAPURAB");
    const struct {
        const char* text;
        const char* stored;
    } cases[] = {{"Não", "N"}, {"Sim", "S"}, {"sim", "S"}, {"N", "S"}, {"", "S"}, {"Talvez", "S"}};
    // All cases run on one row and in this order. "Não" and "Sim" each change the flag, and the
    // later "N", "" and "Talvez" must leave the "S" before them. Even the stored letter "N" is not
    // taken as a text.
    cds->First();
    cds->Edit();
    for (const auto& c : cases) {
        flag->SetText(c.text);
        EXPECT_EQ(flag->AsString(), QString(c.stored)) << c.text;
    }
    // Discards the edit, so nothing is sent to the server.
    cds->Cancel();
}

TEST_F(WriteOffTypesTest, ChangingAFlagAndLeavingTheRowSendsThatChangeAndReloads)
{
    openWriteOffs();
    const int loads = calls("GetBxOperComp");
    ProgressSpy progress;
    nextFlag(0);
    EXPECT_EQ(frm->cdsBxOperComp->State(), DataSetState::Edit);
    EXPECT_EQ(frm->cdsBxOperComp->FieldByName("IDTPFATAPURAB")->AsString(), "N");
    // While a row is being edited the three buttons must be off.
    for (TButtonFlat* b : {frm->sbtIncluir, frm->sbtExcluir, frm->sbtAlterar}) EXPECT_FALSE(b->Enabled()) << b->objectName().toStdString();
    // Row 3 is not the current one, so this is a real click that leaves row 0 and thereby stores
    // it.
    clickCell(grid, 3, 0);

    EXPECT_TRUE(dialogs.messageTexts().isEmpty()) << dialogs.messageTexts().join('\n').toStdString();
    EXPECT_EQ(calls("SetBxOperComp"), 1);
    EXPECT_EQ(calls("GetBxOperComp"), loads + 1);
    EXPECT_EQ(value("SELECT IDTPFATAPURAB FROM TIPOBAIXAREC WHERE CDTPBAIXAREC = '01'").toString(), "N");
    // Three types held "N" before; the changed one makes four, so no other row was touched.
    EXPECT_EQ(value("SELECT COUNT(*) FROM TIPOBAIXAREC WHERE IDTPFATAPURAB = 'N'").toInt(), 4);
    EXPECT_EQ(frm->cdsBxOperComp->State(), DataSetState::Browse);
    EXPECT_EQ(frm->cdsBxOperComp->ChangeCount(), 0);
    EXPECT_EQ(shown(grid, 0, 2), "Não");
    ASSERT_EQ(progress.shown.size(), 1);
    EXPECT_EQ(ShowAviWindow(), nullptr);
}

TEST_F(WriteOffTypesTest, NoKeyAddsDeletesOrTypes)
{
    openWriteOffs();
    TClientDataSet* cds = frm->cdsBxOperComp;
    const int rows = cds->RecordCount();
    dialogs.answer(mrYes);  // were a deletion asked, it would be confirmed
    // Starts on the last row, where Down has no next row to go to and could only append one.
    clickCell(grid, rows - 1, 0);
    for (int k : {Qt::Key_Down, Qt::Key_Insert, Qt::Key_Delete}) {
        // Each of the three keys is tried alone and with Ctrl, six presses in all, and must leave
        // both the row count and the browse state as they were.
        for (Qt::KeyboardModifiers m : {Qt::NoModifier, Qt::ControlModifier}) {
            key(k, m);
            EXPECT_EQ(cds->RecordCount(), rows) << k << " " << m;
            EXPECT_EQ(cds->State(), DataSetState::Browse) << k << " " << m;
        }
    }
    // The toolbar's include adds nothing either.
    frm->sbtIncluirClick(frm->sbtIncluir);
    EXPECT_EQ(cds->RecordCount(), rows);

    // Typing into the flag cell, closed or open, changes nothing.
    clickCell(grid, 0, 2);
    // With the cell closed, not even the flag letters may put the row into edit.
    for (const QString& typed : {"N", "S", "x", " "}) {
        type(typed);
        EXPECT_EQ(cds->State(), DataSetState::Browse) << typed.toStdString();
    }
    key(Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget());
    ASSERT_NE(combo, nullptr);
    // By default a QComboBox jumps to the item that starts with a typed letter, so "N" would
    // select "Não". The text must stay "Sim" and the row in browse.
    for (const QString& typed : {"N", "S", "x"}) {
        type(typed);
        EXPECT_EQ(combo->currentText(), "Sim") << typed.toStdString();
        EXPECT_EQ(cds->State(), DataSetState::Browse) << typed.toStdString();
    }
    key(Qt::Key_Escape);
    // The confirmation queued at the start was never used, so no key led to a question.
    EXPECT_EQ(dialogs.calls().size(), 0);
    EXPECT_EQ(calls("SetBxOperComp"), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM TIPOBAIXAREC").toInt(), rows);
}

TEST_F(WriteOffTypesTest, ARefusedSendPutsTheFlagBack)
{
    // Makes the database refuse the update, so the change passes the client and fails when it is
    // sent.
    exec("CREATE TRIGGER trgRecusaBaixa BEFORE UPDATE ON TIPOBAIXAREC BEGIN SELECT RAISE(ABORT, 'alteração recusada'); END");
    openWriteOffs();
    const int loads = calls("GetBxOperComp");
    nextFlag(0);
    clickCell(grid, 3, 0);

    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().at(0).contains("alteração recusada")) << errors().at(0).toStdString();
    // No reload takes place, so the "Sim" checked below must come from undoing the change locally.
    EXPECT_EQ(calls("GetBxOperComp"), loads);
    EXPECT_EQ(frm->cdsBxOperComp->ChangeCount(), 0);
    EXPECT_EQ(frm->cdsBxOperComp->State(), DataSetState::Browse);
    EXPECT_EQ(shown(grid, 0, 2), "Sim");
    EXPECT_EQ(ShowAviWindow(), nullptr);
    EXPECT_EQ(value("SELECT IDTPFATAPURAB FROM TIPOBAIXAREC WHERE CDTPBAIXAREC = '01'").toString(), "S");
}

TEST_F(WriteOffTypesTest, ShowingTheSubPageDisablesIncludeDeleteAndAlter)
{
    openBilling();
    // On the operation types, browsing a list with rows, the three are available.
    for (TButtonFlat* b : {frm->sbtIncluir, frm->sbtExcluir, frm->sbtAlterar}) ASSERT_TRUE(b->Enabled()) << b->objectName().toStdString();
    // The buttons were seen enabled just before, so it is this change of sub-page that switches
    // them off.
    clickSubPage(1);
    for (TButtonFlat* b : {frm->sbtIncluir, frm->sbtExcluir, frm->sbtAlterar}) EXPECT_FALSE(b->Enabled()) << b->objectName().toStdString();
}

TEST_F(WriteOffTypesTest, AfterEveryReloadNoCommandAddsOrMovesTheUsersRow)
{
    openWriteOffs();
    TClientDataSet* cds = frm->cdsBxOperComp;
    const int rows = cds->RecordCount();
    nextFlag(0);
    clickCell(grid, 3, 0);  // stores the flag; the list is read again
    ASSERT_EQ(calls("SetBxOperComp"), 1);
    ASSERT_EQ(cds->State(), DataSetState::Browse);
    clickCell(grid, 4, 0);  // the row the user chooses
    ASSERT_EQ(cds->RecNo(), 4);

    // Pairs the way the list gets reloaded with a name for the failure trace.
    struct Case {
        const char* name;
        std::function<void()> reload;
    };
    // The first case does nothing itself, because the store above has already reloaded the list.
    // The second reads it again through the verify button.
    const Case cases[] = {
        {"after the store", [] {}},
        {"after verify", [this] { frm->sbtVerificar->click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.reload();
        // The data set and the grid each keep a current row. Both must still be on row 4, or a
        // later command would act on a row other than the one shown.
        EXPECT_EQ(cds->RecNo(), 4);
        EXPECT_EQ(grid->currentIndex().row(), 4);
        for (TButtonFlat* b : {frm->sbtIncluir, frm->sbtExcluir, frm->sbtAlterar})
            EXPECT_FALSE(b->Enabled()) << b->objectName().toStdString();
        // The menu items are a second way to the same commands and must be off together with the
        // buttons.
        for (TMenuItem* m : {frm->mnuIncluir, frm->mnuExcluir, frm->mnuAlterar})
            EXPECT_FALSE(m->Enabled()) << m->objectName().toStdString();
        // Include, however it is reached, adds nothing and leaves the user's row current.
        frm->sbtIncluirClick(frm->sbtIncluir);
        EXPECT_EQ(cds->RecordCount(), rows);
        EXPECT_EQ(cds->RecNo(), 4);
    }
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messageTexts().join('\n').toStdString();
}

TEST_F(WriteOffTypesTest, ClosingWithAChangedFlagAsksAndConfirmStoresIt)
{
    openWriteOffs();
    nextFlag(0);
    // The row has not been left, so the flag is changed but not yet stored when the screen is
    // closed.
    ASSERT_EQ(frm->cdsBxOperComp->State(), DataSetState::Edit);
    dialogs.answer(mrYes);
    frm->close();
    flush();
    ASSERT_EQ(dialogs.messages().size(), 1);
    // The question also offers No and Cancel; only the Yes path is followed here.
    EXPECT_EQ(dialogs.messages().at(0).buttons, mbYes | mbNo | mbCancel);
    EXPECT_FALSE(boStCriado);
    // Yes must store the row that was still open, in a single send. From the close on, the test no
    // longer uses frm, which may be gone by then, and reads the calls and the database.
    EXPECT_EQ(calls("SetBxOperComp"), 1);
    EXPECT_EQ(value("SELECT IDTPFATAPURAB FROM TIPOBAIXAREC WHERE CDTPBAIXAREC = '01'").toString(), "N");
}

}  // namespace
