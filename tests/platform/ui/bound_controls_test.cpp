// Bound controls on real widgets: typing starts the edit, check boxes map "S"/"N",
// combos go through get-text and set-text, masks take digits only, dates are dates.
#include "widget_test_support.h"

#include "platform/lib/errors.h"
#include "platform/ui/colors.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_combo_box.h"
#include "platform/ui/db_date_edit.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/list_box.h"
#include "platform/ui/scripted_dialogs.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace uitest;

namespace {
// One record with a code, a name, a flag, an adjustment code and a date.
struct Record {
    // Members are destroyed in reverse order: the source and the set go first, while the controls
    // still exist, and the window deletes its child widgets last.
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    TMaskEdit* first = new TMaskEdit(&window);  // somewhere else to put the focus
    TClientDataSet set;
    TDataSource source;

    // A caller passes five values in field order: code, name, flag, adjustment and date. The
    // constructor appends the sixth, "fixo", for the read-only field, so a row of another length
    // would shift or lack values.
    explicit Record(const QVariantList& row = {QStringLiteral("12"), QStringLiteral("Nome"), QStringLiteral("S"),
                                               QStringLiteral("05"), QVariant()})
    {
        layout->addWidget(first);
        FieldDef readOnly = text(QStringLiteral("DSFIXO"), 10);
        readOnly.readOnly = true;
        load(set,
             {text(QStringLiteral("CDCODIGO"), 2), text(QStringLiteral("NMNOME"), 5), text(QStringLiteral("IDFLAG"), 1),
              text(QStringLiteral("CDAJUSTE"), 2), date(QStringLiteral("DTINICIO")), readOnly},
             {row + QVariantList{QStringLiteral("fixo")}});
        source.SetDataSet(&set);
    }
    template <class W>
    W* add(W* w)
    {
        // The layout already belongs to the window, so adding a widget reparents it there. That is
        // why tests can create controls without a parent and never delete them.
        layout->addWidget(w);
        return w;
    }
    QString value(const char* field) const { return set.FieldByName(QString::fromLatin1(field))->AsString(); }
};
}  // namespace

TEST(BoundEdit, TypingStartsTheEditAndWritesTheField)
{
    Record r;
    auto* edit = r.add(new TDBEdit);
    edit->SetDataSource(&r.source);
    edit->SetDataField(QStringLiteral("NMNOME"));
    QStringList changes;
    edit->OnChange = [&](QObject*) { changes << edit->text(); };
    showActive(r.window);
    EXPECT_EQ(edit->text(), QStringLiteral("Nome"));
    // The limit comes from the size given to NMNOME in the field definition, not from a setting of
    // the control.
    EXPECT_EQ(edit->maxLength(), 5);
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(r.set.State(), DataSetState::Browse);
    // End also leaves the cursor behind "Nome" with nothing selected, so the X typed next is
    // appended and does not replace the text.
    key(Qt::Key_End);
    EXPECT_EQ(r.set.State(), DataSetState::Browse) << "moving the cursor changes nothing";
    type(QStringLiteral("X"));
    EXPECT_EQ(r.set.State(), DataSetState::Edit);
    EXPECT_EQ(r.value("NMNOME"), QStringLiteral("NomeX"));
    // "NomeX" already fills the field, so both characters are refused and the last change logged
    // is still the one made by the X.
    type(QStringLiteral("YZ"));  // the field holds 5 characters
    EXPECT_EQ(r.value("NMNOME"), QStringLiteral("NomeX"));
    EXPECT_EQ(changes.last(), QStringLiteral("NomeX"));
    // Cancelling shows the stored text again.
    r.set.Cancel();
    EXPECT_EQ(edit->text(), QStringLiteral("Nome"));
    // With auto-edit off, typing is refused.
    r.source.SetAutoEdit(false);
    // The control still has the focus here, so it is the data source that refuses the character:
    // the set stays in Browse and the text does not run ahead of the field.
    type(QStringLiteral("Q"));
    EXPECT_EQ(edit->text(), QStringLiteral("Nome"));
    EXPECT_EQ(r.set.State(), DataSetState::Browse);
}

