// The base screen: its members and names, every button and maintenance item running its
// handler, and the base handlers acting on the record set of dtsPadrao.
#include "platform/data/client_data_set.h"
#include "platform/framework/frm_padrao_simples.h"
#include "platform/lib/errors.h"
#include "platform/ui/scripted_dialogs.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// A screen that records which of its handlers ran, then runs the base's.
class RecordingScreen : public TfrmPadraoSimples {
public:
    // Holds handler names in the order they ran. Each override appends its name before it calls
    // the base, so when one handler sets off another, the outer one stands first. Tests clear the
    // list before an action when they want to see that action alone.
    QStringList ran;
    // The FormCreate entry proves that the virtual call reaches a derived screen; the base call
    // after it keeps the real behaviour, so the same class serves tests of dispatch and tests of
    // effect.
    void FormCreate(QObject* s) override { ran << "FormCreate"; TfrmPadraoSimples::FormCreate(s); }
    void FormClose(QObject* s, TCloseAction& a) override { ran << "FormClose"; TfrmPadraoSimples::FormClose(s, a); }
    void dtsPadraoStateChange(QObject* s) override { ran << "dtsPadraoStateChange"; TfrmPadraoSimples::dtsPadraoStateChange(s); }
    void sbtConfirmarClick(QObject* s) override { ran << "sbtConfirmarClick"; TfrmPadraoSimples::sbtConfirmarClick(s); }
    void sbtCancelarClick(QObject* s) override { ran << "sbtCancelarClick"; TfrmPadraoSimples::sbtCancelarClick(s); }
    void sbtIncluirClick(QObject* s) override { ran << "sbtIncluirClick"; TfrmPadraoSimples::sbtIncluirClick(s); }
    void sbtAlterarClick(QObject* s) override { ran << "sbtAlterarClick"; TfrmPadraoSimples::sbtAlterarClick(s); }
    void sbtExcluirClick(QObject* s) override { ran << "sbtExcluirClick"; TfrmPadraoSimples::sbtExcluirClick(s); }
    void sbtProcurarClick(QObject* s) override { ran << "sbtProcurarClick"; TfrmPadraoSimples::sbtProcurarClick(s); }
    void sbtVerificarClick(QObject* s) override { ran << "sbtVerificarClick"; TfrmPadraoSimples::sbtVerificarClick(s); }
    void sbtImprimirClick(QObject* s) override { ran << "sbtImprimirClick"; TfrmPadraoSimples::sbtImprimirClick(s); }
};

// Fills the set with two records and three fields, one of them hidden. It can be called again on
// the same set to bring back the original rows after a test has deleted some.
void loadTypes(TClientDataSet& set)
{
    DataPacket p;
    p.table = QStringLiteral("TIPOOPERAC");
    auto field = [](const char* n, int size, const char* label) {
        FieldDef f;
        f.name = QString::fromLatin1(n);
        f.size = size;
        f.displayLabel = QString::fromUtf8(label);
        return f;
    };
    FieldDef code = field("CDTIPOOPER", 2, "Código");
    FieldDef name = field("NMTIPOOPER", 30, "Nome");
    // The hidden field exists to be missed: the search must leave it out of its columns, and the
    // printed listing must not end a line with its value.
    FieldDef hidden = field("IDTPFATAPURA", 1, "");
    hidden.visible = false;
    p.fields = {code, name, hidden};
    // The values of a row follow the order of p.fields, so "C" and "D" belong to the hidden field.
    // Changing the field order means changing the rows with it.
    p.rows = {{QStringLiteral("01"), QStringLiteral("Venda"), QStringLiteral("C")},
              {QStringLiteral("02"), QStringLiteral("Devolução"), QStringLiteral("D")}};
    set.LoadPacket(p);
}

// The order matters in two places: kHints is matched to it by index, and the strings of zeros and
// ones in the toolbar test have one digit per entry in this order. A name plus "Click" must also
// give the name recorded by RecordingScreen.
const char* const kButtons[] = {"sbtConfirmar", "sbtCancelar", "sbtIncluir", "sbtAlterar",
                                "sbtExcluir",   "sbtProcurar", "sbtVerificar", "sbtImprimir"};
// Parallel to kButtons: the hint at index 2, "Incluir", belongs to "sbtIncluir". An entry added to
// one array needs its partner in the other.
const char* const kHints[] = {"Confirmar", "Cancelar", "Incluir", "Alterar", "Excluir", "Procurar", "Verificar", "Imprimir"};
}  // namespace

