// Fields stored as codes and shown as texts, and the pick-only combos that edit them.
#include "contributions_fixture.h"

#include "platform/ui/db_combo_box.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <functional>

namespace {

// Drives fields whose record holds a short code while the screen shows a longer text, and checks
// both directions: values set in the dataset must appear in the combos, and picks or written texts
// must come back as codes. The two adjustment fields translate by the text itself, whereas the
// two-value options take the code from the item selected in their combo. setValues leaves the
// record in edit, so tests that need a browsed record call Post first. The last tests send keys,
// clipboard shortcuts and menu commands that must leave the text, the selection and the dataset
// state as they were.
const QString kOutras = "05 - Ajuste Oriundo de Outras Situações";
const QString kEstorno = "06 - Estorno";

TEST_F(ContributionsTest, AdjustmentCodesShowTheirCatalogueTextAndSelectTheirItem)
{
    // The item is the zero-based combo index, one less than the code: "05" is item 4 and "09" is
    // item 8. Only the exact two-character code matches, so "5", " 5", "5 " and the unlisted "10"
    // give an empty text and index -1, as do an empty string and null.
    struct Case { QVariant stored; QString shown; int item; };
    const QList<Case> cases{
        {"05", kOutras, 4},
        {"01", "01 - Ajuste Oriundo de Ação Judicial", 0},
        {"09", "09 - Ajuste da CPRB: Adição de Valores Diferidos em Período(s) Anterior(es).", 8},
        {"5", "", -1},
        {"10", "", -1},
        {" 5", "", -1},
        {"5 ", "", -1},
        {"", "", -1},
        {QVariant(), "", -1},
    };
    for (const Case& c : cases) {
        // Each side shows its own field, whatever the other holds.
        setValues({{"CDAJUSTE", c.stored}, {"CDAJUSTEDEB", "06"}});
        const std::string label = "stored '" + c.stored.toString().toStdString() + "'";
        EXPECT_EQ(field("CDAJUSTE")->DisplayText(), c.shown) << label;
        EXPECT_EQ(field("CDAJUSTE")->Text(false), c.shown) << label;
        EXPECT_EQ(frm->cbbAjustAutSped->ItemIndex(), c.item) << label;
        EXPECT_EQ(frm->cbbAjustAutSped->Text(), c.shown) << label;
        EXPECT_EQ(frm->cbbAjustAutSpedDeb->Text(), kEstorno) << label;

        // The same value goes to the debit side while the credit side holds "06", so a combo or
        // translation tied to the wrong field fails in one half of the loop.
        setValues({{"CDAJUSTE", "06"}, {"CDAJUSTEDEB", c.stored}});
        EXPECT_EQ(field("CDAJUSTEDEB")->DisplayText(), c.shown) << label;
        EXPECT_EQ(frm->cbbAjustAutSpedDeb->ItemIndex(), c.item) << label;
        EXPECT_EQ(frm->cbbAjustAutSped->Text(), kEstorno) << label;
    }
    // A code without a catalogue entry shows as blank and is not reported as an error.
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

TEST_F(ContributionsTest, TheTranslationsSurviveAReloadOfTheRecord)
{
    // What the server holds now: credit "05", credit appropriation "A".
    for (int load = 0; load < 2; ++load) {
        // Closing must clear the selection first; otherwise index 4 after the load could be left
        // over from the previous record.
        cds->Close();
        EXPECT_EQ(frm->cbbAjustAutSped->ItemIndex(), -1);
        // Element 1 of the GetParametro reply is the packet the dataset loads, so the texts below
        // come from a fresh load and not from values set by the test.
        cds->SetData(frm->ChamaServidor("GetParametro").toArray().at(1));
        EXPECT_EQ(frm->cbbAjustAutSped->Text(), kOutras) << load;
        EXPECT_EQ(frm->cbbAjustAutSped->ItemIndex(), 4) << load;
        EXPECT_EQ(frm->dbTpApropCredAnt->currentText(), "Automático") << load;
        EXPECT_EQ(frm->dbDevolVendSped->ItemIndex(), 0) << load;
    }
}

TEST_F(ContributionsTest, OnlyAnExactCatalogueTextStoresAnAdjustmentCode)
{
    // Each case starts from "03", so an expected "03" means the written text was ignored. The
    // match is case-sensitive and untrimmed, the bare code "06" is not accepted as a text, and an
    // empty text does not clear the field.
    struct Case { QString written; QString stored; };
    const QList<Case> cases{
        {kEstorno, "06"},
        {"02 - Ajuste Oriundo de Processo Administrativo", "02"},
        {"06 - estorno", "03"},
        {"06 - ESTORNO", "03"},
        {"06", "03"},
        {"06 - Estorno ", "03"},
        {" 06 - Estorno", "03"},
        {"", "03"},
    };
    for (const char* name : {"CDAJUSTE", "CDAJUSTEDEB"}) {
        // QByteArray compares characters; == between two const char pointers would compare
        // addresses.
        const char* other = QByteArray(name) == "CDAJUSTE" ? "CDAJUSTEDEB" : "CDAJUSTE";
        for (const Case& c : cases) {
            // Both fields are reset for each case, because an accepted text such as kEstorno would
            // otherwise carry its code into the next one. The "01" on the other side reveals a
            // write to the wrong field.
            setValues({{name, "03"}, {other, "01"}});
            field(name)->SetText(c.written);
            EXPECT_EQ(field(name)->AsString(), c.stored) << name << " '" << c.written.toStdString() << "'";
            EXPECT_EQ(field(other)->AsString(), "01") << name << " '" << c.written.toStdString() << "'";
        }
    }
}

TEST_F(ContributionsTest, PickingEstornoInTheDebitComboStoresItsCodeThereOnly)
{
    // The sample record holds "05" on both sides; the next item of the debit list is "06".
    ASSERT_EQ(field("CDAJUSTEDEB")->AsString(), "05");
    setValues({{"IDGERAJAUTSPEDDB", "S"}});  // the debit adjustment is generated: its combo is usable
    // Back to Browse, so that the key press below has to start the edit by itself.
    cds->Post();
    ASSERT_EQ(cds->State(), DataSetState::Browse);
    ASSERT_TRUE(frm->cbbAjustAutSpedDeb->isEnabled());
    focus(frm->cbbAjustAutSpedDeb);
    // "05" is item 4; Down moves to item 5, "06".
    QTest::keyClick(frm->cbbAjustAutSpedDeb, Qt::Key_Down);

    EXPECT_EQ(cds->State(), DataSetState::Edit);
    EXPECT_EQ(frm->cbbAjustAutSpedDeb->Text(), kEstorno);
    EXPECT_EQ(field("CDAJUSTEDEB")->AsString(), "06");
    EXPECT_EQ(field("CDAJUSTE")->AsString(), "05");
    cds->Post();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    // Reads the table back after the post, so the check covers the stored row and not only the
    // dataset's copy.
    EXPECT_EQ(value("SELECT CDAJUSTEDEB FROM PARAMFISCAL").toString(), "06");
    EXPECT_EQ(value("SELECT CDAJUSTE FROM PARAMFISCAL").toString(), "05");
}

TEST_F(ContributionsTest, TwoValueOptionsShowTheirComboItems)
{
    // The combo is a pointer to member, resolved against frm inside the loop. Each field has its
    // own pair of codes, matched with case: "C" selects nothing in the credit combo, "M" nothing
    // in the sales return combo, and "m" is not "M".
    struct Case { const char* field; TDBComboBox* TfrmParamFiscal::*combo; QVariant stored; int item; };
    const QList<Case> cases{
        {"IDTPCREDANTCONT", &TfrmParamFiscal::dbTpApropCredAnt, "A", 0},
        {"IDTPCREDANTCONT", &TfrmParamFiscal::dbTpApropCredAnt, "M", 1},
        {"IDTPCREDANTCONT", &TfrmParamFiscal::dbTpApropCredAnt, "C", -1},
        {"IDTPCREDANTCONT", &TfrmParamFiscal::dbTpApropCredAnt, "m", -1},
        {"IDTPCREDANTCONT", &TfrmParamFiscal::dbTpApropCredAnt, "", -1},
        {"IDTPCREDANTCONT", &TfrmParamFiscal::dbTpApropCredAnt, QVariant(), -1},
        {"IDDEVOLNCUMUSPED", &TfrmParamFiscal::dbDevolVendSped, "A", 0},
        {"IDDEVOLNCUMUSPED", &TfrmParamFiscal::dbDevolVendSped, "C", 1},
        {"IDDEVOLNCUMUSPED", &TfrmParamFiscal::dbDevolVendSped, "M", -1},
        {"IDDEVOLNCUMUSPED", &TfrmParamFiscal::dbDevolVendSped, QVariant(), -1},
    };
    for (const Case& c : cases) {
        TDBComboBox* combo = frm->*c.combo;
        setValues({{c.field, c.stored}});
        const std::string label = std::string(c.field) + " '" + c.stored.toString().toStdString() + "'";
        EXPECT_EQ(combo->ItemIndex(), c.item) << label;
        // The field must show exactly the text of the selected item, or an empty text when the
        // code selects none.
        EXPECT_EQ(field(c.field)->DisplayText(), c.item >= 0 ? combo->itemText(c.item) : QString()) << label;
    }
    setValues({{"IDDEVOLNCUMUSPED", "C"}});
    // The two spaces after "fiscal." belong to the item text, and the comparison is exact.
    EXPECT_EQ(frm->dbDevolVendSped->currentText(), "2 - Nota fiscal.  Registros (C100/C170)");
}

TEST_F(ContributionsTest, TwoValueOptionsStoreWhatTheComboSelectsAndOnlyWhileEditing)
{
    // Picking "Manual" on the browsed record starts the edit and stores "M".
    ASSERT_EQ(field("IDTPCREDANTCONT")->AsString(), "A");
    focus(frm->dbTpApropCredAnt);
    // Down moves from item 0 ("A") to item 1 ("M").
    QTest::keyClick(frm->dbTpApropCredAnt, Qt::Key_Down);
    EXPECT_EQ(cds->State(), DataSetState::Edit);
    EXPECT_EQ(field("IDTPCREDANTCONT")->AsString(), "M");
    EXPECT_EQ(frm->dbTpApropCredAnt->currentText(), "Manual");

    // The written text is not examined: the selection decides.
    frm->dbTpApropCredAnt->setCurrentIndex(0);
    // The text names item 1 while item 0 is selected; the stored "A" shows that the index wins.
    field("IDTPCREDANTCONT")->SetText("Manual");
    EXPECT_EQ(field("IDTPCREDANTCONT")->AsString(), "A");
    frm->dbDevolVendSped->setCurrentIndex(1);
    field("IDDEVOLNCUMUSPED")->SetText("qualquer");
    EXPECT_EQ(field("IDDEVOLNCUMUSPED")->AsString(), "C");
    frm->dbDevolVendSped->setCurrentIndex(0);
    // Called directly while editing, the handler stores the code of the selected item, turning "C"
    // back into "A".
    frm->dbDevolVendSpedChange(frm->dbDevolVendSped);
    EXPECT_EQ(field("IDDEVOLNCUMUSPED")->AsString(), "A");
    // No selection stores nothing.
    frm->dbDevolVendSped->setCurrentIndex(-1);
    // Even the exact text of the second item stores nothing without a selection, so the field
    // keeps its "A" instead of taking "C".
    field("IDDEVOLNCUMUSPED")->SetText("2 - Nota fiscal.  Registros (C100/C170)");
    EXPECT_EQ(field("IDDEVOLNCUMUSPED")->AsString(), "A");
    cds->Post();
    EXPECT_EQ(value("SELECT IDTPCREDANTCONT FROM PARAMFISCAL").toString(), "A");

    // Browsing: the change handlers store nothing.
    ASSERT_EQ(cds->State(), DataSetState::Browse);
    // Item 1 in both combos would store "M" and "C" during an edit. In Browse the handlers neither
    // write nor start an edit, so both fields keep "A".
    frm->dbTpApropCredAnt->setCurrentIndex(1);
    frm->dbTpApropCredAntChange(frm->dbTpApropCredAnt);
    frm->dbDevolVendSped->setCurrentIndex(1);
    frm->dbDevolVendSpedChange(frm->dbDevolVendSped);
    EXPECT_EQ(cds->State(), DataSetState::Browse);
    EXPECT_EQ(field("IDTPCREDANTCONT")->AsString(), "A");
    EXPECT_EQ(field("IDDEVOLNCUMUSPED")->AsString(), "A");
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

TEST_F(ContributionsTest, TypingAndDeleteChangeNothingInTheCodedCombos)
{
    setValues({{"IDGERAJAUTSPEDDB", "S"}});  // both adjustment combos usable
    cds->Post();
    for (TDBComboBox* combo : {frm->cbbAjustAutSped, frm->cbbAjustAutSpedDeb, frm->dbDevolVendSped}) {
        const QString before = combo->currentText();
        const int item = combo->ItemIndex();
        focus(combo);
        // "0" and "2" begin item texts, so a combo that searched its items by typed character
        // would move its selection here.
        QTest::keyClicks(combo, "09a 2");
        QTest::keyClick(combo, Qt::Key_Backspace);
        QTest::keyClick(combo, Qt::Key_Delete);
        // Shift+Delete is a cut shortcut on some platforms, so it is tried apart from plain
        // Delete.
        QTest::keyClick(combo, Qt::Key_Delete, Qt::ShiftModifier);
        EXPECT_EQ(combo->currentText(), before) << combo->objectName().toStdString();
        EXPECT_EQ(combo->ItemIndex(), item) << combo->objectName().toStdString();
    }
    EXPECT_EQ(cds->State(), DataSetState::Browse);
    EXPECT_EQ(field("CDAJUSTE")->AsString(), "05");
    EXPECT_EQ(field("CDAJUSTEDEB")->AsString(), "05");
    EXPECT_EQ(field("IDDEVOLNCUMUSPED")->AsString(), "A");
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

// Picks an entry of the edit's context menu (opened as a right click opens it) by its text.
void contextMenuCommand(QLineEdit* edit, const char* entry)
{
    // The event carries the point in widget and in global coordinates, because a popup is placed
    // by the global one.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(edit, &event);
    // The menu opens without blocking, so it is already the active popup when sendEvent returns.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // A failed ASSERT returns from this helper only, which therefore has to be void; the calling
    // test goes on.
    ASSERT_NE(menu, nullptr);
    QAction* command = nullptr;
    // An entry may carry its shortcut after a tab, as in "Cut", tab, "Ctrl+X", so only the part
    // before the tab is compared, and with the translated text, since the menu is translated too.
    for (QAction* a : menu->actions())
        if (a->text().section(u'\t', 0, 0) == QCoreApplication::translate("QLineEdit", entry)) command = a;
    ASSERT_NE(command, nullptr) << entry;
    // trigger() does nothing on a disabled action, so without this the check could pass with the
    // command never run.
    command->setEnabled(true);  // offered or not, it must change nothing
    command->trigger();
    menu->close();
}

TEST_F(ContributionsTest, SalesReturnComboTextCannotBeCutOrPasted)
{
    TDBComboBox* combo = frm->dbDevolVendSped;
    QLineEdit* edit = combo->lineEdit();
    ASSERT_NE(edit, nullptr);
    const QString before = combo->currentText();
    ASSERT_FALSE(before.isEmpty());
    focus(combo);
    // The clipboard holds the full text of the other item, so a paste that got through would give
    // a valid choice and not just stray text.
    QGuiApplication::clipboard()->setText("2 - Nota fiscal.  Registros (C100/C170)");
    const struct {
        const char* name;
        std::function<void()> act;
    } attempts[] = {
        {"Ctrl+X", [&] { QTest::keyClick(combo, Qt::Key_X, Qt::ControlModifier); }},
        {"Ctrl+V", [&] { QTest::keyClick(combo, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert", [&] { QTest::keyClick(combo, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"menu Cut", [&] { contextMenuCommand(edit, "Cu&t"); }},
        {"menu Paste", [&] { contextMenuCommand(edit, "&Paste"); }},
        {"menu Delete", [&] { contextMenuCommand(edit, "Delete"); }},
    };
    for (const auto& a : attempts) {
        SCOPED_TRACE(a.name);
        // With everything selected, a cut or delete would empty the edit and a paste would replace
        // the whole text, so a command that works cannot go unnoticed.
        edit->selectAll();
        a.act();
        EXPECT_EQ(combo->currentText(), before);
        EXPECT_EQ(edit->text(), before);
        EXPECT_EQ(cds->State(), DataSetState::Browse);
    }
    EXPECT_EQ(field("IDDEVOLNCUMUSPED")->AsString(), "A");
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

}  // namespace
