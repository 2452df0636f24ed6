// The operation-type lists of billing: each stored row is checked against the server,
// sent at once and the list reloaded.
#include "billing_fixture.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/progress_window.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

namespace {

// Lets a test name a list by its flag, "C" or "D", so the same steps run on both grids and their
// data sets.
class OperationTypesTest : public BillingTest {
protected:
    // Any text other than "C" selects the deducting list, so a mistyped side is not reported.
    TDBGrid* gridOf(const QString& side) const { return side == "C" ? frm->dbgCompoeFat : frm->dbgDeduzFat; }
    TClientDataSet* setOf(const QString& side) const { return side == "C" ? frm->cdsTpOperComp : frm->cdsTpOperDed; }

    // Adds a row at the end of a list with the Insert key and types its code.
    void typeNewRow(const QString& side, const QString& code)
    {
        // The click gives the grid the focus, without which Insert would go to another widget. The
        // state is asserted before typing, so that the code cannot end up in an existing row.
        clickCell(gridOf(side), 0, 0);
        key(Qt::Key_Insert);
        ASSERT_EQ(setOf(side)->State(), DataSetState::Insert);
        type(code);
    }
    // Closes the cell and moves to the row above, which stores the row.
    void storeByLeaving()
    {
        // Two keys are needed: Return only closes the cell editor, and the row is stored when Up
        // moves off it.
        key(Qt::Key_Return);
        key(Qt::Key_Up);
    }
    // With no message yet, the index is -1 and value() returns an empty text, so the comparison
    // fails instead of reading outside the list.
    QString lastMessage() const { return dialogs.messageTexts().value(dialogs.messageTexts().size() - 1); }
};

TEST_F(OperationTypesTest, BlankCodeIsRefusedBeforeTheServerIsAskedAndTheRowStaysOpen)
{
    openBilling();
    TDBGrid* grid = frm->dbgCompoeFat;
    clickCell(grid, 0, 0);
    key(Qt::Key_F2);
    // Two presses empty the two-digit code "50" of the first row.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    key(Qt::Key_Return);
    // Tries to leave the row, which is what triggers the check. The row must stay current, in edit
    // and with its code cell selected, so the user can go on typing.
    key(Qt::Key_Down);

    EXPECT_EQ(dialogs.messageTexts(), QStringList{"Tipo de Operação deve ser informado."});
    EXPECT_EQ(frm->cdsTpOperComp->State(), DataSetState::Edit);
    // Records are numbered from 0, so this is still the first row.
    EXPECT_EQ(frm->cdsTpOperComp->RecNo(), 0);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->SelectedIndex(), 0);
    // The blank is found on the client: neither the lookup nor the send reaches the server.
    EXPECT_EQ(calls("GetVdTipoOper"), 0);
    EXPECT_EQ(calls("SetTpOperFat"), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM TPOPERFAT WHERE CDTIPOOPER = '50'").toInt(), 1);
}

TEST_F(OperationTypesTest, AStoredRowStoredAgainWithItsOwnCodeIsRefusedAsAlreadyListed)
{
    openBilling();
    clickCell(frm->dbgCompoeFat, 0, 0);
    key(Qt::Key_F2);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    type("50");
    // Typing the same code again still leaves the row in edit, so moving off it goes through the
    // check even though the value is unchanged.
    EXPECT_EQ(frm->cdsTpOperComp->State(), DataSetState::Edit);
    key(Qt::Key_Return);
    key(Qt::Key_Down);
    // Its type already carries the flag: the row stays open and nothing is sent.
    EXPECT_EQ(dialogs.messageTexts(), QStringList{"Tipo de Operação já cadastrado."});
    EXPECT_EQ(frm->cdsTpOperComp->State(), DataSetState::Edit);
    // One lookup and no send: the refusal follows from the server's answer, unlike that of a blank
    // code.
    EXPECT_EQ(calls("GetVdTipoOper"), 1);
    EXPECT_EQ(calls("SetTpOperFat"), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM TPOPERFAT WHERE IDTPFATAPURA = 'C'").toInt(), 4);
}

TEST_F(OperationTypesTest, TypesInEitherListOrNotAdmittedForTheListAreRefused)
{
    // An exit type that deducts billing stands in the other list of the compose side.
    exec("INSERT INTO TPOPERFAT (CDTIPOOPER, IDTPFATAPURA) VALUES ('52', 'D')");
    // The screen opens after the insert, so the deducting list is loaded with "52" already in it.
    openBilling();
    // The typed and the looked-up code differ where one digit is fitted to two, as "2" to "02".
    // "51" appears twice because the answer depends on the list: already present for composing,
    // not admitted for deducting.
    const struct {
        const char* side;
        const char* typed;
        const char* stored;  // the code as it is looked up
        const char* message;
    } cases[] = {
        {"C", "51", "51", "Tipo de Operação já cadastrado."},  // already in the same list
        {"C", "52", "52", "Tipo de Operação já cadastrado."},  // already in the other list
        {"D", "5", "05", "Tipo de Operação já cadastrado."},   // one digit, fitted to "05"
        {"C", "2", "02", "Tipo de Operação inválido para compor faturamento."},
        {"C", "99", "99", "Tipo de Operação inválido para compor faturamento."},
        {"D", "51", "51", "Tipo de Operação inválido para deduzir faturamento."},
    };
    // A running total. Each case must add exactly one message and one lookup, so after the third
    // case both stand at 3.
    int asked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.side) + " " + c.typed);
        typeNewRow(c.side, c.typed);
        storeByLeaving();
        ++asked;
        TClientDataSet* cds = setOf(c.side);
        EXPECT_EQ(lastMessage(), QString(c.message));
        EXPECT_EQ(dialogs.messageTexts().size(), asked);
        EXPECT_EQ(cds->State(), DataSetState::Insert);
        EXPECT_EQ(cds->FieldByName("CDTIPOOPER")->AsString(), QString(c.stored));
        EXPECT_EQ(QApplication::focusWidget(), gridOf(c.side));
        EXPECT_EQ(gridOf(c.side)->SelectedIndex(), 0);
        EXPECT_EQ(calls("GetVdTipoOper"), asked);
        // Drops the refused row. The next case needs a list in browse, and the open row would
        // otherwise be checked again when the next click leaves it.
        key(Qt::Key_Escape);
        EXPECT_EQ(cds->State(), DataSetState::Browse);
    }
    EXPECT_EQ(calls("SetTpOperFat"), 0);
    // The five rows stored at the start plus the "52" inserted above; no refused code was added.
    EXPECT_EQ(value("SELECT COUNT(*) FROM TPOPERFAT").toInt(), 6);
}

