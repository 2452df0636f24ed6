// The bound grid: navigation stores, the pick list writes, Delete asks, new rows.
#include "widget_test_support.h"

#include "platform/lib/errors.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/grid_model.h"
#include "platform/ui/scripted_dialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace uitest;

namespace {
// A window with a bound grid over three rows and a second edit to move the focus to. The third row
// holds the flag "X", which has no translation, so that the tests also meet a value unknown to
// get-text and to the pick list.
struct GridScreen {
    QWidget window;
    QLineEdit* other = new QLineEdit(&window);
    TDBGrid* grid = new TDBGrid(&window);
    TClientDataSet set;
    TDataSource source;
    QStringList posted;

    GridScreen()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(grid);
        window.resize(600, 300);
        load(set, {text(QStringLiteral("CDTPBAIXAREC"), 2, QStringLiteral("Código")), text(QStringLiteral("NMTPBAIXAREC"), 50, QStringLiteral("Nome")),
                   text(QStringLiteral("IDTPFATAPURAB"), 1, QStringLiteral("Compõe Faturamento"))},
             {{QStringLiteral("01"), QStringLiteral("Dinheiro"), QStringLiteral("S")},
              {QStringLiteral("02"), QStringLiteral("Cheque"), QStringLiteral("N")},
              {QStringLiteral("03"), QStringLiteral("Cartão"), QStringLiteral("X")}});
        TField* flag = set.FieldByName(QStringLiteral("IDTPFATAPURAB"));
        // "S" and "N" become words; any other value leaves the text as it was handed in. The third
        // row is expected to show an empty cell, not the raw "X".
        flag->OnGetText = [](TField& f, QString& t, bool) {
            if (f.AsString() == u"S") t = QStringLiteral("Sim");
            if (f.AsString() == u"N") t = QStringLiteral("Não");
        };
        flag->OnSetText = [](TField& f, const QString& t) {
            if (t == u"Sim") f.SetAsString(QStringLiteral("S"));
            if (t == u"Não") f.SetAsString(QStringLiteral("N"));
        };
        // Logs a stored row as code=name/flag with the raw flag, for example "02=Boleto/N". The
        // handler keeps a pointer to this object, so a GridScreen must not be copied or moved.
        set.AfterPost = [this](TClientDataSet& s) {
            posted << s.FieldByName(QStringLiteral("CDTPBAIXAREC"))->AsString() + u'=' +
                          s.FieldByName(QStringLiteral("NMTPBAIXAREC"))->AsString() + u'/' +
                          s.FieldByName(QStringLiteral("IDTPFATAPURAB"))->AsString();
        };
        source.SetDataSet(&set);
        grid->SetDataSource(&source);
        // The empty title makes the column take its heading from the field's label, "Código" for
        // this one.
        grid->AddColumn(QStringLiteral("CDTPBAIXAREC"), QString(), 70);
        grid->AddColumn(QStringLiteral("NMTPBAIXAREC"), QString(), 200);
        // The items have to be spelled exactly as OnSetText compares them; a text it does not know
        // would leave the field unchanged without any error.
        grid->AddColumn(QStringLiteral("IDTPFATAPURAB"), QString(), 114)->SetPickList({QStringLiteral("Sim"), QStringLiteral("Não")});
    }

    // Reads the model and not the data set, so it returns the translated text the user sees: "Sim"
    // where the field holds "S".
    QString cell(int row, int column) const { return grid->model()->index(row, column).data().toString(); }
    void focusGrid()
    {
        showActive(window);
        grid->setFocus();
        // An assertion in a helper ends the helper alone; the calling test goes on even if the
        // grid did not get the focus.
        ASSERT_EQ(QApplication::focusWidget(), grid);
    }
};
}  // namespace