TEST(BoundEdit, ReadOnlyFieldAndProgrammaticText)
{
    Record r;
    auto* fixed = r.add(new TDBEdit);
    fixed->SetDataSource(&r.source);
    fixed->SetDataField(QStringLiteral("DSFIXO"));
    auto* code = r.add(new TDBEdit);
    code->SetDataSource(&r.source);
    code->SetDataField(QStringLiteral("CDCODIGO"));
    showActive(r.window);
    // Nobody sets the control read-only; it takes this from the bound field. Typing must then
    // neither change the value nor put the set into Edit.
    EXPECT_TRUE(fixed->isReadOnly());
    fixed->setFocus();
    type(QStringLiteral("abc"));
    EXPECT_EQ(r.set.State(), DataSetState::Browse);
    EXPECT_EQ(r.value("DSFIXO"), QStringLiteral("fixo"));
    // A text set by the screen while editing is carried into the field.
    r.set.Edit();
    // No key is pressed here, so the write cannot depend on keyboard events. The set is put into
    // Edit beforehand because this covers only text assigned during an edit.
    code->setText(QStringLiteral("07"));
    EXPECT_EQ(r.value("CDCODIGO"), QStringLiteral("07"));
}

TEST(BoundEdit, KeyPressHandlerDiscardsCharacters)
{
    Record r;
    auto* code = r.add(new TDBEdit);
    code->SetDataSource(&r.source);
    code->SetDataField(QStringLiteral("CDCODIGO"));
    // The handler gets the character by reference and discards it by setting it to a null QChar.
    // Backspace arrives here as character 8, so a digits-only handler has to let it through or
    // deleting would stop working.
    code->OnKeyPress = [](QObject*, QChar& k) {
        if (k != QChar(8) && !k.isDigit()) k = QChar();
    };
    showActive(r.window);
    code->setFocus();
    key(Qt::Key_End);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    // The two Backspaces have emptied "12". Of the four characters typed now, the letter, the
    // point and the blank are discarded, which leaves "5" in both the control and the field.
    type(QStringLiteral("a. 5"));
    EXPECT_EQ(code->text(), QStringLiteral("5"));
    EXPECT_EQ(r.value("CDCODIGO"), QStringLiteral("5"));
    // Tab is no typed character: it still moves the focus.
    key(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), code);
}