TEST_F(OperationTypesTest, AValidTypeIsStoredWithItsFlagAndTheListReloadsOnItsFirstRow)
{
    openBilling();
    ProgressSpy progress;
    // Opening the screen has loaded the lists already, so the reload is measured against this
    // count.
    const int loads = calls("GetTpOperFat");
    typeNewRow("D", "2");
    storeByLeaving();

    EXPECT_TRUE(dialogs.messageTexts().isEmpty()) << dialogs.messageTexts().join('\n').toStdString();
    EXPECT_EQ(value("SELECT IDTPFATAPURA FROM TPOPERFAT WHERE CDTIPOOPER = '02'").toString(), "D");
    EXPECT_EQ(calls("SetTpOperFat"), 1);
    EXPECT_EQ(calls("GetTpOperFat"), loads + 1);
    TClientDataSet* cds = frm->cdsTpOperDed;
    EXPECT_EQ(cds->State(), DataSetState::Browse);
    // Nothing may stay pending after the reload, or a later store would send this row a second
    // time.
    EXPECT_EQ(cds->ChangeCount(), 0);
    // The new "02" joins the "05" that was there and comes before it, which is why record 0 is the
    // new one.
    EXPECT_EQ(cds->RecordCount(), 2);
    EXPECT_EQ(cds->RecNo(), 0);
    EXPECT_EQ(cds->FieldByName("CDTIPOOPER")->AsString(), "02");
    EXPECT_EQ(shown(frm->dbgDeduzFat, 0, 1), "Compra para Industrialização");
    EXPECT_EQ(shown(frm->dbgDeduzFat, 0, 2), "E");
    ASSERT_EQ(progress.shown.size(), 1);
    // Only the end of the text is compared; what stands before the colon is left open.
    EXPECT_TRUE(progress.shown.at(0).endsWith(": Atualizando informações no servidor...")) << progress.shown.at(0).toStdString();
    // No progress window may be left once the store is done.
    EXPECT_EQ(ShowAviWindow(), nullptr);
}

