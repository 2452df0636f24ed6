#pragma once
// CREATE TABLE statements generated from a table description, one per engine.
#include "table_def.h"

#include "platform/sql/database.h"

#include <QSqlDatabase>

// Column type as the engine spells it (Firebird text columns are declared UTF-8).
QString columnTypeSql(const ColumnDef& column, DbEngine engine);

// One CREATE TABLE statement with its primary key, foreign keys and checks as named
// table constraints; identifiers are unquoted and uppercase.
QString createTableSql(const TableDef& table, DbEngine engine);

// Whether the database already holds the table (engines fold unquoted names differently).
bool tableExists(const QSqlDatabase& db, const QString& table);
