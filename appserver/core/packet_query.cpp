#include "packet_query.h"

#include "sql_value.h"

#include <QScopeGuard>

DataPacket queryPacket(SqlSession& session, const QString& table, const QList<FieldDef>& fields, const QString& sql,
                       const QVariantList& binds)
{
    const QString what = QStringLiteral("Erro ao ler a tabela %1").arg(table);
    const SqlSession::Statement st = session.run(sql, binds, what);
    SqlStatement& q = *st;
    const auto done = qScopeGuard([&q] { q.finish(); });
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
    // next() also answers false when fetching failed: that is an error, not the end of the rows.
    if (q.error().isValid()) session.fail(sql, q.error(), what);
    return p;
}

int execStatement(SqlSession& session, const QString& sql, const QVariantList& binds, const QString& what)
{
    const SqlSession::Statement st = session.run(sql, binds, what);
    SqlStatement& q = *st;
    const auto done = qScopeGuard([&q] { q.finish(); });
    return q.rowsAffected();
}
