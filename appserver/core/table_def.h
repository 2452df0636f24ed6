#pragma once
// A table described once, in terms every engine understands; the DDL of each engine and
// the checks the server makes before writing (widths, required columns) come from it.
#include <QList>
#include <QString>
#include <QStringList>

enum class ColumnType { Varchar, Integer, Date, Timestamp };

struct ColumnDef {
    QString name;
    ColumnType type = ColumnType::Varchar;
    int size = 0;               // characters, for Varchar
    bool notNull = false;
    QString defaultValue;       // a literal value (quoted as text for Varchar); empty: none
    QStringList allowedValues;  // a CHECK that the column holds one of them (ddl.cpp); empty: any value
    // An Integer key the database numbers on insert, in ascending order (never written).
    bool identity = false;

    bool hasDefault() const { return !defaultValue.isEmpty(); }
};

struct ForeignKey {
    QStringList columns;
    QString refTable;
    QStringList refColumns;
};

// Whether a column name is in the list, without regard to letter case.
bool containsName(const QStringList& names, const QString& name);

struct TableDef {
    QString name;
    QList<ColumnDef> columns;
    QStringList primaryKey;
    QList<ForeignKey> foreignKeys;

    const ColumnDef* column(const QString& name) const;  // case-insensitive; nullptr when absent
    bool isKey(const QString& column) const;              // case-insensitive
};
