#pragma once
// The tables of the server's database, parents before the tables that refer to them.
#include "core/table_def.h"

const QList<TableDef>& schemaTables();
// The description of one table by name (case-insensitive); throws std::logic_error when absent.
const TableDef& schemaTable(const QString& name);
