#pragma once
// SQLite through its C API: statements kept compiled, values read as stored, texts bound
// as UTF-8 (so that SQLite never reads a leading U+FEFF as a byte-order mark). Writers of
// the same file take turns in the server (writer_queue.h).
#include "sql_backend.h"

std::unique_ptr<SqlBackend> openSqliteBackend(const QString& path);  // throws EDatabaseError

// Settings of SQLite for the whole process, to be made before any database is opened (later
// they are refused, and SQLite keeps its defaults): no memory statistics, which would take
// one global lock per allocation of every connection's thread.
void configureSqlite();
