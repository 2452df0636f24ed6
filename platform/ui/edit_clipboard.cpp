/*
 * Puts text entering or leaving a line edit through the key events of its control before the edit
 * changes. Pastes end in insertAdmitted, cuts and deletes in mayTakeSelection, while drops are
 * checked in the event filter and sent on as a new event. On all these paths startEdit_ is asked
 * last, so refused text does not start an edit. The filter does not look at keys: the control must
 * pass them to handleKey itself.
 */
#include "platform/ui/edit_clipboard.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

// The edit becomes the parent and deletes this object. The events are kept as a pointer and must
// outlive it, and startEdit must hold a callable because it is called unchecked.
TEditClipboard::TEditClipboard(QLineEdit* edit, QObject* sender, const TControlEvents* events,
                               std::function<bool()> startEdit)
    : QObject(edit), edit_(edit), sender_(sender), events_(events), startEdit_(std::move(startEdit))
{
    edit_->installEventFilter(this);
}

// True means the key was recognised, even if the paste or cut was then refused; the caller must
// not pass it on, or the edit would run its own command.
bool TEditClipboard::handleKey(const QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return true;
    }
    if (event->matches(QKeySequence::Cut)) {
        cut();
        return true;
    }
    return false;
}

bool TEditClipboard::insertAdmitted(const QString& text)
{
    if (text.isEmpty() || !startEdit_()) return false;
    // insert replaces the selected text, if there is some.
    edit_->insert(text);
    return true;
}

void TEditClipboard::paste(QClipboard::Mode mode)
{
    // QLineEdit::insert also changes a read-only edit, so the check has to be made here; coming
    // first, it also spares the key handlers.
    if (edit_->isReadOnly()) return;
    insertAdmitted(control_events::admittedText(sender_, QGuiApplication::clipboard()->text(mode), events_->OnKeyPress));
}

// The tests run from left to right: the key-down handler sees a Delete only when there is a
// selection to take, and editing starts only once the handler has agreed.
bool TEditClipboard::mayTakeSelection()
{
    return !edit_->isReadOnly() && edit_->hasSelectedText() && edit_->echoMode() == QLineEdit::Normal &&
           control_events::mayDelete(sender_, events_->OnKeyDown) && startEdit_();
}

void TEditClipboard::cut()
{
    if (mayTakeSelection()) edit_->cut();
}

void TEditClipboard::deleteSelection()
{
    // With a selection present, del removes just that; without one it would remove the character
    // after the cursor.
    if (mayTakeSelection()) edit_->del();
}

QMenu* TEditClipboard::createContextMenu()
{
    QMenu* menu = edit_->createStandardContextMenu();
    // The standard entries are found by their own (translated) texts.
    const auto rewire = [&](const char* source, const std::function<void()>& command) {
        const QString text = QCoreApplication::translate("QLineEdit", source);
        for (QAction* action : menu->actions()) {
            // The shortcut follows a tab, so "&Paste\tCtrl+V" is compared as "&Paste".
            if (action->text().section(u'\t', 0, 0) != text) continue;
            // Drops the edit's own slot; otherwise the standard command would run as well as the
            // new one.
            QObject::disconnect(action, SIGNAL(triggered(bool)), nullptr, nullptr);
            connect(action, &QAction::triggered, this, command);
        }
    };
    rewire("Cu&t", [this] { cut(); });
    rewire("&Paste", [this] { paste(); });
    rewire("Delete", [this] { deleteSelection(); });
    return menu;
}

bool TEditClipboard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != edit_) return false;
    switch (event->type()) {
    case QEvent::ContextMenu: {
        QMenu* menu = createContextMenu();
        // popup returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection() ||
            edit_->isReadOnly())
            return false;
        // Without this, the inserted text would replace the selection instead of going in at the
        // cursor.
        edit_->deselect();
        paste(QClipboard::Selection);
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The event sent below comes back through this filter; dropping_ lets it reach the edit
        // instead of being filtered again without end.
        if (dropping_ || !drop->mimeData()->hasText()) return false;
        const QString admitted = control_events::admittedText(sender_, drop->mimeData()->text(), events_->OnKeyPress);
        if (admitted.isEmpty() || edit_->isReadOnly() || !startEdit_()) {
            drop->ignore();
            return true;
        }
        QMimeData data;
        data.setText(admitted);
        QDropEvent filtered(drop->position(), drop->possibleActions(), &data, drop->buttons(), drop->modifiers());
        dropping_ = true;
        QCoreApplication::sendEvent(edit_, &filtered);
        dropping_ = false;
        // The drag source sees only the original event, so the outcome of the filtered one is
        // copied back to it.
        drop->setDropAction(filtered.dropAction());
        drop->setAccepted(filtered.isAccepted());
        return true;
    }
    default:
        return false;
    }
}
