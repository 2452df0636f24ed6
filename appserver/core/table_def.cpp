/*
 * Looks up names in a table description by linear search with sameFieldName, so the primary key
 * and the columns follow the same rule of equality.
 */
#include "table_def.h"

#include "platform/data/packet.h"

bool containsName(const QStringList& names, const QString& name)
{
    for (const QString& n : names)
        if (sameFieldName(n, name)) return true;
    return false;
}

const ColumnDef* TableDef::column(const QString& columnName) const
{
    for (const ColumnDef& c : columns)
        if (sameFieldName(c.name, columnName)) return &c;
    return nullptr;
}

bool TableDef::isKey(const QString& columnName) const
{
    return containsName(primaryKey, columnName);
}
