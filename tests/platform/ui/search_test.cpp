// The search button and the pick list: before-search, empty list, pick, give up.
#include "widget_test_support.h"

#include "platform/lib/errors.h"
#include "platform/lib/picture.h"
#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/mask_edit.h"
#include "platform/ui/pesquisar.h"
#include "platform/ui/pick_list_dialog.h"
#include "platform/ui/scripted_dialogs.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace uitest;

namespace {
// The order of the fields is also the order of the values in each row below.
const QList<FieldDef> kTaxFields = {text(QStringLiteral("CDIMPOSTONFE"), 2, QStringLiteral("Código")),
                                    text(QStringLiteral("SGIMPOSTONFE"), 10, QStringLiteral("Sigla"))};
// Picks count rows from zero, so row 2 is "05", "PIS".
const QList<QVariantList> kTaxRows = {{QStringLiteral("01"), QStringLiteral("ICMS")},
                                      {QStringLiteral("02"), QStringLiteral("IPI")},
                                      {QStringLiteral("05"), QStringLiteral("PIS")}};

// A window with two edits and a search button, wired as on a real screen. The button reaches the
// records through source, and events collects what happened in order, so a test can compare the
// whole sequence at once.
struct SearchScreen {
    QWidget window;
    TMaskEdit* edit = new TMaskEdit(&window);
    TMaskEdit* other = new TMaskEdit(&window);
    TBtnPesquisa* button = new TBtnPesquisa(&window);
    TClientDataSet list;
    TDataSource source;
    QStringList events;

    SearchScreen()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        layout->addWidget(button);
        source.SetDataSet(&list);
        button->SetAssociate(edit);
        button->SetTitle(QStringLiteral("Imposto"));
        button->SetDataSource(&source);
        // Records the moment the associated edit receives the focus, which is expected only after
        // a successful pick.
        edit->OnEnter = [this](QObject*) { events << QStringLiteral("enter"); };
    }
};
}  // namespace

TEST(Search, ButtonRunsBeforeSearchPickAndAfterSearch)
{
    struct Case {
        const char* name;
        bool loadRows;
        bool stop;         // the before-search handler stops the search
        bool abandon;      // ... or abandons it
        QString emptyError;
        // A row can be scripted in a case that must not open the list; pickCalls of 0 then proves
        // that the answer went unused.
        int pick;          // scripted answer, -1 gives up
        QStringList events;
        int pickCalls;
        QStringList messages;
    };
    const QString none = QStringLiteral("Não há imposto cadastrado");
    // In the first case row 2 is picked, the edit gets the focus, and only then does the
    // after-search handler run, reading "05 PIS". An empty list gives the message and no pick
    // list, unless the error text is empty: then the list opens with no rows and the pick is given
    // up.
    const Case cases[] = {
        {"pick", true, false, false, none, 2, {"before", "enter", "after 05 PIS"}, 1, {}},
        {"give up", true, false, false, none, -1, {"before"}, 1, {}},
        {"empty list", false, false, false, none, 0, {"before"}, 0, {none}},
        {"empty list, no text", false, false, false, QString(), -1, {"before"}, 1, {}},
        {"stopped", true, true, false, none, 0, {"before"}, 0, {}},
        {"abandoned", true, false, true, none, 0, {"before"}, 0, {}},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        ScriptedDialogs dialogs;
        SearchScreen s;
        s.button->SetEmptyError(c.emptyError);
        // The records are loaded inside this handler, so the button has to check for an empty list
        // after calling it, not before. The go flag is passed by reference, and setting it to
        // false stops the search.
        s.button->OnBeforePesq = [&](QObject* sender, bool& go) {
            EXPECT_EQ(sender, s.button);
            s.events << QStringLiteral("before");
            load(s.list, kTaxFields, c.loadRows ? kTaxRows : QList<QVariantList>());
            if (c.stop) go = false;
            // EAbort ends the search silently: the case expects no message, and nothing may reach
            // the host's error display.
            if (c.abandon) throw EAbort();
        };
        s.button->OnAfterPesq = [&](QObject*) {
            // Reads the current record, so the pick must already have moved the record set to the
            // chosen row.
            s.events << QStringLiteral("after %1 %2")
                            .arg(s.list.FieldByName(QStringLiteral("CDIMPOSTONFE"))->AsString(),
                                 s.list.FieldByName(QStringLiteral("SGIMPOSTONFE"))->AsString());
        };
        // With -1 nothing is scripted, and the pick list then answers as if the user gave up.
        if (c.pick >= 0) dialogs.pickRow(c.pick);
        showActive(s.window);
        // The focus starts on the other edit, so that moving it to the associated one is a real
        // change that fires OnEnter.
        s.other->setFocus();
        QTest::mouseClick(s.button, Qt::LeftButton);

        EXPECT_EQ(s.events, c.events) << c.name;
        int picks = 0;
        // The recorded calls are filtered by kind, so that only pick lists are counted here.
        for (const auto& call : dialogs.calls())
            if (call.kind == ScriptedDialogs::CallKind::Pick) ++picks;
        EXPECT_EQ(picks, c.pickCalls) << c.name;
        EXPECT_EQ(dialogs.messageTexts(), c.messages) << c.name;
        EXPECT_TRUE(host.errors.isEmpty()) << c.name;
        // The button takes no focus when clicked, so the click by itself does not move it between
        // the edits.
        EXPECT_EQ(s.button->focusPolicy(), Qt::NoFocus);
    }
}

