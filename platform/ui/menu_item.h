#pragma once
// A menu item: caption, enabled flag, check mark, a click event behind the guard, and
// (for the items of a menu bar) its own sub-items.
#include "platform/ui/command.h"
#include "platform/ui/control_events.h"

#include <QAction>

class QMenu;

class TMenuItem : public QAction {
    Q_OBJECT
public:
    explicit TMenuItem(const QString& caption = QString(), QObject* parent = nullptr);
    ~TMenuItem() override;
    // A separator line with a name of its own.
    static TMenuItem* Separator(const QString& name, QObject* parent);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    // An item that shows a command has the command's enabled state: setting it sets the
    // command's, which its toolbar button shows too.
    bool Enabled() const;
    void SetEnabled(bool on);
    // Shows the command: follows its enabled state and runs it when chosen (instead of OnClick).
    void SetCommand(TCommand* command);
    TCommand* Command() const { return command_.Command(); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool on);

    // Sub-items, in order.
    QMenu* SubMenu();
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);  // index == Count() appends
    int Count() const;
    TMenuItem* Items(int index) const;
    int IndexOf(const TMenuItem* item) const;

    TNotifyEvent OnClick;

private:
    QMenu* menu_ = nullptr;
    TCommandLink command_;
};
