// The five code fields: digits only, fitted and described when left, refused when not
// registered, and filled by their search lists.
#include "general_page_support.h"

#include "platform/lib/errors.h"
#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/progress_window.h"

#include "platform/ui/page_control.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

namespace {

// Works the code edits of the general page as a user does, by typing, pasting, leaving the edit
// and picking from a search list. A typed code passes the digit filter, is fitted with leading
// zeros when the edit is left, and is then looked up for its description and, for the operation
// types, its entry/exit indicator. An unregistered code gives a message and takes the focus back.
// Search lists are answered by a scripted dialog, so the answer has to be set before the button is
// clicked. Tests that reuse a page cancel the edit between cases to return to the stored record.
TEST_F(GeneralPageTest, CodeEditsTakeDigitsAndBackspaceOnly)
{
    openPage();
    for (TDBEdit* edit : {frm->dbeCdTpCtPagar, frm->dbeCdTpOperac, frm->dbeCdImposto, frm->dbeGrupAtivPerm,
                          frm->dbeTpOperAntArroz}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        // The letters, the point, the space and the hyphen are dropped one by one as they are
        // typed, so "a1. b-2" leaves "12".
        retype(edit, "a1. b-2");
        EXPECT_EQ(edit->text(), "12");
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(edit->text(), "1");
        frm->cdsParamFiscal->Cancel();  // back to the stored, registered code
    }
    // Calls the key handler directly to show how it refuses: it sets the character to null.
    // Backspace arrives as character 8 and must come through unchanged.
    QChar key(u'x');
    frm->dbeCdTpCtPagarKeyPress(frm->dbeCdTpCtPagar, key);
    EXPECT_TRUE(key.isNull());
    key = QChar(8);
    frm->dbeCdTpCtPagarKeyPress(frm->dbeCdTpCtPagar, key);
    EXPECT_EQ(key, QChar(8));
}

// Opens the edit's context menu as a right click does and picks its "Paste".
void pasteFromContextMenu(QLineEdit* edit)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(edit, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* paste = nullptr;
    // Menu texts may carry the shortcut after a tab, so only the part before it is compared.
    // Comparing with Qt's own translation finds the entry whatever language is installed.
    for (QAction* a : menu->actions())
        if (a->text().section(u'\t', 0, 0) == QCoreApplication::translate("QLineEdit", "&Paste")) paste = a;
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    menu->close();
}

// Covers three ways of pasting: Ctrl+V, the context menu and Shift+Insert. Pasted text skips the
// single key presses, so the digit rule has to hold for it separately.
TEST_F(GeneralPageTest, PastedTextObeysTheDigitRuleOfTheSevenCodeEdits)
{
    openPage({"UPDATE PARAMFISCAL SET IDREDUZBCICMS = 'S'"});  // the ICMS adjustment's edits enabled
    const struct {
        TTabSheet* page;
        TDBEdit* edit;
    } edits[] = {{frm->tshParamGeral, frm->dbeCdTpCtPagar}, {frm->tshParamGeral, frm->dbeCdTpOperac},
                 {frm->tshParamGeral, frm->dbeCdImposto},   {frm->tshParamGeral, frm->dbeGrupAtivPerm},
                 {frm->tshParamGeral, frm->dbeTpOperAntArroz}, {frm->tshParamContr, frm->dbeCst},
                 {frm->tshParamContr, frm->dbeContCtbl}};
    for (const auto& e : edits) {
        SCOPED_TRACE(e.edit->objectName().toStdString());
        // The edits lie on two pages, and an edit must be on the active page before it can take
        // the focus and the keys.
        frm->pgcPadrao->SetActivePage(e.page);
        flush();
        retype(e.edit, "");
        ASSERT_TRUE(frm->cdsParamFiscal->IsEditing());
        QGuiApplication::clipboard()->setText("a1.b");
        QTest::keyClick(e.edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(e.edit->text(), "1");
        // Without its points this text gives 11030200021101. Placed after the "1" already there,
        // it makes 111030200021101, cut at the edit's maximum length; a limit of six would leave
        // 111030.
        QGuiApplication::clipboard()->setText("11030200021.1.01");
        pasteFromContextMenu(e.edit);
        ASSERT_NO_FATAL_FAILURE(activate());  // the menu took the activation
        EXPECT_EQ(e.edit->text(), QStringLiteral("111030200021101").left(e.edit->maxLength()));
        // Nothing to paste that a key could type: nothing changes.
        QGuiApplication::clipboard()->setText("x.-");
        QTest::keyClick(e.edit, Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(e.edit->text(), QStringLiteral("111030200021101").left(e.edit->maxLength()));
        frm->cdsParamFiscal->Cancel();
    }
    // In a browsed record a paste of nothing typeable starts no edit.
    frm->pgcPadrao->SetActivePage(frm->tshParamGeral);
    flush();
    focus(frm->dbeCdTpCtPagar);
    // The clipboard still holds "x.-" from the loop. With nothing left after filtering, the record
    // must stay in browse.
    QTest::keyClick(frm->dbeCdTpCtPagar, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(frm->cdsParamFiscal->State(), DataSetState::Browse);
}

TEST_F(GeneralPageTest, OperationTypeSearchClosedWithoutAPickKeepsTheNameOfTheCode)
{
    openPage();
    const struct {
        TDBEdit* code;
        TBtnPesquisa* search;
        QLineEdit* name;
    } rows[] = {{frm->dbeCdTpOperac, frm->btnTpOperac, frm->dbeTpOperac},
                {frm->dbeTpOperAntArroz, frm->btnTpOperAntecipArroz, frm->dbeDsTpOpAntArroz}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code->objectName().toStdString());
        // Leaving the edit gives the code a name first, so the test can see whether closing the
        // list wipes it out.
        retype(r.code, "4");
        leave(r.code);
        ASSERT_EQ(r.name->text(), "Compra para Uso e Consumo");
        // The list holds every entry type, from code 01 on; Esc closes it.
        dialogs.cancelPick();
        QTest::mouseClick(r.search, Qt::LeftButton);
        // Checks that the click really opened the list. Otherwise an unchanged code and name would
        // prove nothing.
        ASSERT_EQ(dialogs.calls().last().kind, ScriptedDialogs::CallKind::Pick);
        EXPECT_EQ(r.code->text(), "04");
        EXPECT_EQ(r.name->text(), "Compra para Uso e Consumo");

        // A code the list lacks (an exit type) has no name to show.
        retype(r.code, "50");
        dialogs.cancelPick();
        QTest::mouseClick(r.search, Qt::LeftButton);
        EXPECT_EQ(r.code->text(), "50");
        EXPECT_EQ(r.name->text(), "");
        frm->cdsParamFiscal->Cancel();
    }
    // Code 50 is refused when its edit is left in the normal way, but closing the search list just
    // clears the name and reports nothing.
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

// One row for each code edit, holding a good code with its expected results and a bad code with
// its message. The strings are UTF-8 and are converted with fromUtf8 where accents matter.
struct CodeCase {
    const char* edit;         // objectName of the code edit
    const char* typed;
    const char* field;
    const char* stored;       // fitted code
    const char* description;  // shown beside the edit
    // Names the field that receives the entry/exit indicator from the look-up; nullptr for codes
    // that have none.
    const char* indicatorField;
    const char* unregistered;  // a code its look-up does not return
    const char* message;
};

// The fitted width differs by field: "3" becomes six digits, "5" becomes two and "102" becomes
// ten. The operation types use 50 and 51 as bad codes because their look-up takes entry types
// only.
const CodeCase kCodes[] = {
    {"dbeCdTpCtPagar", "3", "CDTPCTPAGAR", "000003", "Tributos Federais", nullptr, "99",
     "Tipo de conta a pagar não cadastrado."},
    {"dbeCdTpOperac", "5", "CDTIPOOPERPREPAG", "05", "Devolução de Venda", "IDENTRSAIDPREPAG", "50",
     "Tipo de Operação não cadastrado."},
    {"dbeCdImposto", "2", "CDIMPATIVPER", "02", "IPI", nullptr, "99", "Imposto não cadastrado."},
    {"dbeGrupAtivPerm", "102", "CDGRPRODAPER", "0000000102", "Material de Embalagem", nullptr, "9",
     "Grupo não cadastrado"},
    {"dbeTpOperAntArroz", "1", "CDTPOPANTIARROZ", "01", "Compra para Comercialização", "IDESANTIARROZ", "51",
     "Tipo de Operação não cadastrado."},
};

// Pairs an edit's objectName with the widget showing its description. Any name not listed falls
// through to the rice operation type, so a new code edit needs its own line here.
QWidget* descriptionOf(TfrmParamFiscal* frm, const QString& edit)
{
    if (edit == "dbeCdTpCtPagar") return frm->dbeDsTpCtPagar;
    if (edit == "dbeCdTpOperac") return frm->dbeTpOperac;
    if (edit == "dbeCdImposto") return frm->edtNomeImpo;
    if (edit == "dbeGrupAtivPerm") return frm->edtNmGrupo;
    return frm->dbeDsTpOpAntArroz;
}

TEST_F(GeneralPageTest, CodeLeftIsFittedLookedUpAndDescribed)
{
    openPage();
    for (const CodeCase& c : kCodes) {
        SCOPED_TRACE(c.edit);
        auto* edit = frm->findChild<TDBEdit*>(c.edit);
        ASSERT_NE(edit, nullptr);
        auto* description = qobject_cast<QLineEdit*>(descriptionOf(frm, c.edit));
        dialogs.clear();
        // An indicator copied from the look-up must come back from the look-up.
        if (c.indicatorField) {
            frm->cdsParamFiscal->Edit();
            // Clearing the indicator first means that the "E" expected later can only have been
            // written by the look-up, not left over from the stored row.
            frm->cdsParamFiscal->FieldByName(c.indicatorField)->Clear();
        }
        retype(edit, c.typed);
        ASSERT_TRUE(frm->cdsParamFiscal->IsEditing());
        EXPECT_TRUE(description->text().isEmpty());  // a changing code loses its description
        leave(edit);
        EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
        EXPECT_NE(QApplication::focusWidget(), edit);
        EXPECT_EQ(fiscal(c.field), c.stored);
        EXPECT_EQ(edit->text(), c.stored);
        EXPECT_EQ(description->text(), QString::fromUtf8(c.description));
        if (c.indicatorField) EXPECT_EQ(fiscal(c.indicatorField), "E");

        // The same edit now gets a bad code. The description must stay empty, so that the previous
        // good code's text is not shown beside it.
        retype(edit, c.unregistered);
        leave(edit);
        EXPECT_EQ(errors(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(QApplication::focusWidget(), edit);
        EXPECT_TRUE(description->text().isEmpty());
        // Drops the refused code, so the next case starts from the stored record and not from an
        // edit that would be refused again.
        frm->cdsParamFiscal->Cancel();
    }
}

TEST_F(GeneralPageTest, BlankCodesAreAcceptedWhenLeftAndRequiredOnConfirm)
{
    openPage();
    retype(frm->dbeTpOperAntArroz, "");
    leave(frm->dbeTpOperAntArroz);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    // The two operation types differ when blank: the rice code clears its indicator, while the
    // prepayment code below keeps its "E".
    EXPECT_TRUE(fiscalValue("IDESANTIARROZ").isNull());

    retype(frm->dbeCdTpOperac, "");
    leave(frm->dbeCdTpOperac);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(fiscal("IDENTRSAIDPREPAG"), "E");  // left as it was

    // On confirm a blank code is missing.
    EXPECT_THROW(frm->Vd_TpOperac(true), EAbort);
    EXPECT_EQ(lastError(), "Tipo de Operação deve ser informado.");
    EXPECT_EQ(QApplication::focusWidget(), frm->dbeCdTpOperac);

    // On confirm a filled code is looked up again only while its edit has the focus.
    focus(frm->dbeDiretorio);
    // Writes the field directly while the focus is on the directory, so the unregistered "9"
    // enters the record without the check made on leaving the edit.
    frm->cdsParamFiscal->FieldByName("CDGRPRODAPER")->SetAsString("9");
    ASSERT_EQ(frm->dbeGrupAtivPerm->text(), "9");
    dialogs.clear();
    EXPECT_NO_THROW(frm->Vd_Grupo(true));
    EXPECT_TRUE(errors().isEmpty());
    // The code is the same as in the call that passed. Only the focus has moved, and that alone
    // makes the confirm look the code up and refuse it.
    focus(frm->dbeGrupAtivPerm);
    dialogs.clear();
    EXPECT_THROW(frm->Vd_Grupo(true), EAbort);
    EXPECT_EQ(errors(), QStringList{"Grupo não cadastrado"});
}

TEST_F(GeneralPageTest, BrowsedRecordShowsDescriptionsWithoutWriting)
{
    openPage();
    // The argument false stands for a check outside the confirm. In browse these calls may fill
    // the description edits but must not start an edit or log a change.
    frm->Vd_TpOperac(false);
    frm->Vd_Imposto(false);
    frm->Vd_Grupo(false);
    frm->Vd_TipoOperAnt();
    EXPECT_EQ(frm->cdsParamFiscal->State(), DataSetState::Browse);
    EXPECT_EQ(frm->cdsParamFiscal->ChangeCount(), 0);
    EXPECT_EQ(frm->dbeTpOperac->text(), "Compra para Uso e Consumo");
    EXPECT_EQ(frm->edtNomeImpo->text(), "ICMS");
    EXPECT_EQ(frm->edtNmGrupo->text(), "Imobilizado - Máquinas e Equipamentos");
    EXPECT_FALSE(frm->dbeDsTpOpAntArroz->text().isEmpty());
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

TEST_F(GeneralPageTest, PickOnABrowsedRecordStartsTheEditAndFillsCodeAndDescription)
{
    openPage();
    ASSERT_EQ(frm->cdsParamFiscal->State(), DataSetState::Browse);
    // Rows are counted from 0: row 0 gives the first payable type here, and row 4 gives operation
    // type "05" further down.
    dialogs.pickRow(0);
    QTest::mouseClick(frm->btpTpCtPagar, Qt::LeftButton);
    EXPECT_EQ(frm->cdsParamFiscal->State(), DataSetState::Edit);
    EXPECT_EQ(fiscal("CDTPCTPAGAR"), "000001");
    EXPECT_EQ(fiscal("DSTPCTPAGAR"), "Fornecedores de Mercadorias");
    EXPECT_EQ(frm->dbeDsTpCtPagar->text(), "Fornecedores de Mercadorias");
    // The focus goes to the code edit and not to the search button, so the user can go on typing
    // there.
    EXPECT_EQ(QApplication::focusWidget(), frm->dbeCdTpCtPagar);

    // The operation types list every entry type and no exit type.
    dialogs.pickRow(4);
    QTest::mouseClick(frm->btnTpOperac, Qt::LeftButton);
    const auto& pick = dialogs.calls().last().pick;
    ASSERT_FALSE(pick.rows.isEmpty());
    EXPECT_EQ(pick.rows.size(), 11);
    EXPECT_EQ(pick.columns.size(), 2);
    EXPECT_EQ(frm->dbeCdTpOperac->text(), "05");
    EXPECT_EQ(frm->dbeTpOperac->text(), "Devolução de Venda");

    dialogs.pickRow(1);
    QTest::mouseClick(frm->btpGrupo, Qt::LeftButton);
    EXPECT_EQ(frm->dbeGrupAtivPerm->text(), "0000000102");
    EXPECT_EQ(fiscal("CDGRPRODAPER"), "0000000102");
    EXPECT_EQ(frm->edtNmGrupo->text(), "Material de Embalagem");
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

TEST_F(GeneralPageTest, TaxSearchLoadsItsListUnderTheProgressWindow)
{
    openPage();
    ProgressSpy progress;
    // The list may have been loaded before this point, so the test checks for one more call and
    // not for a fixed total.
    const int before = calls("GetImpostoParamGeral");
    dialogs.pickRow(1);
    QTest::mouseClick(frm->btpCdImposto, Qt::LeftButton);
    EXPECT_EQ(calls("GetImpostoParamGeral"), before + 1);
    ASSERT_EQ(progress.shown.size(), 1);
    EXPECT_TRUE(progress.shown.at(0).endsWith(": Carregando dados do servidor...")) << progress.shown.at(0).toStdString();
    EXPECT_EQ(ShowAviWindow(), nullptr);
    EXPECT_EQ(dialogs.calls().last().pick.rows.size(), 13);  // the active taxes
    EXPECT_EQ(frm->dbeCdImposto->text(), "02");
    EXPECT_EQ(fiscal("CDIMPATIVPER"), "02");
    EXPECT_EQ(frm->edtNomeImpo->text(), "IPI");

    // A failing server leaves no progress window behind.
    server.reset();
    bool go = true;
    // The handler is called directly instead of through a click, so its exception reaches the
    // test. The progress window must be closed on this path too.
    EXPECT_ANY_THROW(frm->btpCdImpostoBeforePesq(frm->btpCdImposto, go));
    EXPECT_EQ(ShowAviWindow(), nullptr);
}

}  // namespace