TEST(BoundEdit, ExitThatAbandonsKeepsTheFocus)
{
    RecordingHost host;
    Record r;
    auto* code = r.add(new TDBEdit);
    code->SetDataSource(&r.source);
    code->SetDataField(QStringLiteral("CDCODIGO"));
    int exits = 0;
    // The count shows that the exit ran once, although the focus leaves and comes back. EAbort is
    // the silent error, so the host must have nothing to display afterwards.
    code->OnExit = [&](QObject*) {
        ++exits;
        throw EAbort();
    };
    showActive(r.window);
    code->setFocus();
    r.first->setFocus();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(QApplication::focusWidget(), code);
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST(BoundEdit, TheKeyThatStartsTheEditActsOnTheSelection)
{
    Record r;
    auto* edit = r.add(new TDBEdit);
    edit->SetDataSource(&r.source);
    edit->SetDataField(QStringLiteral("NMNOME"));
    showActive(r.window);
    edit->setFocus();
    edit->selectAll();
    // The first key has two jobs: it puts the set into Edit and then acts on the control. If
    // starting the edit reloaded the text and lost the selection, Backspace would remove one
    // character at most instead of all four.
    key(Qt::Key_Backspace);
    EXPECT_EQ(r.set.State(), DataSetState::Edit);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_TRUE(r.set.FieldByName(QStringLiteral("NMNOME"))->AsString().isEmpty());
    r.set.Cancel();
    // The selection starts at position 4 and runs three characters back, so the cursor stands at
    // 1. Typing x replaces "ome" and gives "Nx"; a selection restored wrongly after the edit
    // starts would give another text.
    edit->setSelection(4, -3);  // "ome" selected from the end backwards
    type(QStringLiteral("x"));
    EXPECT_EQ(r.value("NMNOME"), QStringLiteral("Nx"));
}

TEST(BoundEdit, TwoFailingExitsDoNotPassTheFocusBackAndForth)
{
    RecordingHost host;
    Record r;
    auto* a = r.add(new TDBEdit);
    auto* b = r.add(new TDBEdit);
    // Both handlers take the focus back themselves and then abandon, so the control's own return
    // of the focus comes on top of theirs. Without protection, the return to one control would
    // count as an exit from the other.
    int exitsA = 0, exitsB = 0;
    // Like a screen's checks: each puts the focus on its own control and abandons.
    a->OnExit = [&](QObject*) {
        ++exitsA;
        a->setFocus();
        throw EAbort();
    };
    b->OnExit = [&](QObject*) {
        ++exitsB;
        b->setFocus();
        throw EAbort();
    };
    showActive(r.window);
    a->setFocus();
    // Leaving a runs its exit, which calls for the focus again and throws. The focus then goes
    // from b back to a, and this forced return must not run b's exit: hence one exit for a and
    // none for b.
    b->setFocus();
    EXPECT_EQ(exitsA, 1);
    EXPECT_EQ(exitsB, 0);
    EXPECT_EQ(QApplication::focusWidget(), a);
    // A move of the user's afterwards runs the exit again.
    b->setFocus();
    // The suppression ends with the forced return. If it stayed on, this second move would skip
    // the check and the focus would remain in b.
    EXPECT_EQ(exitsA, 2);
    EXPECT_EQ(QApplication::focusWidget(), a);
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST(MaskEdit, TakesDigitsOnly)
{
    QWidget window;
    auto* edit = new TMaskEdit(&window);
    edit->SetEditMask(QStringLiteral("99;0; "));
    showActive(window);
    edit->setFocus();
    // Typed text is filtered character by character. From "a1b2c3" the letters are dropped, 1 and
    // 2 fill the two places and 3 no longer fits. A blank is accepted, so " 7" stays as typed.
    const std::pair<const char*, const char*> cases[] = {{"5", "5"}, {"a1b2c3", "12"}, {" 7", " 7"}, {"..", ""}};
    for (const auto& [typed, shown] : cases) {
        edit->clear();
        type(QString::fromUtf8(typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(shown)) << typed;
    }
    EXPECT_EQ(edit->maxLength(), 2);
    // Pasted text obeys the mask too.
    edit->clear();
    // Inserted text is judged as a whole, unlike typing: "x9" is refused completely and not
    // reduced to "9", while "42" fits and goes in.
    edit->insert(QStringLiteral("x9"));
    EXPECT_EQ(edit->text(), QString());
    edit->insert(QStringLiteral("42"));
    EXPECT_EQ(edit->Text(), QStringLiteral("42"));
}

TEST(BoundCheckBox, TickFollowsTheFlag)
{
    // Upper and lower case S both tick the box. N, null and an unknown value such as "X" all leave
    // it clear, so a clear box does not prove that the field holds "N".
    const std::pair<QVariant, bool> cases[] = {{QStringLiteral("S"), true},  {QStringLiteral("s"), true},
                                               {QStringLiteral("N"), false}, {QVariant(), false},
                                               {QStringLiteral("X"), false}};
    for (const auto& [flag, ticked] : cases) {
        Record r({QStringLiteral("12"), QStringLiteral("Nome"), flag, QStringLiteral("05"), QVariant()});
        auto* box = r.add(new TDBCheckBox);
        box->SetDataSource(&r.source);
        box->SetDataField(QStringLiteral("IDFLAG"));
        EXPECT_EQ(box->isChecked(), ticked) << flag.toString().toStdString();
    }
}

TEST(BoundCheckBox, ClickStartsTheEditAndWritesSOrN)
{
    Record r({QStringLiteral("12"), QStringLiteral("Nome"), QStringLiteral("N"), QStringLiteral("05"), QVariant()});
    auto* box = r.add(new TDBCheckBox);
    box->SetDataSource(&r.source);
    box->SetDataField(QStringLiteral("IDFLAG"));
    QList<bool> clicks;
    // The handler reads the box itself, so the list records the state that a screen's own click
    // handler would find.
    box->OnClick = [&](QObject*) { clicks << box->isChecked(); };
    box->setText(QStringLiteral("Gera Ajuste"));
    showActive(r.window);
    // The point is near the left edge at half height, on the tick mark itself and not on the
    // caption beside it.
    const QPoint indicator(6, box->height() / 2);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
    EXPECT_EQ(r.set.State(), DataSetState::Edit);
    EXPECT_EQ(r.value("IDFLAG"), QStringLiteral("S"));
    EXPECT_TRUE(box->isChecked());
    box->setFocus();
    key(Qt::Key_Space);
    EXPECT_EQ(r.value("IDFLAG"), QStringLiteral("N"));
    // A new value of the field runs the click event too.
    r.set.FieldByName(QStringLiteral("IDFLAG"))->SetAsString(QStringLiteral("S"));
    // One entry for each way of changing the box: the mouse click ticked it, the space bar cleared
    // it and the assignment to the field ticked it again.
    EXPECT_EQ(clicks, (QList<bool>{true, false, true}));
    // Read-only data source: the click changes nothing.
    r.set.Cancel();
    // The cancel has put "N" back. With auto-edit off the click cannot start an edit, so the box
    // has to return to the field's value and not stay ticked.
    r.source.SetAutoEdit(false);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
    EXPECT_EQ(r.value("IDFLAG"), QStringLiteral("N"));
    EXPECT_FALSE(box->isChecked());
}

namespace {
// The first two characters of an item are its code, and the codes run in list order: "05" is at
// index 4 and "06" at index 5, the numbers the combo test expects.
const QStringList kAdjustments = {QStringLiteral("01 - Judicial"), QStringLiteral("02 - Administrativo"),
                                  QStringLiteral("03 - Legislação"), QStringLiteral("04 - RTT"),
                                  QStringLiteral("05 - Outras"), QStringLiteral("06 - Estorno")};

// The code <-> text translation screens attach to coded fields.
void translate(TField& field, QStringList* log)
{
    // The whole stored value is compared with the two-character code, so "5" or " 5" does not find
    // "05". Without a match the text is left as it was handed in.
    field.OnGetText = [](TField& f, QString& text, bool) {
        for (const QString& item : kAdjustments)
            if (item.left(2) == f.AsString()) text = item;
    };
    // The log is kept as a pointer, so it has to exist whenever the field may be set through its
    // text.
    field.OnSetText = [log](TField& f, const QString& text) {
        *log << QStringLiteral("set ") + text;
        // A text that is not in the list is logged but leaves the field's value alone.
        if (kAdjustments.contains(text)) f.SetAsString(text.left(2));
    };
}
}  // namespace

TEST(BoundComboBox, ShowsTheFieldTextAndWritesPicksThroughSetText)
{
    const std::pair<QVariant, int> shown[] = {{QStringLiteral("05"), 4}, {QStringLiteral("5"), -1}, {QVariant(), -1},
                                              {QStringLiteral("10"), -1}, {QStringLiteral(" 5"), -1}};
    for (const auto& [code, index] : shown) {
        Record r({QStringLiteral("12"), QStringLiteral("Nome"), QStringLiteral("S"), code, QVariant()});
        QStringList log;
        // The handlers are attached before the combo is bound, so that even the first text it
        // shows has gone through get-text.
        translate(*r.set.FieldByName(QStringLiteral("CDAJUSTE")), &log);
        auto* combo = r.add(new TDBComboBox);
        combo->SetStyle(csDropDownList);
        combo->SetItems(kAdjustments);
        combo->SetDataSource(&r.source);
        combo->SetDataField(QStringLiteral("CDAJUSTE"));
        EXPECT_EQ(combo->currentIndex(), index) << code.toString().toStdString();
    }

    Record r;
    QStringList log;
    translate(*r.set.FieldByName(QStringLiteral("CDAJUSTE")), &log);
    auto* combo = r.add(new TDBComboBox);
    combo->SetStyle(csDropDownList);
    combo->SetItems(kAdjustments);
    combo->SetDataSource(&r.source);
    combo->SetDataField(QStringLiteral("CDAJUSTE"));
    combo->OnChange = [&](QObject*) {
        log << QStringLiteral("change %1 %2").arg(combo->currentIndex()).arg(r.set.IsEditing() ? "editing" : "browse");
    };
    showActive(r.window);
    combo->setFocus();
    key(Qt::Key_Down);  // picks the next item, as a keyboard does on a closed list
    // The order matters to screens: the change handler runs with the new index and the set already
    // in Edit, but before set-text has written the field. A handler that reads the field at that
    // moment still finds "05".
    EXPECT_EQ(log, (QStringList{QStringLiteral("change 5 editing"), QStringLiteral("set 06 - Estorno")}));
    EXPECT_EQ(r.value("CDAJUSTE"), QStringLiteral("06"));
    EXPECT_EQ(combo->currentIndex(), 5);

    // Typed characters can be discarded, so there is no pick by first letter.
    combo->OnKeyPress = [](QObject*, QChar& k) { k = QChar(); };
    // Every item begins with 0, so a pick by first letter would have somewhere to go. Index 5
    // staying put shows that the key handler comes before the combo's own search.
    type(QStringLiteral("0"));
    EXPECT_EQ(combo->currentIndex(), 5);
    // The Delete key stopped by an abandon changes nothing and shows nothing.
    RecordingHost host;
    combo->OnKeyDown = [](QObject*, int& k, Qt::KeyboardModifiers) {
        if (k == Qt::Key_Delete) throw EAbort();
    };
    key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(r.value("CDAJUSTE"), QStringLiteral("06"));
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST(BoundDateEdit, TypesPicksAndChecksDates)
{
    Record r;
    auto* date = r.add(new TDBDateEditPlus);
    date->SetDataSource(&r.source);
    date->SetDataField(QStringLiteral("DTINICIO"));
    showActive(r.window);
    EXPECT_TRUE(date->IsBlank());
    date->setFocus();
    type(QStringLiteral("01022024"));
    // The slashes are put in by the control, as eight digits alone are typed. The order is day,
    // month, year, so this is 1 February 2024, as the field value below confirms.
    EXPECT_EQ(date->text(), QStringLiteral("01/02/2024"));
    EXPECT_EQ(r.set.State(), DataSetState::Edit);
    EXPECT_EQ(r.set.FieldByName(QStringLiteral("DTINICIO"))->Value(), QVariant(QDate(2024, 2, 1)));
    EXPECT_EQ(date->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_NO_THROW(date->CheckValidDate());

    // An impossible date stays in the edit, is not written, and is refused by the check.
    date->selectAll();
    // 31 February does not exist. The field therefore keeps 1 February from the earlier typing,
    // and for a while the control and the field disagree; CheckValidDate is what a screen calls to
    // catch this.
    type(QStringLiteral("31022024"));
    EXPECT_EQ(r.set.FieldByName(QStringLiteral("DTINICIO"))->Value(), QVariant(QDate(2024, 2, 1)));
    // Created before the check so that its error message is recorded here. The check reports first
    // and then throws the silent abort, so callers need not show anything more.
    ScriptedDialogs dialogs;
    EXPECT_THROW(date->CheckValidDate(), EAbort);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().at(0).type, mtError);
    EXPECT_TRUE(dialogs.messages().at(0).text.contains(QStringLiteral("31/02/2024")));

    // Blank is allowed and clears the field.
    date->clear();
    EXPECT_TRUE(r.set.FieldByName(QStringLiteral("DTINICIO"))->IsNull());
    EXPECT_NO_THROW(date->CheckValidDate());

    // The calendar writes the date it is clicked on.
    date->DropDown();
    QCalendarWidget* calendar = date->Calendar();
    ASSERT_TRUE(calendar->isVisible());
    calendar->setSelectedDate(QDate(2023, 12, 25));
    // Selecting a date from code does not emit clicked, so the signal a user's click would send is
    // emitted by hand. The pick must write the field and close the calendar.
    emit calendar->clicked(QDate(2023, 12, 25));
    EXPECT_EQ(date->text(), QStringLiteral("25/12/2023"));
    EXPECT_EQ(r.set.FieldByName(QStringLiteral("DTINICIO"))->Value(), QVariant(QDate(2023, 12, 25)));
    EXPECT_FALSE(calendar->isVisible());
}

TEST(Colors, MapToPaletteRoles)
{
    QLineEdit edit;
    const std::pair<TColor, QPalette::ColorRole> cases[] = {
        {clInfoBk, QPalette::ToolTipBase}, {clBtnFace, QPalette::Button}, {clWindow, QPalette::Base}};
    for (const auto& [colour, role] : cases) {
        SetColor(&edit, colour);
        EXPECT_EQ(Color(&edit), colour);
        // The expected colour is read from the application's palette, because the edit's own
        // palette has just been changed. SetColor stores the colour of the named role as the
        // edit's Base.
        EXPECT_EQ(edit.palette().color(QPalette::Base), QApplication::palette(&edit).color(role));
    }
}

TEST(ListBox, SelectionAndCurrentItemAreApart)
{
    QWidget window;
    auto* list = new TListBox(&window);
    for (const char* t : {"A", "B", "C", "D"}) list->Add(QString::fromLatin1(t));
    showActive(window);
    // Finds the row's place on screen at the moment of the click, so it works only once the list
    // is shown and laid out.
    const auto click = [&](int row, Qt::KeyboardModifiers mods) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualItemRect(list->item(row)).center());
    };
    click(0, Qt::NoModifier);
    click(2, Qt::ControlModifier);
    EXPECT_TRUE(list->Selected(0));
    EXPECT_FALSE(list->Selected(1));
    EXPECT_TRUE(list->Selected(2));
    EXPECT_EQ(list->SelCount(), 2);
    // Makes row 3 current without selecting it, so the count stays at two: rows 0 and 2 from the
    // plain click and the Ctrl click.
    list->SetItemIndex(3);
    EXPECT_EQ(list->ItemIndex(), 3);
    EXPECT_EQ(list->SelCount(), 2);
    list->Delete(0);
    EXPECT_EQ(list->ItemsList(), (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));
    int doubles = 0;
    list->OnDblClick = [&](QObject*) { ++doubles; };
    // Taken after the deletion, when "B" has moved up to row 0. A rectangle kept from before could
    // belong to another row.
    const QPoint at = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    // The single click before it must not count, so the handler is expected to have run exactly
    // once.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(doubles, 1);
}
