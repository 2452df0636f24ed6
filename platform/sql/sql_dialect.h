#pragma once
// The three SQL dialects in which look-up statements are written, and which of
// them each database engine runs.
#include "platform/sql/database.h"

#include <QList>
#include <QString>
#include <optional>

enum class SqlDialect { Oracle, MSSQL, IB };

QString sqlDialectName(SqlDialect dialect);          // "oracle", "mssql", "ib"
SqlDialect sqlDialectFromName(const QString& name);  // case-insensitive; throws EDatabaseError

// The dialects an engine can run, the first being its default.
//   Firebird: IB (Qt's driver binds a null parameter of the other texts as an empty text).
//   Oracle: Oracle.  SQL Server: MSSQL.
//   SQLite: Oracle, IB (SQLite cannot parse the SQL Server text: ISNULL is a keyword there).
//   PostgreSQL: Oracle, MSSQL, IB.
QList<SqlDialect> dialectsFor(DbEngine engine);
bool dialectRunsOn(SqlDialect dialect, DbEngine engine);

// The dialect to use on an engine: the preferred one when given (throws EDatabaseError
// when the engine cannot run it), the engine's default otherwise.
SqlDialect chooseDialect(DbEngine engine, const std::optional<SqlDialect>& preferred);
// The same, with the preference given by name as in DbSettings::dialect (empty: none).
SqlDialect chooseDialect(DbEngine engine, const QString& preferredName);
