#include "platform/ui/mask_edit.h"

#include "platform/ui/edit_clipboard.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>

QValidator::State TEditMaskValidator::validate(QString& input, int& pos) const
{
    if (mask_.isEmpty()) return Acceptable;
    QString fitted = input;
    int cursor = pos;
    switch (mask_.fit(fitted, &cursor)) {
    case EditMask::Fit::Invalid: return Invalid;
    case EditMask::Fit::Partial:
        input = fitted;
        pos = cursor;
        return Intermediate;
    case EditMask::Fit::Complete:
        input = fitted;
        pos = cursor;
        return Acceptable;
    }
    return Invalid;
}

TMaskEdit::TMaskEdit(QWidget* parent)
    : QLineEdit(parent),
      validator_(new TEditMaskValidator(this)),
      clipboard_(new TEditClipboard(this, this, this, [this] { return beforeChangingKey(nullptr); }))
{
    setValidator(validator_);
    // A text set while the user is elsewhere is read from its start, however long: Qt puts
    // the cursor at the end of every text it is given, and the edit scrolls to the cursor.
    // (The edit the user is in keeps its cursor also while a popup such as its menu is open.)
    connect(this, &QLineEdit::cursorPositionChanged, this, [this](int, int now) {
        if (now != 0 && !hasFocus() && window()->focusWidget() != this) setCursorPosition(0);
    });
    connect(this, &QLineEdit::textChanged, this, [this] {
        textChangedHook();
        control_events::fire(OnChange, this);
    });
}

void TMaskEdit::SetEditMask(const QString& mask)
{
    maskText_ = mask;
    const EditMask parsed = EditMask::parse(mask);
    validator_->setMask(parsed);
    applyMaxLength(parsed.isEmpty() ? (maxLength_ > 0 ? maxLength_ : 32767) : parsed.length());
}

void TMaskEdit::SetMaxLength(int length)
{
    maxLength_ = length;
    if (Mask().isEmpty()) applyMaxLength(length > 0 ? length : 32767);
}

void TMaskEdit::applyMaxLength(int length)
{
    if (maxLength() == length) return;
    // Qt sets the text anew, which puts the cursor at its end: a long text would then show
    // its end instead of its start.
    const int cursor = cursorPosition();
    setMaxLength(length);
    setCursorPosition(std::min(cursor, static_cast<int>(text().size())));
}

QString TMaskEdit::Text() const { return Mask().stored(text()); }

void TMaskEdit::SetText(const QString& stored) { setText(Mask().shown(stored)); }

bool TMaskEdit::changesText(const QKeyEvent* event)
{
    if (!control_events::typedChar(event).isNull()) return true;
    if (event->key() == Qt::Key_Delete) return true;
    return event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
           event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
           event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteStartOfWord) ||
           event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteCompleteLine);
}

void TMaskEdit::keyPressEvent(QKeyEvent* event)
{
    QString replacement;
    if (!control_events::passKey(this, event, OnKeyDown, OnKeyPress, &replacement)) {
        event->accept();
        return;
    }
    if (clipboard_->handleKey(event)) {
        event->accept();
        return;
    }
    if (changesText(event) && !isReadOnly() && !beforeChangingKey(event)) {
        event->accept();
        return;
    }
    if (!replacement.isNull()) {
        QKeyEvent changed(event->type(), event->key(), event->modifiers(), replacement);
        QLineEdit::keyPressEvent(&changed);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TMaskEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (!control_events::movesBetweenControls(event)) return;
    enterHook();
    control_events::fire(OnEnter, this);
}

void TMaskEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!control_events::movesBetweenControls(event) || !isVisible()) return;
    exitHook();
    // An exit handler that abandons keeps the focus here.
    if (!control_events::fireExit(OnExit, this) && isVisible() && isEnabled()) control_events::returnFocus(this);
}