TEST_F(OperationTypesTest, TheEditButtonPicksACandidateThatIsStoredWhenTheRowIsLeft)
{
    openBilling();
    TDBGrid* grid = frm->dbgCompoeFat;
    clickCell(grid, 0, 0);
    key(Qt::Key_Insert);
    ASSERT_TRUE(grid->EditButton()->isVisible());
    ProgressSpy progress;
    // The choice is scripted before the click, because the list opens and is answered while the
    // click is handled.
    dialogs.pickRow(0);
    QTest::mouseClick(grid->EditButton(), Qt::LeftButton);
    flush();

    ASSERT_EQ(dialogs.calls().size(), 1);
    const PickRequest& pick = dialogs.calls().at(0).pick;
    EXPECT_EQ(pick.title, "Tipo de Operação");
    ASSERT_EQ(pick.columns.size(), 2);
    ASSERT_FALSE(pick.rows.isEmpty());
    EXPECT_EQ(pick.rows.at(0).at(0), "52");  // the first exit type in neither list
    ASSERT_EQ(progress.shown.size(), 1);
    EXPECT_TRUE(progress.shown.at(0).endsWith(": Tipo de Operação")) << progress.shown.at(0).toStdString();
    EXPECT_EQ(ShowAviWindow(), nullptr);
    // The position of the new row is asked of the data set, not assumed, and is then used to read
    // the grid.
    const int row = frm->cdsTpOperComp->RecNo();
    EXPECT_EQ(shown(grid, row, 0), "52");
    EXPECT_EQ(shown(grid, row, 1), "Venda para Entrega Futura");
    EXPECT_EQ(shown(grid, row, 2), "S");
    EXPECT_TRUE(frm->cdsTpOperComp->FieldByName("IDTPFATAPURA")->IsNull());  // set when stored

    // Picking only fills the row. It is stored when Up leaves it, and the flag "C" is written
    // then, bringing the four composing types to five.
    key(Qt::Key_Up);
    EXPECT_TRUE(dialogs.messageTexts().isEmpty()) << dialogs.messageTexts().join('\n').toStdString();
    EXPECT_EQ(value("SELECT IDTPFATAPURA FROM TPOPERFAT WHERE CDTIPOOPER = '52'").toString(), "C");
    EXPECT_EQ(frm->cdsTpOperComp->RecordCount(), 5);
}

