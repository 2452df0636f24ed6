// PostgreSQL and Firebird: the compatibility objects are database objects, created once
// when missing. Several connections may open at the same moment (one per server thread),
// so creation is serialised: on PostgreSQL by an advisory lock; on Firebird, which has
// none, within the process (two creators there block each other until the server's
// deadlock timeout), and a creator that loses to another process finds the object made.
#include "platform/sql/sql_compat.h"

#include "platform/lib/errors.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <mutex>

namespace {

QString errorText(const QSqlError& e)
{
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

void run(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw EDatabaseError(QStringLiteral("Não foi possível criar os objetos de compatibilidade do banco de dados: %1")
                                 .arg(errorText(q.lastError())));
}

bool boolQuery(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql) || !q.next())
        throw EDatabaseError(QStringLiteral("Não foi possível consultar os objetos de compatibilidade do banco de dados: %1")
                                 .arg(errorText(q.lastError())));
    return q.value(0).toInt() != 0 || q.value(0).toBool();
}

struct DbObject {
    QString existsSql;  // yields 1 when the object is there
    QString createSql;
};

// ---- PostgreSQL -------------------------------------------------------------

const QList<DbObject>& postgresObjects()
{
    static const QList<DbObject> objects{
        {QStringLiteral("SELECT to_regprocedure('nvl(anycompatible,anycompatible)') IS NOT NULL"),
         QStringLiteral("CREATE FUNCTION nvl(a anycompatible, b anycompatible) RETURNS anycompatible "
                        "LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT COALESCE(a, b)'")},
        {QStringLiteral("SELECT to_regprocedure('isnull(anycompatible,anycompatible)') IS NOT NULL"),
         QStringLiteral("CREATE FUNCTION isnull(a anycompatible, b anycompatible) RETURNS anycompatible "
                        "LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT COALESCE(a, b)'")},
        {QStringLiteral("SELECT to_regprocedure('nvlstr(text,text)') IS NOT NULL"),
         QStringLiteral("CREATE FUNCTION nvlstr(a text, b text) RETURNS text "
                        "LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT COALESCE(a, b)'")},
        {QStringLiteral("SELECT to_regprocedure('param(text)') IS NOT NULL"),
         QStringLiteral("CREATE FUNCTION param(p text) RETURNS TABLE (param text) "
                        "LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT p'")},
    };
    return objects;
}

bool allPresent(QSqlDatabase& db, const QList<DbObject>& objects)
{
    for (const DbObject& o : objects)
        if (!boolQuery(db, o.existsSql)) return false;
    return true;
}

// ---- Firebird ---------------------------------------------------------------

const QList<DbObject>& firebirdObjects()
{
    static const QList<DbObject> objects{
        {QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'PARAM' AND RDB$PACKAGE_NAME IS NULL"),
         QStringLiteral("CREATE PROCEDURE PARAM (P VARCHAR(1000)) RETURNS (PARAM VARCHAR(1000)) AS\n"
                        "BEGIN\n"
                        "  PARAM = :P;\n"
                        "  SUSPEND;\n"
                        "END")},
        {QStringLiteral("SELECT COUNT(*) FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'NVLSTR' AND RDB$PACKAGE_NAME IS NULL"),
         QStringLiteral("CREATE FUNCTION NVLSTR (A VARCHAR(1000), B VARCHAR(1000)) RETURNS VARCHAR(1000) AS\n"
                        "BEGIN\n"
                        "  RETURN COALESCE(:A, :B);\n"
                        "END")},
    };
    return objects;
}

}  // namespace

void installPostgresCompatibility(QSqlDatabase& db)
{
    // The common case: everything is there already, and nothing is locked or written.
    if (allPresent(db, postgresObjects())) return;
    // One creator at a time (the key is arbitrary but fixed). The lock is taken before the
    // transaction starts, so that the transaction's look-ups see what the previous holder
    // committed (a lock taken inside it would leave the catalogue cache of its start).
    run(db, QStringLiteral("SELECT pg_advisory_lock(1500061)"));
    try {
        if (!db.transaction())
            throw EDatabaseError(QStringLiteral("Não foi possível iniciar uma transação: %1").arg(errorText(db.lastError())));
        try {
            for (const DbObject& o : postgresObjects())
                if (!boolQuery(db, o.existsSql)) run(db, o.createSql);
            if (!db.commit())
                throw EDatabaseError(QStringLiteral("Não foi possível criar os objetos de compatibilidade do banco de dados: %1")
                                         .arg(errorText(db.lastError())));
        } catch (...) {
            db.rollback();
            throw;
        }
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("SELECT pg_advisory_unlock(1500061)"));
        throw;
    }
    run(db, QStringLiteral("SELECT pg_advisory_unlock(1500061)"));
}

void installFirebirdCompatibility(QSqlDatabase& db)
{
    static std::mutex creators;
    std::lock_guard<std::mutex> serialised(creators);
    for (const DbObject& o : firebirdObjects()) {
        if (boolQuery(db, o.existsSql)) continue;
        if (!db.transaction())
            throw EDatabaseError(QStringLiteral("Não foi possível iniciar uma transação: %1").arg(errorText(db.lastError())));
        QString failure;
        {
            QSqlQuery q(db);
            if (!q.exec(o.createSql)) failure = errorText(q.lastError());
        }
        if (failure.isEmpty() && !db.commit()) failure = errorText(db.lastError());
        if (!failure.isEmpty()) {
            db.rollback();
            // Another connection may have created it at the same moment.
            if (!boolQuery(db, o.existsSql))
                throw EDatabaseError(
                    QStringLiteral("Não foi possível criar os objetos de compatibilidade do banco de dados: %1").arg(failure));
        }
    }
}
