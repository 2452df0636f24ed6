#include "platform/ui/db_edit.h"

#include "platform/ui/guard.h"

TDBEdit::TDBEdit(QWidget* parent) : TMaskEdit(parent), link_(new TFieldDataLink(this))
{
    link_->OnDataChange = [this] { Refresh(); };
    link_->OnStateChange = [this] { applyField(); };
    // Paste and drop bypass the keys: start editing for them too, keeping the new text.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& shown) {
        if (!link_->Field() || link_->Editing()) return;
        bool editing = false;
        RunGuarded([&] { editing = link_->Edit(); });
        if (!editing) {
            Refresh();
            return;
        }
        setText(shown);
    });
    applyField();
}

void TDBEdit::applyField()
{
    const TField* field = link_->Field();
    setReadOnly(field && field->ReadOnly());
    const QString mask = field ? field->EditMask() : QString();
    if (mask != fieldMask_) {
        fieldMask_ = mask;
        SetEditMask(mask);
    }
    if (EditMaskText().isEmpty()) SetMaxLength(field && field->DataType() == FieldType::String ? field->Size() : 0);
}

void TDBEdit::Refresh()
{
    const TField* field = link_->Field();
    QString text;
    if (field) {
        try {
            text = field->Text(!hasFocus());
        } catch (...) {
            HandleGuardedException(std::current_exception());
        }
    }
    ++refreshing_;
    SetText(text);
    // A text longer than the edit is read from its start, as long as the user isn't in it.
    if (!hasFocus()) setCursorPosition(0);
    --refreshing_;
}

bool TDBEdit::beforeChangingKey(QKeyEvent*)
{
    if (link_->FieldName().isEmpty() || !link_->DataSource()) return true;  // not bound: a plain edit
    // Starting the edit shows the field anew; the key must still act on what the user selected.
    const QString shown = text();
    const int start = selectionStart();
    const int length = selectionLength();
    const int cursor = cursorPosition();
    bool editing = false;
    RunGuarded([&] { editing = link_->Edit(); });
    if (editing && text() == shown) {
        if (start < 0) setCursorPosition(cursor);
        else if (cursor == start) setSelection(start + length, -length);
        else setSelection(start, length);
    }
    return editing;
}

void TDBEdit::textChangedHook()
{
    if (refreshing_ > 0 || !link_->Editing() || !link_->CanModify()) return;
    RunGuarded([this] { writeToField(); });
}

void TDBEdit::writeToField() { link_->WriteText(Text()); }

void TDBEdit::enterHook()
{
    // The edit text may differ from the display text.
    if (link_->Field()) Refresh();
}

void TDBEdit::exitHook()
{
    if (link_->Field()) Refresh();
}
