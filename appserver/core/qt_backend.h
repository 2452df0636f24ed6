#pragma once
// An engine run through Qt's driver (Oracle, SQL Server, where a host has one): each statement
// prepared for its run, since a driver may tie a prepared statement to the transaction it first
// ran in, where a kept one would read stale rows.
#include "sql_backend.h"

// Opens the handle when it is closed, or again (closing it first) when asked. Throws EDatabaseError.
std::unique_ptr<SqlBackend> openQtBackend(QSqlDatabase db, bool reopen);
