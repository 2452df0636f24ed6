#include "table_def.h"

const ColumnDef* TableDef::column(const QString& columnName) const
{
    for (const ColumnDef& c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

bool TableDef::isKey(const QString& columnName) const
{
    return primaryKey.contains(columnName, Qt::CaseInsensitive);
}
