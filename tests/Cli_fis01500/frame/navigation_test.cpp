// Page changes: what a page loads when it is entered, the toolbar and maintenance menu of
// each page and state, and the pages closed while a record is edited.
#include "Cli_fis01500/support/screen_fixture.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/menu_item.h"
#include "platform/ui/page_control.h"
#include "platform/ui/progress_window.h"

#include <QTest>

namespace {

// Compared with endsWith, so the tests fix only this tail and leave open whatever text stands
// before the colon.
const QString kLoadingParams = QStringLiteral(": Recebendo parâmetros...");

// The maintenance commands in one order: button and menu item of each.
struct Command {
    const char* name;
    // These point to members of the base form. frm->*c.button still works on a TfrmParamFiscal,
    // because a pointer to a base member can be applied to a derived object.
    TButtonFlat* TfrmPadraoSimples::*button;
    TMenuItem* TfrmPadraoSimples::*item;
};
// The position in this table is the index into each bool[7] of expected states below, so
// reordering a row here shifts the meaning of all those lists.
const Command kCommands[] = {
    {"Alterar", &TfrmPadraoSimples::sbtAlterar, &TfrmPadraoSimples::mnuAlterar},
    {"Verificar", &TfrmPadraoSimples::sbtVerificar, &TfrmPadraoSimples::mnuVerificar},
    {"Confirmar", &TfrmPadraoSimples::sbtConfirmar, &TfrmPadraoSimples::mnuConfirmar},
    {"Cancelar", &TfrmPadraoSimples::sbtCancelar, &TfrmPadraoSimples::mnuCancelar},
    {"Incluir", &TfrmPadraoSimples::sbtIncluir, &TfrmPadraoSimples::mnuIncluir},
    {"Excluir", &TfrmPadraoSimples::sbtExcluir, &TfrmPadraoSimples::mnuExcluir},
    {"Procurar", &TfrmPadraoSimples::sbtProcurar, &TfrmPadraoSimples::mnuProcurar},
};

// Taking the array by reference to exactly seven elements makes a longer list a compile error. A
// shorter one still compiles, and its missing entries become false.
void expectCommands(TfrmParamFiscal* frm, const bool (&enabled)[7])
{
    // The 7 is tied to the rows of kCommands and to the parameter type, so a new command needs all
    // three changed together. Button and menu item must agree: {false, true, ...} expects both the
    // button and the item of Alterar off, and both of Verificar on.
    for (int i = 0; i < 7; ++i) {
        const Command& c = kCommands[i];
        EXPECT_EQ((frm->*c.button)->Enabled(), enabled[i]) << "sbt" << c.name;
        EXPECT_EQ((frm->*c.item)->Enabled(), enabled[i]) << "mnu" << c.name;
    }
}

// Adds nothing to FrameTest. It gives these tests their own suite name and is the base of the
// billing fixture further down.
class NavigationTest : public FrameTest {};

// Each entry is expected to cost two GetTpOperFat calls, one for each operation type list, and one
// GetBxOperComp call. The counters therefore go to +2 and +1 after the first entry and to +4 and
// +2 after the second.
TEST_F(NavigationTest, EnteringBillingLoadsItsThreeListsEveryTime)
{
    TfrmParamFiscal* frm = openActive();
    ASSERT_NE(frm, nullptr);
    ProgressSpy progress;
    // Counts are compared with this starting point, so calls made while the screen was opening do
    // not matter.
    const int composing = calls("GetTpOperFat");
    const int writeOffs = calls("GetBxOperComp");

    // The user picks the tab, then the menu item; another client adds a write-off type
    // in between, which the second entry shows.
    frm->pgcPadrao->setCurrentIndex(frm->tshOperFate->PageIndex());
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(calls("GetTpOperFat"), composing + 2);
    EXPECT_EQ(calls("GetBxOperComp"), writeOffs + 1);
    for (TClientDataSet* cds : {frm->cdsTpOperComp, frm->cdsTpOperDed, frm->cdsBxOperComp})
        EXPECT_FALSE(cds->IsEmpty()) << cds->objectName().toStdString();
    // Remembered before the other client's insert. The new row can only appear on the screen if
    // the second entry reads the list again.
    const int rows = frm->cdsBxOperComp->RecordCount();

    // The page has to be left first, otherwise the menu item below would change nothing and a
    // second load could not be told from the first.
    frm->mnuRelatFisc->trigger();
    EXPECT_EQ(frm->pgcPadrao->ActivePage(), frm->tshPadrao);
    exec("INSERT INTO TIPOBAIXAREC (CDTPBAIXAREC, NMTPBAIXAREC, IDTPFATAPURAB) VALUES ('98', 'Baixa nova', 'S')");
    frm->mnuTpOperFat->trigger();
    EXPECT_EQ(frm->pgcPadrao->ActivePage(), frm->tshOperFate);
    EXPECT_EQ(calls("GetTpOperFat"), composing + 4);
    EXPECT_EQ(calls("GetBxOperComp"), writeOffs + 2);
    EXPECT_EQ(frm->cdsBxOperComp->RecordCount(), rows + 1);

    // One progress window for each entry, although an entry makes three server calls. The size is
    // asserted before the texts are read, so a missing window stops the test here.
    ASSERT_EQ(progress.shown.size(), 2);
    for (const QString& s : progress.shown) EXPECT_TRUE(s.endsWith(kLoadingParams)) << s.toStdString();
    // No progress window may be left standing once the lists are loaded.
    EXPECT_EQ(ShowAviWindow(), nullptr);

    // The composing grid receives the focus, on its own sub-page.
    auto* grid = frm->findChild<TDBGrid*>("dbgCompoeFat");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(frm->pgcFatur->ActivePage(), frm->tshOperFat);
    // Asks the form, not the application, for its focus widget, so the answer does not depend on
    // the window being the active one.
    QWidget* focused = frm->focusWidget();
    ASSERT_NE(focused, nullptr);
    // The focus may rest on a child widget inside the grid, which counts as the grid having it.
    EXPECT_TRUE(focused == grid || grid->isAncestorOf(focused)) << focused->objectName().toStdString();
}

TEST_F(NavigationTest, PageMenuItemsChangePageAndCarryTheCheckMark)
{
    TfrmParamFiscal* frm = openActive();
    ASSERT_NE(frm, nullptr);
    EXPECT_TRUE(frm->mnuRelatFisc->Checked());
    // items and pages run in parallel: items[2] must open pages[2]. The loops below use the same
    // index for both.
    TMenuItem* items[] = {frm->mnuRelatFisc, frm->mnuParamGer, frm->mnuParamContr, frm->mnuTpOperFat};
    TTabSheet* pages[] = {frm->tshPadrao, frm->tshParamGeral, frm->tshParamContr, frm->tshOperFate};
    // The report page (0) is active at the start, so each step is a real change of page. Page 1 is
    // reached twice, once from page 2 and once from page 0.
    for (int order : {2, 1, 3, 0, 1}) {
        SCOPED_TRACE(order);
        items[order]->trigger();
        EXPECT_EQ(frm->pgcPadrao->ActivePage(), pages[order]);
        // Checks all four items after each step, so a check mark left behind on the previous
        // page's item fails as well as a missing one.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(items[i]->Checked(), i == order) << items[i]->objectName().toStdString();
    }
    // A tab picked by the user moves the check mark as well.
    frm->pgcPadrao->setCurrentIndex(frm->tshParamContr->PageIndex());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(items[i]->Checked(), i == 2) << items[i]->objectName().toStdString();
}

// The report page offers verify right after opening, but nothing once the user comes back to it
// from another page. Both states are pinned here, so they must not be merged into one expectation.
TEST_F(NavigationTest, ToolbarOfEachParameterPage)
{
    TfrmParamFiscal* frm = openActive();
    ASSERT_NE(frm, nullptr);
    // After opening, the report page offers verify only.
    expectCommands(frm, {false, true, false, false, false, false, false});

    struct Case {
        const char* name;
        TMenuItem* TfrmParamFiscal::*item;
        bool enabled[7];  // Alterar, Verificar, Confirmar, Cancelar, Incluir, Excluir, Procurar
    };
    // The rows run in order on a single form, so each one also tests the change from the page
    // before it. The report page is entered from two different pages for that reason.
    const Case cases[] = {
        {"general", &TfrmParamFiscal::mnuParamGer, {true, true, false, false, false, false, false}},
        {"report", &TfrmParamFiscal::mnuRelatFisc, {false, false, false, false, false, false, false}},
        {"contributions", &TfrmParamFiscal::mnuParamContr, {true, true, false, false, false, false, false}},
        {"report again", &TfrmParamFiscal::mnuRelatFisc, {false, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (frm->*c.item)->trigger();
        expectCommands(frm, c.enabled);
    }
}

TEST_F(NavigationTest, BillingToolbarFollowsTheListLastEntered)
{
    // Must run before the screen opens and loads. Removing the 'D' rows leaves the deducting list
    // empty, while the composing list, whose rows carry 'C', keeps its own.
    exec("DELETE FROM TPOPERFAT WHERE IDTPFATAPURA = 'D'");
    TfrmParamFiscal* frm = openActive();
    ASSERT_NE(frm, nullptr);
    frm->mnuTpOperFat->trigger();
    ASSERT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    // The table below relies on one filled and one empty list. These assertions stop the test if
    // the sample data no longer provides that.
    ASSERT_FALSE(frm->cdsTpOperComp->IsEmpty());
    ASSERT_TRUE(frm->cdsTpOperDed->IsEmpty());

    struct Case {
        const char* name;
        TClientDataSet* TfrmParamFiscal::*list;
        bool edit;
        bool enabled[7];  // Alterar, Verificar, Confirmar, Cancelar, Incluir, Excluir, Procurar
        // Expected state of the three parameter pages and of their menu items, which close while a
        // billing list is being edited.
        bool paramPagesOpen;
    };
    // An empty list leaves only Incluir enabled. An edited row leaves only Confirmar and Cancelar,
    // and is the one case that closes the parameter pages.
    const Case cases[] = {
        {"composing list with rows", &TfrmParamFiscal::cdsTpOperComp, false, {true, true, false, false, true, true, true}, true},
        {"empty deducting list", &TfrmParamFiscal::cdsTpOperDed, false, {false, false, false, false, true, false, false}, true},
        {"composing row edited", &TfrmParamFiscal::cdsTpOperComp, true, {false, false, true, true, false, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet* list = frm->*c.list;
        frm->dtsPadrao->SetDataSet(list);  // as the grid's enter handler does
        // The edit starts after the list has become the current one, so the toolbar has to follow
        // a change of state and not only a change of list.
        if (c.edit) list->Edit();
        expectCommands(frm, c.enabled);
        for (TTabSheet* t : {frm->tshPadrao, frm->tshParamGeral, frm->tshParamContr})
            EXPECT_EQ(t->Enabled(), c.paramPagesOpen) << t->objectName().toStdString();
        EXPECT_EQ(frm->mnuRelatFisc->Enabled(), c.paramPagesOpen);
        EXPECT_EQ(frm->mnuParamGer->Enabled(), c.paramPagesOpen);
        // The billing sub-pages stay open in every case, also during the edit, because the edited
        // record belongs to this page.
        EXPECT_TRUE(frm->tshOperFat->Enabled());
        EXPECT_TRUE(frm->tshBxOperComp->Enabled());

        // The code column offers its search button only in the list being edited.
        auto* composing = frm->findChild<TDBGrid*>("dbgCompoeFat");
        auto* deducting = frm->findChild<TDBGrid*>("dbgDeduzFat");
        ASSERT_NE(composing, nullptr);
        ASSERT_NE(deducting, nullptr);
        // The index is used for Columns() below, so a grid without this column has to stop the
        // test here.
        ASSERT_GE(IndiceCol(composing, "CDTIPOOPER"), 0);
        ASSERT_GE(IndiceCol(deducting, "CDTIPOOPER"), 0);
        EXPECT_EQ(composing->Columns(IndiceCol(composing, "CDTIPOOPER"))->ButtonStyle(), c.edit ? cbsEllipsis : cbsNone);
        EXPECT_EQ(deducting->Columns(IndiceCol(deducting, "CDTIPOOPER"))->ButtonStyle(), cbsNone);
        // Ends the edit without storing it. The check after the loop then shows that the parameter
        // pages open again by themselves.
        if (c.edit) list->Cancel();
    }
    for (TTabSheet* t : {frm->tshPadrao, frm->tshParamGeral, frm->tshParamContr}) EXPECT_TRUE(t->Enabled());
}

TEST_F(NavigationTest, EnteringBillingWhileAParameterRecordIsEditedLoadsButKeepsItsSubPagesClosed)
{
    TfrmParamFiscal* frm = openActive();
    ASSERT_NE(frm, nullptr);
    frm->mnuParamGer->trigger();
    frm->sbtAlterar->click();
    ASSERT_TRUE(frm->cdsParamFiscal->IsEditing());
    // Counted after the edit has begun, so the two further calls come from entering the billing
    // page alone.
    const int loads = calls("GetTpOperFat");
    // The tab stays reachable.
    EXPECT_TRUE(frm->pgcPadrao->isTabEnabled(frm->tshOperFate->PageIndex()));
    // The page is entered through its tab, because its menu item is disabled during the edit, as
    // checked below.
    frm->pgcPadrao->setCurrentIndex(frm->tshOperFate->PageIndex());
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(calls("GetTpOperFat"), loads + 2);
    // The lists are loaded but cannot be worked on: both sub-pages are closed until the parameter
    // record is confirmed or cancelled.
    EXPECT_FALSE(frm->tshOperFat->Enabled());
    EXPECT_FALSE(frm->tshBxOperComp->Enabled());
    EXPECT_FALSE(frm->mnuTpOperFat->Enabled());
    EXPECT_TRUE(frm->cdsParamFiscal->IsEditing());

    // The way back stays open, and there the edit can still be confirmed or cancelled.
    EXPECT_FALSE(frm->tshPadrao->Enabled());
    ASSERT_TRUE(frm->tshParamGeral->Enabled());
    frm->pgcPadrao->setCurrentIndex(frm->tshParamGeral->PageIndex());
    expectCommands(frm, {false, false, true, true, false, false, false});
    // Of the parameter pages only the one holding the edit stays open.
    EXPECT_FALSE(frm->tshParamContr->Enabled());
    // One confirm has to end the edit of both the fiscal and the general record, after which the
    // closed pages open again.
    frm->sbtConfirmar->click();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_FALSE(frm->cdsParamFiscal->IsEditing());
    EXPECT_FALSE(frm->cdsParamGeral->IsEditing());
    for (TTabSheet* t : {frm->tshPadrao, frm->tshParamContr, frm->tshOperFat, frm->tshBxOperComp})
        EXPECT_TRUE(t->Enabled()) << t->objectName().toStdString();
}

}  // namespace

namespace {

// The billing page's commands act on the grid that has the focus.
class BillingCommandsTest : public NavigationTest {
protected:
    enum Grid { Composing, Deducting, WriteOff, Outside };
    // Returns void because ASSERT_EQ needs that. A failed assertion leaves only this helper and
    // the calling test goes on, though it is marked as failed.
    void focusGrid(TfrmParamFiscal* frm, Grid g)
    {
        // The sheet has to be shown before its grid can take the focus. Outside also selects the
        // operation type sheet and then puts the focus on the tab bar, which belongs to no grid.
        frm->pgcFatur->SetActivePage(g == WriteOff ? frm->tshBxOperComp : frm->tshOperFat);
        // The casts give every branch of the conditional the same type, which the differing widget
        // classes need here.
        QWidget* target = g == Composing ? static_cast<QWidget*>(frm->dbgCompoeFat)
                        : g == Deducting ? static_cast<QWidget*>(frm->dbgDeduzFat)
                        : g == WriteOff  ? static_cast<QWidget*>(frm->dbgBxOperComp)
                                         : static_cast<QWidget*>(frm->pgcFatur->tabBar());
        target->setFocus(Qt::OtherFocusReason);
        // Lets pending events run, so that focus handlers have done their work before a test calls
        // a command.
        flush();
        ASSERT_EQ(frm->focusWidget(), target);
    }
};

TEST_F(BillingCommandsTest, EditPutsTheFocusedOperationTypeListIntoEditOnly)
{
    TfrmParamFiscal* frm = openActive();
    ASSERT_NE(frm, nullptr);
    frm->mnuTpOperFat->trigger();
    struct Case {
        const char* name;
        Grid grid;
        // In the write-off case the command has to leave all three lists unedited.
        TClientDataSet* TfrmParamFiscal::*edited;  // null: nothing is edited
    };
    const Case cases[] = {{"composing", Composing, &TfrmParamFiscal::cdsTpOperComp},
                          {"deducting", Deducting, &TfrmParamFiscal::cdsTpOperDed},
                          {"write-off", WriteOff, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        focusGrid(frm, c.grid);
        // Calls the handler directly, so the result depends on the focused grid and not on whether
        // the button is enabled.
        frm->sbtAlterarClick(frm->sbtAlterar);
        // Looks at all three lists, to catch an edit started in the wrong one. The test of
        // c.edited comes first because a null member pointer must not be applied to frm.
        for (TClientDataSet* cds : {frm->cdsTpOperComp, frm->cdsTpOperDed, frm->cdsBxOperComp})
            EXPECT_EQ(cds->IsEditing(), c.edited && cds == frm->*c.edited) << cds->objectName().toStdString();
        if (c.edited) {
            // Cancel discards it after asking.
            dialogs.answer(mrYes);
            frm->sbtCancelar->click();
            EXPECT_FALSE((frm->*c.edited)->IsEditing());
        }
    }
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

TEST_F(BillingCommandsTest, VerifyReloadsOnlyTheFocusedList)
{
    TfrmParamFiscal* frm = openActive();
    ASSERT_NE(frm, nullptr);
    frm->mnuTpOperFat->trigger();
    for (TClientDataSet* cds : {frm->cdsTpOperComp, frm->cdsTpOperDed, frm->cdsBxOperComp}) ASSERT_FALSE(cds->IsEmpty());
    // Another client empties all three lists; each verify shows the change of its own list only.
    exec("DELETE FROM TPOPERFAT");
    exec("UPDATE TIPOBAIXAREC SET IDTPFATAPURAB = 'N'");
    // Leaves one row, so a reloaded write-off list shows exactly 1 record and an old one still
    // shows its earlier count.
    exec("DELETE FROM TIPOBAIXAREC WHERE CDTPBAIXAREC NOT IN (SELECT MIN(CDTPBAIXAREC) FROM TIPOBAIXAREC)");
    const int writeOffRows = frm->cdsBxOperComp->RecordCount();
    // With a single row at the start, reloaded and not reloaded would look the same.
    ASSERT_GT(writeOffRows, 1);

    struct Case {
        const char* name;
        Grid grid;
        // State expected after the case, including what earlier cases reloaded, since the form is
        // shared and a reloaded list stays that way.
        bool composingEmpty, deductingEmpty, writeOffReloaded;
    };
    // The flags build up row by row: nothing at first, then the write-off list, then deducting as
    // well, then composing. Changing the order means working out the flags again.
    const Case cases[] = {{"outside the grids", Outside, false, false, false},
                          {"write-off", WriteOff, false, false, true},
                          {"deducting", Deducting, false, true, true},
                          {"composing", Composing, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        focusGrid(frm, c.grid);
        // A new spy for each case, so the expected size is 1 every time.
        ProgressSpy progress;
        frm->sbtVerificarClick(frm->sbtVerificar);
        EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
        // The progress window is shown even when the focus is outside the grids and no list
        // changes.
        ASSERT_EQ(progress.shown.size(), 1);
        EXPECT_TRUE(progress.shown.at(0).endsWith(kLoadingParams)) << progress.shown.at(0).toStdString();
        EXPECT_EQ(ShowAviWindow(), nullptr);
        EXPECT_EQ(frm->cdsTpOperComp->IsEmpty(), c.composingEmpty);
        EXPECT_EQ(frm->cdsTpOperDed->IsEmpty(), c.deductingEmpty);
        EXPECT_EQ(frm->cdsBxOperComp->RecordCount(), c.writeOffReloaded ? 1 : writeOffRows);
    }
}

TEST_F(BillingCommandsTest, ConfirmStoresTheEditedListWithoutChangingPage)
{
    TfrmParamFiscal* frm = openActive();
    ASSERT_NE(frm, nullptr);
    frm->mnuTpOperFat->trigger();
    focusGrid(frm, Composing);
    // Taken after the page was entered, so its own loads are left out of the count.
    const int composing = calls("GetTpOperFat");
    const int writeOffs = calls("GetBxOperComp");
    // An exit type not yet in either list takes the place of the current one.
    const QString code = value("SELECT MIN(CDTIPOOPER) FROM TIPOOPERAC WHERE IDENTRSAIDOP = 'S' AND CDTIPOOPER NOT IN "
                               "(SELECT CDTIPOOPER FROM TPOPERFAT)")
                             .toString();
    ASSERT_FALSE(code.isEmpty());
    // Kept so that the row can be shown to have been replaced: afterwards the new code is stored
    // and the old one has no row.
    const QString old = frm->cdsTpOperComp->FieldByName("CDTIPOOPER")->AsString();
    frm->sbtAlterarClick(frm->sbtAlterar);
    ASSERT_TRUE(frm->cdsTpOperComp->IsEditing());
    EXPECT_TRUE(frm->sbtConfirmar->Enabled());
    frm->cdsTpOperComp->FieldByName("CDTIPOOPER")->SetAsString(code);
    frm->sbtConfirmar->click();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_FALSE(frm->cdsTpOperComp->IsEditing());
    // An absolute count, as nothing earlier in this test stores an operation type.
    EXPECT_EQ(calls("SetTpOperFat"), 1);
    // The row is stored with 'C', the mark of the composing list it was edited in.
    EXPECT_EQ(value(QStringLiteral("SELECT IDTPFATAPURA FROM TPOPERFAT WHERE CDTIPOOPER = '%1'").arg(code)).toString(), "C");
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM TPOPERFAT WHERE CDTIPOOPER = '%1'").arg(old)).toInt(), 0);
    // The stored list is read again; the other lists are not, so the page was not re-entered.
    EXPECT_EQ(calls("GetTpOperFat"), composing + 1);
    EXPECT_EQ(calls("GetBxOperComp"), writeOffs);
    EXPECT_FALSE(frm->sbtConfirmar->Enabled());
    EXPECT_TRUE(frm->sbtIncluir->Enabled());
    EXPECT_TRUE(frm->tshPadrao->Enabled());
}

TEST_F(BillingCommandsTest, InsertStartsARowWithTheCursorOnTheOperationTypeCode)
{
    TfrmParamFiscal* frm = openActive();
    ASSERT_NE(frm, nullptr);
    frm->mnuTpOperFat->trigger();
    struct Case {
        const char* name;
        Grid grid;
        TDBGrid* TfrmParamFiscal::*view;
        TClientDataSet* TfrmParamFiscal::*list;
    };
    const Case cases[] = {{"composing", Composing, &TfrmParamFiscal::dbgCompoeFat, &TfrmParamFiscal::cdsTpOperComp},
                          {"deducting", Deducting, &TfrmParamFiscal::dbgDeduzFat, &TfrmParamFiscal::cdsTpOperDed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        focusGrid(frm, c.grid);
        TDBGrid* grid = frm->*c.view;
        ASSERT_GE(IndiceCol(grid, "NMTIPOOPER"), 0);
        ASSERT_NE(IndiceCol(grid, "NMTIPOOPER"), IndiceCol(grid, "CDTIPOOPER"));
        // Starts on the name column, so that finding the cursor on the code column afterwards
        // proves that the insert moved it.
        grid->SetSelectedIndex(IndiceCol(grid, "NMTIPOOPER"));
        ASSERT_EQ(grid->SelectedIndex(), IndiceCol(grid, "NMTIPOOPER"));
        ASSERT_TRUE(frm->sbtIncluir->Enabled());
        frm->sbtIncluir->click();
        // Insert and not merely editing: a new row was begun and the current one left alone.
        EXPECT_EQ((frm->*c.list)->State(), DataSetState::Insert);
        EXPECT_EQ(grid->SelectedIndex(), IndiceCol(grid, "CDTIPOOPER"));
        (frm->*c.list)->Cancel();
    }
}

}  // namespace
