#include "packet_query.h"

#include "remote_module.h"
#include "sql_value.h"

#include "platform/lib/errors.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

void prepareAndRun(QSqlQuery& q, const QString& sql, const QVariantList& binds, const QString& what)
{
    if (!q.prepare(sql))
        throw EServerError(QStringLiteral("%1: %2").arg(what, databaseErrorText(q.lastError())), rpc::kDatabaseError);
    for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
    if (!q.exec())
        throw EServerError(QStringLiteral("%1: %2").arg(what, databaseErrorText(q.lastError())), rpc::kDatabaseError);
}

}  // namespace

DataPacket queryPacket(QSqlDatabase& db, const QString& table, const QList<FieldDef>& fields, const QString& sql,
                       const QVariantList& binds)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    prepareAndRun(q, sql, binds, QStringLiteral("Erro ao ler a tabela %1").arg(table));
    DataPacket p;
    p.table = table;
    p.fields = fields;
    while (q.next()) {
        QVariantList row;
        row.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i) {
            QVariant v = normalizeValue(q.value(i), fields[i].type);
            if (fields[i].type == FieldType::String && fields[i].size > 0 && !v.isNull()) {
                const QString s = v.toString();
                if (textLength(s) > fields[i].size) v = QString::fromUcs4(reinterpret_cast<const char32_t*>(s.toUcs4().constData()), fields[i].size);
            }
            row.append(v);
        }
        p.rows.append(row);
    }
    return p;
}

int execStatement(QSqlDatabase& db, const QString& sql, const QVariantList& binds, const QString& what)
{
    QSqlQuery q(db);
    prepareAndRun(q, sql, binds, what);
    return q.numRowsAffected();
}
