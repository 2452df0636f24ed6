/*
 * Keeps the enabled state of a shared command and passes it to the controls that show it. Changes
 * go through update, which signals only a real flip of Enabled(); TCommandLink turns that signal
 * into the control's setEnabled call and sends clicks the other way.
 */
#include "platform/ui/command.h"

TCommand::TCommand(QObject* parent) : QObject(parent) {}

void TCommand::SetEnabled(bool on)
{
    // Taken before the change so that update can compare: lifting one of two restrictions leaves
    // Enabled() false and emits nothing.
    const bool before = Enabled();
    allowed_ = on;
    update(before);
}

void TCommand::SetRestricted(const QString& reason, bool on)
{
    const bool before = Enabled();
    if (on && !restrictions_.contains(reason))
        restrictions_.append(reason);
    else if (!on)
        restrictions_.removeAll(reason);
    update(before);
}

void TCommand::update(bool before)
{
    if (Enabled() != before) emit changed();
}

void TCommand::Execute(QObject* sender) { control_events::fire(OnExecute, sender); }

void TCommandLink::Show(QObject* control, TCommand* command, std::function<void(bool)> setEnabled)
{
    // Without this the previous command would go on switching the control.
    if (command_) QObject::disconnect(command_, nullptr, control, nullptr);
    command_ = command;
    if (!command) return;
    setEnabled(command->Enabled());
    QObject::connect(command, &TCommand::changed, control,
                     [command, setEnabled = std::move(setEnabled)] { setEnabled(command->Enabled()); });
}

bool TCommandLink::SetEnabled(bool on)
{
    if (!command_) return false;
    command_->SetEnabled(on);
    return true;
}

bool TCommandLink::Execute(QObject* sender)
{
    if (!command_) return false;
    command_->Execute(sender);
    return true;
}