TEST(BaseScreen, MembersCarryTheirNames)
{
    RecordingScreen screen;
    auto* pan = screen.findChild<QFrame*>(QStringLiteral("panMenu"));
    // Finding the panel by object name and comparing it with the member shows that both lead to
    // the same widget. It is an ASSERT because the loop below searches inside the panel.
    ASSERT_EQ(pan, screen.panMenu);
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        // The search starts at the panel and not at the screen, so a button placed elsewhere on
        // the screen is not found.
        auto* b = pan->findChild<TButtonFlat*>(QString::fromLatin1(kButtons[i]));
        ASSERT_NE(b, nullptr) << kButtons[i];
        EXPECT_EQ(b->Hint(), QString::fromUtf8(kHints[i]));
        EXPECT_FALSE(b->icon().isNull()) << kButtons[i];
        // A button that takes no focus leaves the keyboard in the field being edited when it is
        // clicked.
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(screen.findChild<QMenuBar*>(QStringLiteral("mnuMenu")), screen.mnuMenu);
    QStringList operacao;
    for (int i = 0; i < screen.mnuOperacao->Count(); ++i) operacao << screen.mnuOperacao->Items(i)->objectName();
    // Comparing whole lists fixes the order of the items as well as their presence, and an extra
    // item fails too.
    EXPECT_EQ(operacao, (QStringList{QStringLiteral("mnuListagem"), QStringLiteral("mnuConfigImpressora")}));
    QStringList manutencao;
    for (int i = 0; i < screen.mnuManutencao->Count(); ++i) manutencao << screen.mnuManutencao->Items(i)->objectName();
    EXPECT_EQ(manutencao, (QStringList{"mnuIncluir", "mnuAlterar", "mnuExcluir", "mnuProcurar", "mnuVerificar", "mnuLinha3",
                                        "mnuCancelar", "mnuConfirmar"}));
    EXPECT_TRUE(screen.mnuLinha3->isSeparator());
    EXPECT_EQ(screen.mnuOperacao->Caption(), QStringLiteral("&Operação"));
    EXPECT_EQ(screen.mnuManutencao->Caption(), QStringLiteral("&Manutenção"));
    EXPECT_EQ(screen.mnuMenu->actions(), (QList<QAction*>{screen.mnuOperacao, screen.mnuManutencao}));
    EXPECT_EQ(screen.findChild<TDataSource*>(QStringLiteral("dtsPadrao")), screen.dtsPadrao);
    // A new screen has no record set; the tests attach their own through SetDataSet.
    EXPECT_EQ(screen.dtsPadrao->DataSet(), nullptr);
    EXPECT_EQ(screen.findChild<TMessages*>(QStringLiteral("msgPadrao"))->Count(), 0);
    EXPECT_FALSE(screen.findChild<TMessages*>(QStringLiteral("msgMensagensPadroes"))->Msg(QStringLiteral("CANC")).isEmpty());
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("lblCodTela")), screen.lblCodTela);
    // The check mark of an item can be set and read back.
    screen.mnuListagem->SetChecked(true);
    EXPECT_TRUE(screen.mnuListagem->Checked());
}

TEST(BaseScreen, EveryButtonAndMaintenanceItemRunsItsHandler)
{
    ScriptedDialogs dialogs;
    RecordingScreen screen;
    // Constructing the screen does not run FormCreate; DoCreate does. After two calls the list
    // must hold one entry, so a repeated call is harmless.
    screen.DoCreate();
    screen.DoCreate();  // runs once
    EXPECT_EQ(screen.ran, QStringList{QStringLiteral("FormCreate")});
    screen.show();
    for (const char* name : kButtons) {
        auto* b = screen.findChild<TButtonFlat*>(QString::fromLatin1(name));
        // No record set is attached here, which leaves the buttons disabled, and a disabled widget
        // ignores a mouse click. Enabling it by hand lets the test look at the wiring alone.
        b->setEnabled(true);
        screen.ran.clear();
        QTest::mouseClick(b, Qt::LeftButton);
        // The comparison is with the whole list, so a click that ran a second handler, or the same
        // one twice, would fail. For "sbtIncluir" the expected list is just "sbtIncluirClick".
        EXPECT_EQ(screen.ran, QStringList{QString::fromLatin1(name) + QStringLiteral("Click")});
    }
    // The items run the handlers of the buttons, so the expected names begin with sbt. The
    // separator mnuLinha3 has no handler, and the print button has no counterpart in this menu.
    const std::pair<TMenuItem*, const char*> items[] = {
        {screen.mnuIncluir, "sbtIncluirClick"},   {screen.mnuAlterar, "sbtAlterarClick"},
        {screen.mnuExcluir, "sbtExcluirClick"},   {screen.mnuProcurar, "sbtProcurarClick"},
        {screen.mnuVerificar, "sbtVerificarClick"}, {screen.mnuCancelar, "sbtCancelarClick"},
        {screen.mnuConfirmar, "sbtConfirmarClick"}};
    for (const auto& [item, handler] : items) {
        // QAction::trigger does nothing on a disabled action, so the item has to be enabled first.
        item->SetEnabled(true);
        screen.ran.clear();
        item->trigger();
        EXPECT_EQ(screen.ran, QStringList{QString::fromLatin1(handler)}) << item->objectName().toStdString();
    }
}

