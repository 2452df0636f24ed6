#pragma once
// Compatibility objects that let the look-up statements run as written on every engine:
//   SQLite      NVL, NVLSTR (functions) and PARAM (table-valued function), per connection
//   PostgreSQL  NVL, ISNULL, NVLSTR (functions) and PARAM (set-returning function)
//   Firebird    PARAM (selectable procedure) and NVLSTR (function)
// NVL, ISNULL and NVLSTR return their first argument, or the second when the first is null;
// PARAM(value) yields one row whose column PARAM holds the value.
// openDatabase installs them on every connection it opens. On the server engines the
// objects are created once per database (when missing) and shared from then on.
#include "platform/sql/database.h"

#include <QSqlDatabase>

// Throws EDatabaseError when an object is missing and cannot be created.
void installCompatibility(QSqlDatabase& db, DbEngine engine);

void installSqliteCompatibility(QSqlDatabase& db);
void installPostgresCompatibility(QSqlDatabase& db);
void installFirebirdCompatibility(QSqlDatabase& db);
