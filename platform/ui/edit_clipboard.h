#pragma once
// Paste, cut and drop into a one-line edit under the rules of typed keys: every pasted or
// dropped character passes the control's key-press event as if it were typed, and taking
// the selection away (cut, delete) passes its key-down event as the Delete key. The keys
// (Ctrl+V, Ctrl+X, Shift+Insert), the edit's context menu, middle-click paste and drops all
// go through here, so no way round the control's key rules is left.
#include "platform/ui/control_events.h"

#include <QClipboard>
#include <QObject>
#include <functional>

class QKeyEvent;
class QLineEdit;
class QMenu;

class TEditClipboard : public QObject {
    Q_OBJECT
public:
    // edit: the line edit whose text changes; sender and events: the control whose key rules
    // apply (the edit itself, or the combo box around it); startEdit: asked just before the
    // text changes, false leaves it as it is (a bound control that cannot edit).
    TEditClipboard(QLineEdit* edit, QObject* sender, const TControlEvents* events, std::function<bool()> startEdit);

    // Runs the paste or cut a key stands for; false when the key is neither.
    bool handleKey(const QKeyEvent* event);
    void paste(QClipboard::Mode mode = QClipboard::Clipboard);
    void cut();
    void deleteSelection();
    // The edit's standard context menu with its cut, paste and delete going through here.
    QMenu* createContextMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool insertAdmitted(const QString& text);
    bool mayTakeSelection();
    QLineEdit* edit_;
    QObject* sender_;
    const TControlEvents* events_;
    std::function<bool()> startEdit_;
    bool dropping_ = false;
};
