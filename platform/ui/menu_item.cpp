/*
 * A QAction that either shows a command or acts on its own. Choosing it and setting its enabled
 * state go to the command link first, and the item's own handler or flag serves when the link
 * declines. The submenu is created on first need, and its action list is the only record of the
 * sub-items.
 */
#include "platform/ui/menu_item.h"

#include <QMenu>

TMenuItem::TMenuItem(const QString& caption, QObject* parent) : QAction(caption, parent)
{
    connect(this, &QAction::triggered, this, [this] {
        if (!command_.Execute(this)) control_events::fire(OnClick, this);
    });
}

bool TMenuItem::Enabled() const { return command_.Enabled(isEnabled()); }

void TMenuItem::SetEnabled(bool on)
{
    if (!command_.SetEnabled(on)) setEnabled(on);
}

void TMenuItem::SetCommand(TCommand* command)
{
    // The callback sets the action's own flag; going through SetEnabled would send the change back
    // to the command.
    command_.Show(this, command, [this](bool on) { setEnabled(on); });
}

// The submenu has no parent and setMenu takes no ownership, so it is deleted here.
TMenuItem::~TMenuItem() { delete menu_; }

TMenuItem* TMenuItem::Separator(const QString& name, QObject* parent)
{
    auto* item = new TMenuItem(QString(), parent);
    item->setObjectName(name);
    item->setSeparator(true);
    return item;
}

void TMenuItem::SetChecked(bool on)
{
    // Qt ignores setChecked on an action that is not checkable.
    if (on) setCheckable(true);
    setChecked(on);
}

QMenu* TMenuItem::SubMenu()
{
    if (!menu_) {
        menu_ = new QMenu(text());
        menu_->setObjectName(objectName() + QStringLiteral("_menu"));
        setMenu(menu_);
    }
    return menu_;
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item)
{
    QMenu* menu = SubMenu();
    const QList<QAction*> actions = menu->actions();
    // With three entries, index 1 inserts before the second, while 3 or -1 gives null, which
    // appends.
    QAction* before = index >= 0 && index < actions.size() ? actions.at(index) : nullptr;
    menu->insertAction(before, item);
}

int TMenuItem::Count() const { return menu_ ? static_cast<int>(menu_->actions().size()) : 0; }

TMenuItem* TMenuItem::Items(int index) const
{
    // Null for an index out of range, and also for an entry that is a plain QAction.
    return menu_ ? qobject_cast<TMenuItem*>(menu_->actions().value(index)) : nullptr;
}

int TMenuItem::IndexOf(const TMenuItem* item) const
{
    return menu_ ? static_cast<int>(menu_->actions().indexOf(const_cast<TMenuItem*>(item))) : -1;
}
