/*
 * Prepares the database for the server. ensureSchema goes through the table definitions in their
 * declared order, so a parent exists before a foreign key names it, and checkWritable tries a
 * table creation that it rolls back.
 */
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

void checkWritable(QSqlDatabase& db)
{
    QString error;
    if (!db.transaction()) {
        error = databaseErrorText(db.lastError()).simplified();
    } else {
        {
            // The inner block destroys the query before the rollback, so no statement is still
            // active when the transaction is undone.
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("CREATE TABLE ERP_WRITE_CHECK (X INTEGER)"))) error = databaseErrorText(q.lastError()).simplified();
        }
        // Runs after a failed CREATE too, so the connection does not stay inside the transaction.
        db.rollback();
    }
    if (!error.isEmpty())
        throw EDatabaseError(QStringLiteral("O banco de dados não aceita gravações (%1); o servidor de aplicação precisa gravar "
                                            "nele. Verifique se o banco ou o arquivo está somente para leitura.")
                                 .arg(error));
}
