/*
 * Translates dialect names to SqlDialect values and back, and picks the dialect to use on an
 * engine. The lists in dialectsFor are the single source: dialectRunsOn searches them, and
 * chooseDialect takes the first entry or checks a preference against them, so their order decides
 * the default. A preference given by name is parsed first, so an unknown name throws before the
 * engine is looked at.
 */
#include "platform/sql/sql_dialect.h"

#include "platform/lib/errors.h"

QString sqlDialectName(SqlDialect dialect)
{
    switch (dialect) {
    case SqlDialect::Oracle: return QStringLiteral("oracle");
    case SqlDialect::MSSQL: return QStringLiteral("mssql");
    case SqlDialect::IB: return QStringLiteral("ib");
    }
    return QString();
}

SqlDialect sqlDialectFromName(const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("oracle")) return SqlDialect::Oracle;
    if (n == QLatin1String("mssql") || n == QLatin1String("sqlserver")) return SqlDialect::MSSQL;
    // Aliases are read but not written: " Firebird " gives IB, which sqlDialectName turns into
    // "ib".
    if (n == QLatin1String("ib") || n == QLatin1String("interbase") || n == QLatin1String("firebird")) return SqlDialect::IB;
    throw EDatabaseError(QStringLiteral("Dialeto SQL desconhecido: \"%1\" (use oracle, mssql ou ib).").arg(name));
}

QList<SqlDialect> dialectsFor(DbEngine engine)
{
    switch (engine) {
    case DbEngine::Firebird: return {SqlDialect::IB};
    case DbEngine::Oracle: return {SqlDialect::Oracle};
    case DbEngine::SqlServer: return {SqlDialect::MSSQL};
    case DbEngine::SQLite: return {SqlDialect::Oracle, SqlDialect::IB};
    case DbEngine::PostgreSQL: return {SqlDialect::Oracle, SqlDialect::MSSQL, SqlDialect::IB};
    }
    return {};
}

bool dialectRunsOn(SqlDialect dialect, DbEngine engine) { return dialectsFor(engine).contains(dialect); }

SqlDialect chooseDialect(DbEngine engine, const std::optional<SqlDialect>& preferred)
{
    // first() needs a non-empty list, so an engine added to DbEngine needs its own case in
    // dialectsFor.
    if (!preferred) return dialectsFor(engine).first();
    if (!dialectRunsOn(*preferred, engine))
        throw EDatabaseError(QStringLiteral("O banco de dados %1 não executa as consultas no dialeto %2.")
                                 .arg(dbEngineName(engine), sqlDialectName(*preferred)));
    return *preferred;
}

SqlDialect chooseDialect(DbEngine engine, const QString& preferredName)
{
    // A blank name means no preference; passed on to sqlDialectFromName it would throw.
    if (preferredName.trimmed().isEmpty()) return chooseDialect(engine, std::optional<SqlDialect>());
    return chooseDialect(engine, std::optional<SqlDialect>(sqlDialectFromName(preferredName)));
}
