#pragma once
// One command that a toolbar button and its menu item both show, as a QAction is shown by
// a tool button and a menu: one enabled state, one handler. The controls follow the command
// and run it when pressed, so the two can never disagree.
//
// Whether the command is available is the screen's rule (SetEnabled), unless a reason from
// outside the rules holds it back (SetRestricted: a user who may only read, say); while any
// reason stands the command is disabled whatever the rules say, and the rules keep their
// own answer for when the last reason goes.
#include "platform/ui/control_events.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class TCommand : public QObject {
    Q_OBJECT
public:
    explicit TCommand(QObject* parent = nullptr);

    // What the controls show: allowed by the rules and held back by no reason.
    bool Enabled() const { return allowed_ && restrictions_.isEmpty(); }
    void SetEnabled(bool on);
    bool Allowed() const { return allowed_; }  // the rules' answer alone

    void SetRestricted(const QString& reason, bool on);
    QStringList Restrictions() const { return restrictions_; }

    // Runs OnExecute behind the guard. The controls call it only while they are enabled.
    void Execute(QObject* sender);
    TNotifyEvent OnExecute;

signals:
    void changed();  // Enabled() may have changed

private:
    void update(bool before);

    bool allowed_ = true;
    QStringList restrictions_;
};

// What a control that may show a command keeps (a toolbar button, a menu item): without a
// command the control has its own state and event.
class TCommandLink {
public:
    // The control follows the command's enabled state through setEnabled from now on.
    void Show(QObject* control, TCommand* command, std::function<void(bool)> setEnabled);
    TCommand* Command() const { return command_; }
    bool Enabled(bool own) const { return command_ ? command_->Enabled() : own; }
    // Sets the command's state, or returns false when there is no command.
    bool SetEnabled(bool on);
    // Runs the command, or returns false when there is no command.
    bool Execute(QObject* sender);

private:
    QPointer<TCommand> command_;
};
