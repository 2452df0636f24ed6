#include "command.h"

TCommand::TCommand(QObject* parent) : QObject(parent) {}

void TCommand::SetEnabled(bool on)
{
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
