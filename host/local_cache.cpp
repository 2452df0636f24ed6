/*
 * Copies whole database tables into memory and hands them out by name, whatever the letter case. A
 * refresh first matches the wanted names against the database's table list, then reads the tables
 * into a separate hash, and only then moves them into the shared one that the lookups use. Tables
 * not named in a refresh keep their earlier copy.
 */
#include "local_cache.h"

#include "platform/lib/errors.h"
#include "platform/sql/dtm_db_geral.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The database's spelling of a table name, or empty when it has no such table.
QString knownTable(const QStringList& existing, const QString& wanted)
{
    for (const QString& name : existing)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) return name;
    return QString();
}

LocalCache::Table readTable(QSqlDatabase& db, const QString& name)
{
    LocalCache::Table t;
    t.name = name;
    QSqlQuery q(db);
    // Rows are visited once and in order, so the query need not keep those already passed.
    q.setForwardOnly(true);
    // The name comes from the database's own table list and is quoted by its driver.
    const QString sql = QStringLiteral("SELECT * FROM ") + db.driver()->escapeIdentifier(name, QSqlDriver::TableName);
    if (!q.exec(sql))
        throw EDatabaseError(QStringLiteral("Não foi possível ler a tabela %1 para o cache local: %2")
                                 .arg(name, q.lastError().text()));
    // The column names come from the result itself, so an empty table still gets its columns.
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) t.columns << rec.fieldName(i);
    while (q.next()) {
        QVariantList row;
        row.reserve(rec.count());
        for (int i = 0; i < rec.count(); ++i) row << q.value(i);
        t.rows << row;
    }
    t.refreshedAt = QDateTime::currentDateTimeUtc();
    return t;
}

}  // namespace

void LocalCache::refresh(const QStringList& tables)
{
    QSqlDatabase db = dtmDBGeral().Database();
    const QStringList existing = db.tables(QSql::Tables);
    QStringList names;
    for (const QString& wanted : tables) {
        // Two spellings of one table resolve to the same name here; it is then read twice but
        // stored once.
        const QString name = knownTable(existing, wanted.trimmed());
        if (name.isEmpty())
            throw EDatabaseError(QStringLiteral("A tabela \"%1\" não existe no banco de dados; o cache local não foi atualizado.")
                                     .arg(wanted));
        names << name;
    }
    // Read everything first, so that a failure leaves the cache as it was.
    QHash<QString, Table> fresh;
    for (const QString& name : names) fresh.insert(key(name), readTable(db, name));
    for (auto it = fresh.begin(); it != fresh.end(); ++it) tables_.insert(it.key(), std::move(it.value()));
}

// The pointer leads into the hash itself, so do not hold on to it across a refresh or a clear.
const LocalCache::Table* LocalCache::table(const QString& name) const
{
    const auto it = tables_.constFind(key(name));
    return it == tables_.constEnd() ? nullptr : &it.value();
}

QStringList LocalCache::tableNames() const
{
    QStringList names;
    for (const Table& t : tables_) names << t.name;
    // A hash has no fixed order; sorting makes the list the same from call to call.
    names.sort();
    return names;
}
