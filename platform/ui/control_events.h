#pragma once
// The events a screen attaches to its controls, named and shaped as the screen's
// handlers are: a notification with the sender, a typed character the handler may
// change or discard (set it to QChar() to discard), and a key-down the handler may stop
// (set the key to 0, or abandon with EAbort). Every event runs behind the guard.
#include <QChar>
#include <QString>
#include <Qt>
#include <functional>

class QFocusEvent;
class QKeyEvent;
class QObject;

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TKeyPressEvent = std::function<void(QObject* Sender, QChar& Key)>;
using TKeyEvent = std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;

// Events every input control of the library offers.
struct TControlEvents {
    TNotifyEvent OnEnter;   // the focus came to the control from another control
    TNotifyEvent OnExit;    // the focus left for another control; an abandon keeps it here
    TNotifyEvent OnChange;  // the control's text or value changed
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyDown;
};

class QWidget;

namespace control_events {

// The character a key event types, as the key-press event sees it: printable text typed
// without Ctrl, Alt or Meta, and Backspace as QChar(8). Null for every other key (Tab,
// Enter, arrows, shortcuts), which key-press handlers never see.
QChar typedChar(const QKeyEvent* event);

// Runs the key-down and key-press events for a key. Returns false when the key must be
// dropped; *replacement (when not null) receives the text of a character the key-press
// event changed, or stays null.
bool passKey(QObject* sender, const QKeyEvent* event, const TKeyEvent& keyDown, const TKeyPressEvent& keyPress,
             QString* replacement = nullptr);

// The part of a pasted or dropped text the control takes: each character passes the
// key-press event as if it were typed (a discarded one is left out, a changed one replaced);
// characters no key types into a one-line edit (line breaks, tabs) are left out. Without a
// key-press event the text is taken whole. Empty when the event abandoned.
QString admittedText(QObject* sender, const QString& text, const TKeyPressEvent& keyPress);

// Whether the selection may be taken away by a cut or a delete: the key-down event sees it
// as the Delete key it stands for.
bool mayDelete(QObject* sender, const TKeyEvent& keyDown);

// Whether a focus change moves between controls (not a window or popup switch).
bool movesBetweenControls(const QFocusEvent* event);

// Runs a notification behind the guard; false when it ended by an exception.
bool fire(const TNotifyEvent& event, QObject* sender);

// Runs an exit notification. Focus moves made while an exit runs, or while a control whose
// exit was abandoned takes the focus back, are not the user's: the exits they cause are not
// run, or two failing checks would pass the focus back and forth without end.
bool fireExit(const TNotifyEvent& event, QObject* sender);
// Gives the focus back to a control whose exit was abandoned.
void returnFocus(QWidget* control);

}  // namespace control_events