TEST(BaseScreen, ToolbarFollowsTheStandardDataSource)
{
    RecordingScreen screen;
    screen.DoCreate();
    TClientDataSet set;
    // Gives one digit per button in kButtons order, "1" for enabled. A whole toolbar state can
    // then be compared as one string, and a failure shows which position differs.
    auto enabled = [&] {
        QString out;
        for (const char* name : kButtons) out += screen.findChild<TButtonFlat*>(QString::fromLatin1(name))->isEnabled() ? '1' : '0';
        return out;
    };
    EXPECT_EQ(enabled(), QStringLiteral("00000000"));  // no record set
    screen.ran.clear();
    loadTypes(set);
    screen.dtsPadrao->SetDataSet(&set);
    // Attaching a set that is already open counts as a state change. The test asks only that the
    // handler ran, not how many times.
    EXPECT_TRUE(screen.ran.contains(QStringLiteral("dtsPadraoStateChange")));
    //                        Conf Canc Incl Alt Excl Proc Verif Impr
    EXPECT_EQ(enabled(), QStringLiteral("00111111"));
    set.Edit();
    // While a record is being edited only the first two positions, Confirm and Cancel, stay on;
    // starting another operation must wait until the edit ends.
    EXPECT_EQ(enabled(), QStringLiteral("11000000"));
    EXPECT_EQ(screen.mnuConfirmar->isEnabled(), true);
    EXPECT_EQ(screen.mnuIncluir->isEnabled(), false);
    set.Cancel();
    // Cancel comes first so that the packet is taken outside an edit. Clearing its rows but
    // keeping its fields gives a set that can be open and still have no record.
    DataPacket empty = set.Data();
    empty.rows.clear();
    set.Close();
    // A closed set gives the same toolbar as no set at all.
    EXPECT_EQ(enabled(), QStringLiteral("00000000"));
    set.LoadPacket(empty);
    // Open but empty: positions three and seven, Include and Verify, are on. Alter, Delete, Search
    // and Print need a record and stay off.
    EXPECT_EQ(enabled(), QStringLiteral("00100010"));
    EXPECT_FALSE(screen.mnuListagem->isEnabled());
}

