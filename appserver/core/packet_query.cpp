#include "packet_query.h"

#include "sql_value.h"

#include <QScopeGuard>

#include <cmath>

namespace {

// A value the statement already gives in the field's own form (a text for a string, a whole
// number for an integer, a finite number for a float) is kept as it is: converting it would
// only copy it.
bool inFieldForm(const QVariant& v, FieldType type)
{
    if (v.isNull()) return false;
    switch (type) {
    case FieldType::String: return v.metaType().id() == QMetaType::QString;
    case FieldType::Integer: return v.metaType().id() == QMetaType::LongLong;
    case FieldType::Float: return v.metaType().id() == QMetaType::Double && std::isfinite(v.toDouble());
    default: return false;
    }
}

}  // namespace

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
            QVariant v = q.value(i);
            if (!inFieldForm(v, fields[i].type)) v = normalizeValue(v, fields[i].type);
            if (fields[i].type == FieldType::String && fields[i].size > 0 && !v.isNull()) {
                const QString s = v.toString();
                // No more characters than UTF-16 units: only a longer text can need cutting.
                if (s.size() > fields[i].size && textLength(s) > fields[i].size)
                    v = QString::fromUcs4(reinterpret_cast<const char32_t*>(s.toUcs4().constData()), fields[i].size);
            }
            row.append(std::move(v));
        }
        p.rows.append(std::move(row));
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