TEST(Search, PickListShowsVisibleFieldsWithTheirLabelsAndMasks)
{
    ScriptedDialogs dialogs;
    TClientDataSet set;
    load(set, {text(QStringLiteral("CDCONTCTBL"), 20, QStringLiteral("Conta Contábil")), text(QStringLiteral("NMCONTCTBL"), 40, QStringLiteral("Nome")),
               text(QStringLiteral("CDNVCONTCTBL"), 1)},
         {{QStringLiteral("1010100001"), QStringLiteral("Caixa"), QStringLiteral("5")},
          {QStringLiteral("2"), QStringLiteral("Passivo"), QStringLiteral("1")}});
    // A hidden field must give no column, which is why two columns are expected from three fields.
    set.FieldByName(QStringLiteral("CDNVCONTCTBL"))->SetVisible(false);
    set.FieldByName(QStringLiteral("CDCONTCTBL"))->SetDisplayFormat(DBPict(2));
    TDataSource source;
    source.SetDataSet(&set);
    dialogs.pickRow(1);
    ASSERT_TRUE(Pesquisar(&source, QStringLiteral("Conta Contábil"), false, true));
    // RecNo() counts from zero like the pick, so 1 is the second record, "Passivo". Ending away
    // from the first record also lets the give-up check below tell staying put from a jump back to
    // the start.
    EXPECT_EQ(set.RecNo(), 1);
    ASSERT_EQ(dialogs.calls().size(), 1);
    const PickRequest& r = dialogs.calls().at(0).pick;
    EXPECT_EQ(r.title, QStringLiteral("Conta Contábil"));
    ASSERT_EQ(r.columns.size(), 2);
    EXPECT_EQ(r.columns.at(0).title, QStringLiteral("Conta Contábil"));
    EXPECT_EQ(r.columns.at(1).title, QStringLiteral("Nome"));
    // The rows hold display text: the picture has already turned "1010100001" into
    // "1.0.10.10.0001", while "2" ends before the first dot.
    EXPECT_EQ(r.rows, (QList<QStringList>{{QStringLiteral("1.0.10.10.0001"), QStringLiteral("Caixa")},
                                          {QStringLiteral("2"), QStringLiteral("Passivo")}}));

    // Giving up leaves the current row where it was.
    dialogs.cancelPick();
    EXPECT_FALSE(Pesquisar(&source, QStringLiteral("Conta Contábil"), false, true));
    EXPECT_EQ(set.RecNo(), 1);
    // A record set being edited is not walked: the search is refused with a message.
    set.Edit();
    RecordingHost host;
    EXPECT_THROW(Pesquisar(&source, QStringLiteral("x")), EErp);
}

TEST(Search, PickListDialogAnswersKeyboardAndMouse)
{
    PickRequest request;
    request.title = QStringLiteral("Imposto");
    request.columns = {{QStringLiteral("Código"), 2}, {QStringLiteral("Sigla"), 10}};
    for (const QVariantList& row : kTaxRows) request.rows.append({row.at(0).toString(), row.at(1).toString()});

    enum Action { DownEnter, Escape, DoubleClick, TypeAndEnter };
    // The expected number is the picked row counted from zero, or -1 for none. Down moves from the
    // first row to row 1 before Enter accepts it.
    const std::pair<Action, int> cases[] = {{DownEnter, 1}, {Escape, -1}, {DoubleClick, 2}, {TypeAndEnter, 2}};
    for (const auto& [action, expected] : cases) {
        TPickListDialog dialog(request);
        showActive(dialog);
        QTableWidget* table = dialog.table();
        // The key helpers send to the focused widget, so the test stops here if the table did not
        // take the focus on opening.
        ASSERT_EQ(QApplication::focusWidget(), table);
        EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("Código"));
        switch (action) {
        case DownEnter:
            key(Qt::Key_Down);
            key(Qt::Key_Return);
            break;
        case Escape: key(Qt::Key_Escape); break;
        case DoubleClick: {
            // visualRect() answers in viewport coordinates, so the clicks go to the viewport and
            // not to the table itself.
            const QRect cell = table->visualRect(table->model()->index(2, 1));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
            break;
        }
        case TypeAndEnter:
            // A lone "0" fits all three codes, so the two keys must be taken together to reach
            // "05" in row 2.
            type(QStringLiteral("05"));
            key(Qt::Key_Return);
            break;
        }
        EXPECT_EQ(dialog.pickedRow(), expected);
        EXPECT_EQ(dialog.result(), expected >= 0 ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
    }
}
