/*
 * Holds a control or action disabled by reacting to each change of its enabled state: widgets
 * through an event filter, actions through their changed signal.
 */
#include "platform/ui/keep_disabled.h"

#include <QAction>
#include <QEvent>
#include <QWidget>

namespace {

// Turns the control off again each time something turns it on.
class DisabledKeeper : public QObject {
public:
    explicit DisabledKeeper(QWidget* control) : QObject(control) { control->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange) {
            auto* control = static_cast<QWidget*>(watched);
            // Disabling sends another EnabledChange; that nested pass finds the control disabled
            // and stops, so there is no endless recursion.
            if (control->isEnabled()) control->setEnabled(false);
        }
        return false;
    }
};

}  // namespace

void KeepDisabled(QWidget* control)
{
    if (!control) return;
    // The control is the keeper's parent and deletes it.
    new DisabledKeeper(control);
    control->setEnabled(false);
}

void KeepDisabled(QAction* item)
{
    if (!item) return;
    QObject::connect(item, &QAction::changed, item, [item] {
        if (item->isEnabled()) item->setEnabled(false);
    });
    item->setEnabled(false);
}
