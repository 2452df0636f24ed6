#pragma once
// A flat tool button with an image for its normal and its disabled look. It never
// takes the keyboard focus, so clicking it leaves the focus where it was (no exit
// event runs in the control the user was typing in).
#include "platform/ui/command.h"
#include "platform/ui/control_events.h"

#include <QKeySequence>
#include <QToolButton>

class TButtonFlat : public QToolButton {
    Q_OBJECT
public:
    explicit TButtonFlat(QWidget* parent = nullptr);

    void SetGlyph(const QPixmap& normal, const QPixmap& disabled = QPixmap());
    void SetGlyph(const QIcon& icon);
    QString Hint() const { return toolTip(); }
    void SetHint(const QString& hint) { setToolTip(hint); }
    // A button that shows a command has the command's enabled state: setting it sets the
    // command's, which its menu item shows too.
    bool Enabled() const;
    void SetEnabled(bool on);
    // Shows the command: follows its enabled state and runs it when clicked (instead of OnClick).
    void SetCommand(TCommand* command);
    TCommand* Command() const { return command_.Command(); }

    // Keys that press the button from elsewhere (it takes no focus of its own); the tip
    // shows them after the hint, or after the accessible name when there is no hint.
    QList<QKeySequence> Keys() const { return keys_; }
    void AddKeys(const QList<QKeySequence>& keys);
    QString TipText() const;

    TNotifyEvent OnClick;  // runs behind the guard

protected:
    bool event(QEvent* event) override;

private:
    QList<QKeySequence> keys_;
    TCommandLink command_;
};
