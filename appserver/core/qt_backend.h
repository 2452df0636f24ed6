#pragma once
// An engine run through Qt's driver (Firebird): each statement prepared for its run. The driver
// ties a statement to the transaction it first ran in (inside one, that transaction; outside,
// one of its own that keeps its view of the data), so a kept statement would read stale rows.
#include "sql_backend.h"

// Opens the handle when it is closed, or again (closing it first) when asked. Throws EDatabaseError.
std::unique_ptr<SqlBackend> openQtBackend(QSqlDatabase db, bool reopen);