TEST(Grid, ShowsEveryRowThroughGetText)
{
    GridScreen s;
    ASSERT_EQ(s.grid->model()->rowCount(), 3);
    EXPECT_EQ(s.grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
    const QStringList flags = {s.cell(0, 2), s.cell(1, 2), s.cell(2, 2)};
    EXPECT_EQ(flags, (QStringList{QStringLiteral("Sim"), QStringLiteral("Não"), QString()}));
    EXPECT_EQ(s.cell(2, 1), QStringLiteral("Cartão"));
    EXPECT_EQ(s.grid->columnWidth(1), 200);
    // The name is found although its case differs from the column's. An unknown name gives -1,
    // which a caller has to check before using it as an index.
    EXPECT_EQ(IndiceCol(s.grid, QStringLiteral("idtpfatapurab")), 2);
    EXPECT_EQ(IndiceCol(s.grid, QStringLiteral("NADA")), -1);
}

TEST(Grid, NavigationMovesTheCurrentRowAndLeavingAChangedRowStoresIt)
{
    GridScreen s;
    s.focusGrid();
    EXPECT_EQ(s.set.RecNo(), 0);
    key(Qt::Key_Down);
    EXPECT_EQ(s.set.RecNo(), 1);
    // Typing into the name cell edits the row; leaving the row stores it.
    s.grid->SetSelectedIndex(1);
    // The first character opens the cell and replaces its content, so "Cheque" is gone and is not
    // extended.
    type(QStringLiteral("Boleto"));
    EXPECT_EQ(s.set.State(), DataSetState::Edit);
    EXPECT_EQ(GridText(s.grid, QStringLiteral("NMTPBAIXAREC")), QStringLiteral("Boleto"));
    // One key does three things in order: it closes the cell editor, stores row 1 and then moves
    // to row 2. The log shows the stored row, and RecNo, which counts from 0, shows the move.
    key(Qt::Key_Down);
    EXPECT_EQ(s.posted, QStringList{QStringLiteral("02=Boleto/N")});
    EXPECT_EQ(s.set.State(), DataSetState::Browse);
    EXPECT_EQ(s.set.RecNo(), 2);
    EXPECT_EQ(s.cell(1, 1), QStringLiteral("Boleto"));
    // A mouse click on another row moves there too.
    const QRect first = s.grid->visualRect(s.grid->model()->index(0, 0));
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(s.set.RecNo(), 0);
}

TEST(Grid, AStoreThatFailsKeepsTheRow)
{
    RecordingHost host;
    GridScreen s;
    // The error is thrown before the row is stored, so the move must be given up as well. If the
    // cursor went on regardless, the grid and the set would stand on different rows.
    s.set.BeforePost = [](TClientDataSet&) { throw EErp(QStringLiteral("Nome inválido.")); };
    s.focusGrid();
    s.grid->SetSelectedIndex(1);
    type(QStringLiteral("X"));
    key(Qt::Key_Down);
    EXPECT_EQ(host.errors, QStringList{QStringLiteral("Nome inválido.")});
    EXPECT_EQ(s.set.State(), DataSetState::Edit);
    EXPECT_EQ(s.set.RecNo(), 0);
    EXPECT_EQ(s.grid->currentIndex().row(), 0);
    // Esc gives the row up.
    key(Qt::Key_Escape);
    // The edit survived the failed store, so one Esc is enough to cancel the row and bring
    // "Dinheiro" back.
    EXPECT_EQ(s.set.State(), DataSetState::Browse);
    EXPECT_EQ(s.cell(0, 1), QStringLiteral("Dinheiro"));
}

TEST(Grid, PickListWritesThroughSetText)
{
    GridScreen s;
    s.focusGrid();
    key(Qt::Key_Down);
    s.grid->SetSelectedIndex(2);
    key(Qt::Key_F2);
    // The cell editor is reached through the focus, because opening the cell moves the focus into
    // it. A column without a pick list gives a line edit instead, and this cast would return null.
    auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Não"));
    EXPECT_EQ(s.set.State(), DataSetState::Browse) << "opening the cell changes nothing";
    combo->setCurrentIndex(0);
    // Changing the index from code does not emit activated, which Qt sends for a user's choice; it
    // is emitted by hand so that the pick is written at once.
    emit combo->activated(0);
    EXPECT_EQ(s.set.State(), DataSetState::Edit);
    EXPECT_EQ(s.set.FieldByName(QStringLiteral("IDTPFATAPURAB"))->AsString(), QStringLiteral("S"));
    key(Qt::Key_Escape);  // closes the cell editor; the pick was written already
    ASSERT_EQ(QApplication::focusWidget(), s.grid);
    key(Qt::Key_Up);
    // Moving up stores the row with the flag "S", the code behind "Sim", and with the name
    // untouched.
    EXPECT_EQ(s.posted, QStringList{QStringLiteral("02=Cheque/S")});
    EXPECT_EQ(s.cell(1, 2), QStringLiteral("Sim"));
}

TEST(Grid, DeleteAsksFirst)
{
    const std::pair<int, int> cases[] = {{mrYes, 2}, {mrNo, 3}};
    for (const auto& [answer, rows] : cases) {
        ScriptedDialogs dialogs;
        GridScreen s;
        int deleted = 0;
        s.set.AfterDelete = [&](TClientDataSet&) { ++deleted; };
        s.focusGrid();
        key(Qt::Key_Down);
        // The answer is queued before the key, since the question is asked and answered while the
        // key press is still being handled.
        dialogs.answer(answer);
        key(Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages().at(0).type, mtConfirmation);
        EXPECT_EQ(dialogs.messages().at(0).buttons, mbYesNo);
        EXPECT_EQ(s.set.RecordCount(), rows);
        EXPECT_EQ(s.grid->model()->rowCount(), rows);
        EXPECT_EQ(deleted, answer == mrYes ? 1 : 0);
        if (answer == mrYes) {
            // With "02" gone, the third row has moved up to index 1. The model must follow the
            // set, or this cell would still show "Cheque".
            EXPECT_EQ(s.cell(1, 1), QStringLiteral("Cartão"));
        }
    }
}

TEST(Grid, NewRowsBelowTheLastAndAnUntouchedOneIsDropped)
{
    GridScreen s;
    s.focusGrid();
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Down);  // below the last row
    // The new row already counts as the fourth record while the set is in Insert, although nothing
    // has been stored yet.
    EXPECT_EQ(s.set.State(), DataSetState::Insert);
    EXPECT_EQ(s.set.RecordCount(), 4);
    EXPECT_EQ(s.grid->currentIndex().row(), 3);
    key(Qt::Key_Down);  // no second new row under an untouched one
    EXPECT_EQ(s.set.RecordCount(), 4);
    key(Qt::Key_Up);  // leaving it drops it
    EXPECT_EQ(s.set.State(), DataSetState::Browse);
    EXPECT_EQ(s.set.RecordCount(), 3);
    // After the drop the cursor is on the old last row, index 2, and not one row further up. The
    // empty log shows that the untouched row was never posted.
    EXPECT_EQ(s.set.RecNo(), 2);
    EXPECT_TRUE(s.posted.isEmpty());
    // Insert appends; a typed row is stored when left.
    key(Qt::Key_Insert);
    EXPECT_EQ(s.set.State(), DataSetState::Insert);
    s.grid->SetSelectedIndex(0);
    type(QStringLiteral("04"));
    // Tab ends the code cell and moves to the name column in the same row, so "Pix" goes into the
    // name and the row is not stored yet.
    key(Qt::Key_Tab);
    type(QStringLiteral("Pix"));
    key(Qt::Key_Up);
    // The flag was never filled, so nothing follows the slash.
    EXPECT_EQ(s.posted, QStringList{QStringLiteral("04=Pix/")});
    EXPECT_EQ(s.set.RecordCount(), 4);
    EXPECT_EQ(s.cell(3, 1), QStringLiteral("Pix"));
    EXPECT_EQ(s.cell(0, 1), QStringLiteral("Dinheiro"));
}

