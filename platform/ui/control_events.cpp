/*
 * Runs the handlers a screen attaches to its controls behind RunGuarded and turns their outcome
 * into a yes or no for the calling control. Typed keys go through passKey, pasted text through
 * admittedText and deletions through mayDelete, so the same handlers judge all three. Exits share
 * a depth counter that keeps focus moves from setting off further exits.
 */
#include "platform/ui/control_events.h"

#include "platform/ui/guard.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

namespace control_events {

QChar typedChar(const QKeyEvent* event)
{
    // Tested before the modifiers, so Ctrl+Backspace also reaches key-press handlers as QChar(8).
    if (event->key() == Qt::Key_Backspace) return QChar(8);
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint()) return {};
    return text.at(0);
}

bool passKey(QObject* sender, const QKeyEvent* event, const TKeyEvent& keyDown, const TKeyPressEvent& keyPress,
             QString* replacement)
{
    if (keyDown) {
        // The handler works on a copy, and only 0 has a meaning afterwards; changing it to another
        // key has no effect.
        int key = event->key();
        if (!RunGuarded([&] { keyDown(sender, key, event->modifiers()); })) return false;
        if (key == 0) return false;
    }
    if (keyPress) {
        const QChar typed = typedChar(event);
        if (typed.isNull()) return true;
        QChar key = typed;
        if (!RunGuarded([&] { keyPress(sender, key); })) return false;
        if (key.isNull()) return false;
        // If the handler turns a typed ',' into '.', the caller receives "." and must insert that
        // in place of the event's own text.
        if (key != typed && replacement) *replacement = QString(key);
    }
    return true;
}

QString admittedText(QObject* sender, const QString& text, const TKeyPressEvent& keyPress)
{
    if (!keyPress) return text;
    QString admitted;
    for (const QChar typed : text) {
        if (!typed.isPrint()) continue;
        QChar key = typed;
        // An abandon discards the characters admitted so far as well, so a paste is never taken in
        // part.
        if (!RunGuarded([&] { keyPress(sender, key); })) return QString();
        if (!key.isNull() && key.isPrint()) admitted.append(key);
    }
    return admitted;
}

bool mayDelete(QObject* sender, const TKeyEvent& keyDown)
{
    if (!keyDown) return true;
    int key = Qt::Key_Delete;
    if (!RunGuarded([&] { keyDown(sender, key, Qt::NoModifier); })) return false;
    return key != 0;
}

bool movesBetweenControls(const QFocusEvent* event)
{
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

bool fire(const TNotifyEvent& event, QObject* sender)
{
    if (!event) return true;
    return RunGuarded([&] { event(sender); });
}

namespace {
// Above zero, fireExit skips the handler and reports success. ExitScope lowers it again on every
// way out, exceptions included; a count left standing would silence later exits.
int g_exitDepth = 0;  // exits running, or focus being given back, on the UI thread

struct ExitScope {
    ExitScope() { ++g_exitDepth; }
    ~ExitScope() { --g_exitDepth; }
};
}  // namespace

bool fireExit(const TNotifyEvent& event, QObject* sender)
{
    if (g_exitDepth > 0) return true;
    ExitScope scope;
    return fire(event, sender);
}

void returnFocus(QWidget* control)
{
    ExitScope scope;
    control->setFocus(Qt::OtherFocusReason);
}

}  // namespace control_events