TEST(BaseScreen, BaseHandlersActOnTheRecordSetOfDtsPadrao)
{
    ScriptedDialogs dialogs;
    RecordingScreen screen;
    // The caption and the code set here come back later: the caption as the title of the search,
    // and both together as the heading of the printed listing.
    screen.SetCaption(QStringLiteral("Tipos de Operação"));
    screen.lblCodTela->setText(QStringLiteral("TST00001"));
    screen.DoCreate();
    TClientDataSet set;
    loadTypes(set);
    int deleted = 0;
    // Counts real deletions, so the test can tell an answered question from a deleted row.
    set.AfterDelete = [&](TClientDataSet&) { ++deleted; };
    screen.dtsPadrao->SetDataSet(&set);

    // Include starts a new row.
    screen.sbtIncluirClick(screen.sbtIncluir);
    EXPECT_EQ(set.State(), DataSetState::Insert);
    // The row being inserted already counts: two loaded records plus the new one make three.
    EXPECT_EQ(set.RecordCount(), 3);
    // Cancel asks "Canc"; No keeps the row, Yes drops it.
    dialogs.answer(mrNo);
    // The handler takes its answer from the one queued just before it, so an answer must be queued
    // before each action that asks.
    screen.sbtCancelarClick(screen.sbtCancelar);
    EXPECT_EQ(set.State(), DataSetState::Insert);
    dialogs.answer(mrYes);
    screen.sbtCancelarClick(screen.sbtCancelar);
    EXPECT_EQ(set.State(), DataSetState::Browse);
    EXPECT_EQ(set.RecordCount(), 2);
    // One question per click, two in all. It is an ASSERT because the next lines read the first
    // message.
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.messages().at(0).text, screen.msgMensagensPadroes->Msg(QStringLiteral("Canc")));
    EXPECT_EQ(dialogs.messages().at(0).buttons, mbYesNo);

    // Alter and confirm.
    screen.sbtAlterarClick(screen.sbtAlterar);
    EXPECT_EQ(set.State(), DataSetState::Edit);
    set.FieldByName(QStringLiteral("NMTIPOOPER"))->SetAsString(QStringLiteral("Venda à vista"));
    screen.sbtConfirmarClick(screen.sbtConfirmar);
    EXPECT_EQ(set.State(), DataSetState::Browse);
    // The confirmed edit is the one change held by the set. The insert that was cancelled above
    // left no trace in the count.
    EXPECT_EQ(set.ChangeCount(), 1);

    // Delete asks; No deletes nothing, Yes deletes the current row.
    dialogs.clear();
    // Deletion works on the current row, so the test puts the set on a known one first.
    set.SetRecNo(1);
    dialogs.answer(mrNo);
    screen.sbtExcluirClick(screen.sbtExcluir);
    EXPECT_EQ(set.RecordCount(), 2);
    dialogs.answer(mrYes);
    screen.sbtExcluirClick(screen.sbtExcluir);
    EXPECT_EQ(set.RecordCount(), 1);
    EXPECT_EQ(deleted, 1);
    // The messages were cleared before the deletions, so two means one question for No and one for
    // Yes.
    EXPECT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.messages().at(0).type, mtConfirmation);

    // Search shows the visible fields and leaves the picked row current.
    loadTypes(set);
    // The reload above undoes the deletion, so there are two rows to choose from again. Clearing
    // the dialogs leaves the search as the only recorded call.
    dialogs.clear();
    dialogs.pickRow(1);
    screen.sbtProcurarClick(screen.sbtProcurar);
    EXPECT_EQ(set.RecNo(), 1);
    ASSERT_EQ(dialogs.calls().size(), 1);
    EXPECT_EQ(dialogs.calls().at(0).pick.title, QStringLiteral("Tipos de Operação"));
    // Three fields are loaded and one has visible set to false, which leaves two columns.
    EXPECT_EQ(dialogs.calls().at(0).pick.columns.size(), 2);

    // Print lists the records in a read-only window, and stays where it was.
    dialogs.clear();
    screen.sbtImprimirClick(screen.sbtImprimir);
    ASSERT_EQ(dialogs.calls().size(), 1);
    const auto& listing = dialogs.calls().at(0);
    EXPECT_EQ(listing.kind, ScriptedDialogs::CallKind::Text);
    // The heading is the text of lblCodTela, a hyphen between spaces, then the caption.
    EXPECT_EQ(listing.text, QStringLiteral("TST00001 - Tipos de Operação"));
    // A column is as wide as the longer of its heading and its values, with two spaces between
    // columns. "Código" has six letters, so "Nome" starts after eight characters, and "01" is
    // followed by six spaces before "Venda".
    EXPECT_TRUE(listing.listing.startsWith(QStringLiteral("Código  Nome")));
    EXPECT_TRUE(listing.listing.contains(QStringLiteral("01      Venda\n")));
    EXPECT_TRUE(listing.listing.contains(QStringLiteral("02      Devolução\n")));
    // If the hidden field were printed as the last column, the first record's line would end in
    // "C".
    EXPECT_FALSE(listing.listing.contains(QStringLiteral("C\n")));
    EXPECT_TRUE(listing.listing.contains(QStringLiteral("2 registro(s)")));
    // Listing has to read both records, yet the set must end on the record that was current
    // before.
    EXPECT_EQ(set.RecNo(), 1);
    // With no rows there is nothing to print.
    DataPacket empty = set.Data();
    empty.rows.clear();
    set.LoadPacket(empty);
    dialogs.clear();
    screen.sbtImprimirClick(screen.sbtImprimir);
    // The list holds exactly one text, the message for an empty listing.
    EXPECT_EQ(dialogs.messageTexts(), QStringList{screen.msgMensagensPadroes->Msg(QStringLiteral("Impr_Vazio"))});
}

TEST(BaseScreen, ClosingReleasesTheScreenAndItsSubWindow)
{
    QMdiArea area;
    // Allocated with new and never deleted here: the sub-window takes the screen as its child, and
    // closing is expected to free both.
    auto* screen = new RecordingScreen;
    // A QPointer becomes null when its object is destroyed, which lets the test ask about the
    // screen after it may be gone.
    QPointer<RecordingScreen> alive(screen);
    QMdiSubWindow* sub = area.addSubWindow(screen);
    QPointer<QMdiSubWindow> frame(sub);
    area.show();
    sub->show();
    screen->DoCreate();
    EXPECT_TRUE(sub->close());
    // The screen can still be read here because its deletion is deferred, not done inside close().
    EXPECT_EQ(screen->ran.back(), QStringLiteral("FormClose"));
    // No event loop runs in this test, so deferred deletions are delivered by hand. Without this
    // line both pointers would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(frame.isNull());
}

