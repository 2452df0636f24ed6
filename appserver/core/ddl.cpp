#include "ddl.h"

namespace {

QString quoteText(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString literal(const ColumnDef& column, const QString& value)
{
    return column.type == ColumnType::Integer ? value : quoteText(value);
}

}  // namespace

QString columnTypeSql(const ColumnDef& column, DbEngine engine)
{
    switch (column.type) {
    case ColumnType::Varchar: {
        QString t = QStringLiteral("VARCHAR(%1)").arg(column.size);
        if (engine == DbEngine::Firebird) t += QLatin1String(" CHARACTER SET UTF8");
        return t;
    }
    case ColumnType::Integer: return QStringLiteral("INTEGER");
    // SQLite keeps dates as ISO 8601 text; a TEXT column says so and keeps them as written.
    case ColumnType::Date: return engine == DbEngine::SQLite ? QStringLiteral("TEXT") : QStringLiteral("DATE");
    case ColumnType::Timestamp:
        return engine == DbEngine::SQLite ? QStringLiteral("TEXT") : QStringLiteral("TIMESTAMP");
    }
    return QString();
}

QString createTableSql(const TableDef& table, DbEngine engine)
{
    QStringList parts;
    for (const ColumnDef& c : table.columns) {
        QString col = c.name + QLatin1Char(' ') + columnTypeSql(c, engine);
        if (c.hasDefault()) col += QLatin1String(" DEFAULT ") + literal(c, c.defaultValue);
        // Key columns are declared NOT NULL too: SQLite would otherwise accept a null key.
        if (c.notNull || table.isKey(c.name)) col += QLatin1String(" NOT NULL");
        parts << col;
    }
    parts << QStringLiteral("CONSTRAINT PK_%1 PRIMARY KEY (%2)").arg(table.name, table.primaryKey.join(QLatin1String(", ")));
    int n = 0;
    for (const ForeignKey& fk : table.foreignKeys)
        parts << QStringLiteral("CONSTRAINT FK_%1_%2 FOREIGN KEY (%3) REFERENCES %4 (%5)")
                     .arg(table.name)
                     .arg(++n)
                     .arg(fk.columns.join(QLatin1String(", ")), fk.refTable, fk.refColumns.join(QLatin1String(", ")));
    n = 0;
    for (const ColumnDef& c : table.columns) {
        if (c.allowedValues.isEmpty()) continue;
        QStringList values;
        for (const QString& v : c.allowedValues) values << literal(c, v);
        parts << QStringLiteral("CONSTRAINT CK_%1_%2 CHECK (%3 IN (%4))")
                     .arg(table.name)
                     .arg(++n)
                     .arg(c.name, values.join(QLatin1String(", ")));
    }
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(table.name, parts.join(QLatin1String(",\n  ")));
}

bool tableExists(const QSqlDatabase& db, const QString& table)
{
    const QStringList tables = db.tables(QSql::Tables);
    for (const QString& t : tables)
        if (t.compare(table, Qt::CaseInsensitive) == 0) return true;
    return false;
}