TEST_F(OperationTypesTest, TheEditButtonDoesNothingOnOtherColumnsAndAsksNothingWhileBrowsing)
{
    openBilling();
    TDBGrid* grid = frm->dbgCompoeFat;
    clickCell(grid, 0, 0);
    ASSERT_EQ(frm->cdsTpOperComp->State(), DataSetState::Browse);
    EXPECT_FALSE(grid->EditButton()->isVisible());
    ProgressSpy progress;
    // The button is hidden while browsing, so its handler is called directly. It shows one
    // progress window but opens no list.
    frm->dbgCompoeFatEditButtonClick(grid);
    EXPECT_EQ(progress.shown.size(), 1);
    EXPECT_EQ(ShowAviWindow(), nullptr);

    key(Qt::Key_Insert);
    // Only column 0, the code, has a list to pick from. The other two columns are tried on both
    // grids, four calls in all.
    for (int column : {1, 2}) {
        grid->SetSelectedIndex(column);
        frm->dbgDeduzFat->SetSelectedIndex(column);
        frm->dbgCompoeFatEditButtonClick(grid);
        frm->dbgDeduzFatEditButtonClick(frm->dbgDeduzFat);
    }
    // Still the single window from the call made while browsing: none of the four later calls
    // added one.
    EXPECT_EQ(progress.shown.size(), 1);
    EXPECT_EQ(calls("GetVdTipoOper"), 0);
    EXPECT_TRUE(dialogs.calls().isEmpty());
}

TEST_F(OperationTypesTest, DeletingARowSendsThatDeletionAndReloads)
{
    openBilling();
    const int loads = calls("GetTpOperFat");
    clickCell(frm->dbgCompoeFat, 0, 0);
    // Makes sure of the row before deleting it, since the queries below look for this code.
    ASSERT_EQ(frm->cdsTpOperComp->FieldByName("CDTIPOOPER")->AsString(), "50");
    dialogs.answer(mrYes);
    key(Qt::Key_Delete);

    EXPECT_EQ(dialogs.unanswered(), 0);
    EXPECT_EQ(calls("SetTpOperFat"), 1);
    EXPECT_EQ(calls("GetTpOperFat"), loads + 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM TPOPERFAT WHERE CDTIPOOPER = '50'").toInt(), 0);
    // Five types were stored and only one may go, so the send must have carried this deletion
    // alone.
    EXPECT_EQ(value("SELECT COUNT(*) FROM TPOPERFAT").toInt(), 4);
    EXPECT_EQ(frm->cdsTpOperComp->RecordCount(), 3);
    // The list is back on its first row, now "51" as "50" is gone.
    EXPECT_EQ(frm->cdsTpOperComp->RecNo(), 0);
    EXPECT_EQ(frm->cdsTpOperComp->FieldByName("CDTIPOOPER")->AsString(), "51");
}

TEST_F(OperationTypesTest, ARefusedSendPutsTheListBackAsLoaded)
{
    // The trigger makes the database itself refuse the insert. The code used below passes the
    // checks on the type, so the failure comes from the send and not from the validation.
    exec("CREATE TRIGGER trgRecusaTpOperFat BEFORE INSERT ON TPOPERFAT BEGIN SELECT RAISE(ABORT, 'inclusão recusada'); END");
    openBilling();
    const int loads = calls("GetTpOperFat");
    typeNewRow("D", "02");
    storeByLeaving();

    ASSERT_EQ(errors().size(), 1);
    // Only the trigger's own words are looked for, as the message may carry other text around
    // them.
    EXPECT_TRUE(errors().at(0).contains("inclusão recusada")) << errors().at(0).toStdString();
    EXPECT_EQ(calls("SetTpOperFat"), 1);
    EXPECT_EQ(calls("GetTpOperFat"), loads);  // no reload after a refused send
    TClientDataSet* cds = frm->cdsTpOperDed;
    EXPECT_EQ(cds->State(), DataSetState::Browse);
    // The refused row must not stay among the pending changes, where a later store would send it
    // again.
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(cds->RecordCount(), 1);
    EXPECT_EQ(shown(frm->dbgDeduzFat, 0, 0), "05");
    // The progress window has to close on the failing path too.
    EXPECT_EQ(ShowAviWindow(), nullptr);
    EXPECT_EQ(value("SELECT COUNT(*) FROM TPOPERFAT WHERE CDTIPOOPER = '02'").toInt(), 0);
}

}  // namespace
