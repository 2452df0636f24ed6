/*
 * Lets a control's keys press a separate button. RouteKeys installs an event filter on the
 * control; the filter compares each key with its list through MatchesKey and clicks the button on
 * a match.
 */
#include "platform/ui/key_route.h"

#include "platform/ui/button_flat.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>

namespace {

class KeyRoute : public QObject {
public:
    KeyRoute(TButtonFlat* button, QList<QKeySequence> keys) : QObject(button), button_(button), keys_(std::move(keys)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt sends ShortcutOverride ahead of the key press. Accepting it makes the key arrive as
        // an ordinary KeyPress, and only that second event clicks, so one stroke gives one click.
        const bool override = event->type() == QEvent::ShortcutOverride;
        if (!override && event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!button_ || !button_->isEnabled() || !MatchesKey(key, keys_)) return false;
        // The key belongs to the control (no window shortcut takes it), and presses the button.
        key->accept();
        if (!override) button_->click();
        return true;
    }

private:
    QPointer<TButtonFlat> button_;
    QList<QKeySequence> keys_;
};

}  // namespace

bool MatchesKey(const QKeyEvent* event, const QList<QKeySequence>& keys)
{
    // Modifiers must match exactly: Alt+Down from the keypad equals Alt+Down once its flag is
    // removed, but Shift+F2 does not match F2.
    const QKeySequence typed(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
    return keys.contains(typed);
}

QList<QKeySequence> SearchKeys() { return {QKeySequence(Qt::Key_F2), QKeySequence(Qt::ALT | Qt::Key_Down)}; }

void RouteKeys(QWidget* source, TButtonFlat* button, const QList<QKeySequence>& keys)
{
    if (!source || !button) return;
    source->installEventFilter(new KeyRoute(button, keys));
    button->AddKeys(keys);
}
