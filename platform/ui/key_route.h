#pragma once
// Keys typed in a control that press a button which never takes the focus (search
// buttons, transfer arrows): the key does what a click does, and the focus stays in the
// control, as it stays there after a click. A disabled button lets the key through.
// The keys are added to the button's tip.
#include <QKeySequence>
#include <QList>

class QWidget;
class TButtonFlat;

void RouteKeys(QWidget* source, TButtonFlat* button, const QList<QKeySequence>& keys);

// The keys that open a search list or a drop-down from the control beside it.
QList<QKeySequence> SearchKeys();

// Whether a key event is one of the keys (the keypad flag is not told apart).
bool MatchesKey(const class QKeyEvent* event, const QList<QKeySequence>& keys);
