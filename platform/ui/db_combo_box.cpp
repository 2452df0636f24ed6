/*
 * Moves text both ways between a combo box and its bound field. A data change of the link leads to
 * Refresh, which shows the field; a pick or a typed text goes through startEditKeeping, then
 * OnChange, then WriteText on the link. These paths share the counter quiet_: while it is above
 * zero, neither picked nor typed writes to the field. Key presses pass the key events before the
 * clipboard helper or the combo box sees them.
 */
#include "platform/ui/db_combo_box.h"

#include "platform/ui/combo_accessible.h"
#include "platform/ui/guard.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent), link_(new TFieldDataLink(this))
{
    InstallComboAccessible();
    link_->OnDataChange = [this] { Refresh(); };
    connect(this, &QComboBox::activated, this, &TDBComboBox::picked);
    view()->installEventFilter(this);
}

void TDBComboBox::SetStyle(TComboBoxStyle style)
{
    setEditable(style == csDropDown);
    if (QLineEdit* edit = lineEdit()) {
        // A second call with csDropDown keeps the same line edit; without the unique connection
        // each typed letter would then run typed twice.
        connect(edit, &QLineEdit::textEdited, this, &TDBComboBox::typed, Qt::UniqueConnection);
        // The edit's own textEdited starts the record's edit; nothing to ask beforehand.
        if (!clipboard_ || clipboard_->parent() != edit) clipboard_ = new TEditClipboard(edit, this, this, [] { return true; });
    }
    Refresh();
}

void TDBComboBox::SetItems(const QStringList& items)
{
    ++quiet_;
    clear();
    addItems(items);
    --quiet_;
    // Clearing the list dropped the selection, so the field's text is looked up again among the
    // new items.
    Refresh();
}

void TDBComboBox::Refresh()
{
    if (link_->FieldName().isEmpty() || !link_->DataSource()) return;
    const TField* field = link_->Field();
    QString text;
    if (field) RunGuarded([&] { text = field->Text(true); });
    ++quiet_;
    // Letter case counts: with the items "Sim" and "Não", a field text "SIM" gives -1 and selects
    // nothing.
    const int index = field ? findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
    setCurrentIndex(index);
    // Must follow setCurrentIndex, which overwrites the edit's text; this way a text that is in no
    // item is still shown.
    if (isEditable()) setEditText(text);
    --quiet_;
}

bool TDBComboBox::startEditKeeping(const std::function<void()>& keepChoice)
{
    // Starting the edit shows the field anew; the user's choice must survive that, and the
    // control's own echo of it is no change of the user's.
    ++quiet_;
    // Lowers the counter in a destructor, so that an exception from Edit or keepChoice cannot
    // leave the control quiet for good.
    struct Unquiet {
        int& depth;
        ~Unquiet() { --depth; }
    } unquiet{quiet_};
    const bool editing = link_->Edit();
    keepChoice();
    return editing;
}

void TDBComboBox::picked(int index)
{
    if (quiet_ > 0) return;
    if (link_->FieldName().isEmpty() || !link_->DataSource()) {
        control_events::fire(OnChange, this);
        return;
    }
    RunGuarded([&] {
        if (!startEditKeeping([&] { setCurrentIndex(index); })) return;
        if (OnChange) OnChange(this);
        // OnChange may have refilled the list or ended the edit, so the index and the edit state
        // are tested again before writing.
        if (index >= 0 && index < count() && link_->Editing()) link_->WriteText(itemText(index));
    });
    // Shows what the field made of the pick, and puts the old item back when the edit was refused.
    Refresh();
}

void TDBComboBox::typed(const QString& text)
{
    if (quiet_ > 0 || link_->FieldName().isEmpty() || !link_->DataSource()) {
        control_events::fire(OnChange, this);
        return;
    }
    RunGuarded([&] {
        if (!startEditKeeping([&] { setEditText(text); })) return;
        if (OnChange) OnChange(this);
        if (link_->Editing()) link_->WriteText(text);
    });
    // While editing, the text stays as typed; only a refused edit brings the field's text back.
    if (!link_->Editing()) Refresh();
}

void TDBComboBox::keyPressEvent(QKeyEvent* event)
{
    QString replacement;
    if (!control_events::passKey(this, event, OnKeyDown, OnKeyPress, &replacement)) {
        event->accept();
        return;
    }
    if (clipboard_ && isEditable() && clipboard_->handleKey(event)) {
        event->accept();
        return;
    }
    if (!replacement.isNull()) {
        QKeyEvent changed(event->type(), event->key(), event->modifiers(), replacement);
        QComboBox::keyPressEvent(&changed);
        return;
    }
    QComboBox::keyPressEvent(event);
}

bool TDBComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // Typing into the open list would pick by first letter: it obeys the key-press event too.
    if (watched == view() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The empty TKeyEvent leaves OnKeyDown out, so just OnKeyPress can stop the letter.
        if (!control_events::typedChar(key).isNull() &&
            !control_events::passKey(this, key, TKeyEvent(), OnKeyPress, nullptr))
            return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void TDBComboBox::focusInEvent(QFocusEvent* event)
{
    QComboBox::focusInEvent(event);
    if (control_events::movesBetweenControls(event)) control_events::fire(OnEnter, this);
}

void TDBComboBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    if (control_events::movesBetweenControls(event) && isVisible()) control_events::fireExit(OnExit, this);
}