namespace {
// Replaces the close action chosen by the base with one picked by the test. The tests create it on
// the stack, so the action must not be one that releases the screen.
class KeptScreen : public TfrmPadraoSimples {
public:
    TCloseAction action = caHide;
    bool fail = false;
    void FormClose(QObject* s, TCloseAction& a) override
    {
        TfrmPadraoSimples::FormClose(s, a);
        // Set after the base call, which would otherwise have the last word, and before the throw,
        // so the caller has the action even when the handler fails.
        a = action;
        if (fail) throw EErp(QStringLiteral("falha ao fechar"));
    }
};
}  // namespace

TEST(BaseScreen, TheCloseActionDecides)
{
    ScriptedDialogs dialogs;
    struct Case {
        TCloseAction action;
        bool closes;
        // What isHidden() must say after the close. A refused close leaves the screen visible, so
        // in the cases below it has the same value as closes.
        bool hidden;
    };
    const Case cases[] = {{caNone, false, false}, {caHide, true, true}, {caMinimize, false, false}};
    for (const Case& c : cases) {
        KeptScreen screen;
        screen.action = c.action;
        screen.show();
        EXPECT_EQ(screen.close(), c.closes) << c.action;
        EXPECT_EQ(screen.isHidden(), c.hidden) << c.action;
        // Delivers deferred deletions while the screen is still in scope, so a release queued by
        // mistake shows up in the case that caused it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A failing close handler is shown; the action it set still applies.
    KeptScreen failing;
    failing.fail = true;
    failing.action = caHide;
    failing.show();
    EXPECT_TRUE(failing.close());
    // The same dialogs object covers the loop above, so a single text also shows that the earlier
    // closings raised no message.
    EXPECT_EQ(dialogs.messageTexts(), QStringList{QStringLiteral("falha ao fechar")});
}

// A button and its maintenance item show one command: they never disagree, and a reason from
// outside the rules holds both disabled until it is lifted, when the rules' answer returns.
TEST(BaseScreen, EachButtonAndItsItemShowOneCommand)
{
    RecordingScreen screen;
    screen.DoCreate();
    const std::pair<TButtonFlat*, TMenuItem*> pairs[] = {
        {screen.sbtConfirmar, screen.mnuConfirmar}, {screen.sbtCancelar, screen.mnuCancelar},
        {screen.sbtIncluir, screen.mnuIncluir},     {screen.sbtAlterar, screen.mnuAlterar},
        {screen.sbtExcluir, screen.mnuExcluir},     {screen.sbtProcurar, screen.mnuProcurar},
        {screen.sbtVerificar, screen.mnuVerificar}};
    for (const auto& [button, item] : pairs) {
        SCOPED_TRACE(button->objectName().toStdString());
        ASSERT_NE(button->Command(), nullptr);
        // Both hold the same command object, which is why a change made through one is seen in the
        // other without any copying.
        EXPECT_EQ(button->Command(), item->Command());
        // The two directions are tried in turn: enabling through the button must reach the item,
        // and disabling through the item must reach the button.
        button->SetEnabled(true);
        EXPECT_TRUE(item->isEnabled());
        item->SetEnabled(false);
        EXPECT_FALSE(button->isEnabled());

        TCommand* command = button->Command();
        // The item was disabled just above. Enabling the command again makes the restriction the
        // sole cause of what follows.
        command->SetEnabled(true);
        // The text names the reason, and the same text must be given to lift it.
        command->SetRestricted(QStringLiteral("leitura"), true);
        button->SetEnabled(true);  // the rules say yes; the restriction holds
        EXPECT_FALSE(button->isEnabled());
        EXPECT_FALSE(item->isEnabled());
        EXPECT_FALSE(item->Enabled());
        // Allowed() gives the rules' answer alone, without the restriction. Keeping the two apart
        // is what lets the earlier answer return later.
        EXPECT_TRUE(command->Allowed());
        screen.ran.clear();
        item->trigger();  // a disabled item runs nothing
        EXPECT_TRUE(screen.ran.isEmpty());

        command->SetRestricted(QStringLiteral("leitura"), false);
        // Nothing calls SetEnabled after the restriction is lifted; the stored yes takes effect by
        // itself.
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(item->isEnabled());
    }
}