TEST(Grid, KeyHooksDiscardCharactersAndStopKeys)
{
    ScriptedDialogs dialogs;
    RecordingHost host;
    GridScreen s;
    s.grid->OnKeyPress = [](QObject*, QChar& k) { k = QChar(); };
    // Throws before the grid handles the key itself, so Ctrl+Delete does not even get as far as
    // its question: no message is recorded and all three rows remain.
    s.grid->OnKeyDown = [](QObject*, int& k, Qt::KeyboardModifiers) {
        if (k == Qt::Key_Delete) throw EAbort();
    };
    s.focusGrid();
    s.grid->SetSelectedIndex(1);
    type(QStringLiteral("S"));
    EXPECT_EQ(s.set.State(), DataSetState::Browse);
    key(Qt::Key_Delete);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(s.set.RecordCount(), 3);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_TRUE(host.errors.isEmpty());
    // Also inside an open cell editor.
    key(Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    type(QStringLiteral("xyz"));
    EXPECT_EQ(editor->text(), QStringLiteral("Dinheiro"));
    EXPECT_EQ(s.set.State(), DataSetState::Browse);
    // Without the hooks, the first change in the open cell starts the edit.
    s.grid->OnKeyPress = nullptr;
    // End drops any selection, so "!" is added behind "Dinheiro" and does not replace it.
    key(Qt::Key_End);
    type(QStringLiteral("!"));
    EXPECT_EQ(s.set.State(), DataSetState::Edit);
    EXPECT_EQ(editor->text(), QStringLiteral("Dinheiro!"));
}

TEST(Grid, KeyPressHookAlsoReachesTheOpenPickList)
{
    GridScreen s;
    s.grid->OnKeyPress = [](QObject*, QChar& k) { k = QChar(); };
    s.focusGrid();
    key(Qt::Key_Down);
    s.grid->SetSelectedIndex(2);
    key(Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget());
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    ASSERT_TRUE(combo->view()->isVisible());
    // A letter in the open list would pick "Sim" by its first letter.
    QTest::keyClick(combo->view(), Qt::Key_S);
    EXPECT_EQ(combo->view()->currentIndex().row(), 1) << "still on \"Não\"";
    // Escape closes the list without a choice, so the set stays in Browse and the flag is still
    // "N".
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    EXPECT_EQ(s.set.State(), DataSetState::Browse);
    EXPECT_EQ(s.set.FieldByName(QStringLiteral("IDTPFATAPURAB"))->AsString(), QStringLiteral("N"));
    // The navigation keys still choose.
    combo->showPopup();
    // From "Não" at row 1 this goes up to "Sim" at row 0, and Return then writes "S". The hook
    // clears the characters it gets, yet these keys keep working.
    QTest::keyClick(combo->view(), Qt::Key_Up);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_EQ(s.set.FieldByName(QStringLiteral("IDTPFATAPURAB"))->AsString(), QStringLiteral("S"));
}

TEST(Grid, EllipsisButtonOnItsColumnOnly)
{
    GridScreen s;
    int clicks = 0;
    s.grid->OnEditButtonClick = [&](QObject* sender) {
        // Handlers receive the grid as the sender, not the button inside it.
        EXPECT_EQ(sender, s.grid);
        ++clicks;
    };
    s.focusGrid();
    QToolButton* button = s.grid->EditButton();
    s.grid->Columns(0)->SetButtonStyle(cbsEllipsis);
    s.grid->SetSelectedIndex(0);
    EXPECT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // The click must not leave the focus on the button, or the next arrow key would no longer
    // reach the grid.
    EXPECT_EQ(QApplication::focusWidget(), s.grid);
    s.grid->SetSelectedIndex(1);
    EXPECT_FALSE(button->isVisible());
    s.grid->SetSelectedIndex(0);
    // The button has to follow a change of style on the current column at once, without a move to
    // another column.
    s.grid->Columns(0)->SetButtonStyle(cbsAuto);
    EXPECT_FALSE(button->isVisible());
}

TEST(Grid, EnterAndExitCountTheGridWithItsEditor)
{
    GridScreen s;
    int enters = 0;
    int exits = 0;
    s.grid->OnEnter = [&](QObject*) { ++enters; };
    s.grid->OnExit = [&](QObject*) { ++exits; };
    showActive(s.window);
    // Puts the focus outside first, so that the next line is a real entry into the grid.
    s.other->setFocus();
    s.grid->setFocus();
    s.grid->SetSelectedIndex(1);
    key(Qt::Key_F2);  // into the cell editor and back: still inside
    key(Qt::Key_Escape);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 0);
    s.other->setFocus();
    EXPECT_EQ(exits, 1);
}
