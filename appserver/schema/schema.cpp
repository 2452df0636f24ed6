#include "schema.h"

#include "tables.h"

#include "core/ddl.h"
#include "core/sql_value.h"

#include "platform/lib/errors.h"
#include "platform/sql/database.h"

#include <QSqlError>
#include <QSqlQuery>

void ensureSchema(QSqlDatabase& db)
{
    const DbEngine engine = engineOf(db);
    for (const TableDef& t : schemaTables()) {
        if (tableExists(db, t.name)) continue;
        QSqlQuery q(db);
        if (!q.exec(createTableSql(t, engine)))
            throw EDatabaseError(
                QStringLiteral("Não foi possível criar a tabela %1: %2").arg(t.name, databaseErrorText(q.lastError())));
    }
}
