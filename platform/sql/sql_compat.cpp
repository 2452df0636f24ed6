#include "platform/sql/sql_compat.h"

void installCompatibility(QSqlDatabase& db, DbEngine engine)
{
    switch (engine) {
    case DbEngine::SQLite: installSqliteCompatibility(db); break;
    case DbEngine::PostgreSQL: installPostgresCompatibility(db); break;
    case DbEngine::Firebird: installFirebirdCompatibility(db); break;
    // Oracle and SQL Server run their own texts natively.
    case DbEngine::Oracle:
    case DbEngine::SqlServer: break;
    }
}
