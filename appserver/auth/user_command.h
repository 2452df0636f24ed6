#pragma once
// erp-appserver user add|passwd|role|remove|list: the administrator's management of the users
// in the database (docs/appserver.md). Passwords come from ERP_USER_PASSWORD or standard input,
// never from the command line.
#include "platform/sql/database.h"

#include <QString>
#include <QStringList>

struct UserCommand {
    QStringList words;  // after "user": the verb and its arguments
    QString name;       // --name, for add
    QString role;       // --role, for add
};

// Runs the command and returns the exit status: 0 done, 1 refused or failed (a message on
// stderr), 2 wrong usage.
int runUserCommand(const DbSettings& database, const UserCommand& command, const QString& program);

// The lines of --help that describe the command.
QString userCommandHelp();
