#include "packet_query.h"

#include "sql_value.h"

#include "platform/data/packet_writer.h"

#include <QHash>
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

// The column's value brought to the field: its type, and no more characters than its size.
QVariant fieldValue(const SqlStatement& q, int column, const FieldDef& field)
{
    QVariant v = q.value(column);
    if (!inFieldForm(v, field.type)) v = normalizeValue(v, field.type);
    if (field.type == FieldType::String && field.size > 0 && !v.isNull()) {
        const QString s = v.toString();
        // No more characters than UTF-16 units: only a longer text can need cutting.
        if (s.size() > field.size && textLength(s) > field.size) v = leftCharacters(s, field.size);
    }
    return v;
}

// The text of fieldValue, from the engine's own UTF-8 where it holds the value as such.
void appendFieldText(QByteArray& out, const SqlStatement& q, int column, const FieldDef& field)
{
    QByteArrayView text;
    if (field.type != FieldType::Integer && field.type != FieldType::Float && q.utf8Text(column, &text) &&
        appendUtf8ValueText(out, text, field.type, field.type == FieldType::String ? field.size : 0))
        return;
    appendValueText(out, fieldValue(q, column, field), field.type);
}

// What a failed read of the table says, made once per table and thread: the same few tables
// are read on every call.
const QString& readFailure(const QString& table)
{
    thread_local QHash<QString, QString> texts;
    auto it = texts.constFind(table);
    if (it == texts.constEnd()) it = texts.insert(table, QStringLiteral("Erro ao ler a tabela %1").arg(table));
    return *it;
}

// Runs the statement and gives each of its rows to `row`, then checks that the rows ended
// rather than failed.
template <class Row>
void readRows(SqlSession& session, const QString& table, const QString& sql, const QVariantList& binds, Row&& row)
{
    const QString& what = readFailure(table);
    const SqlSession::Statement st = session.run(sql, binds, what);
    SqlStatement& q = *st;
    const auto done = qScopeGuard([&q] { q.finish(); });
    while (q.next()) row(q);
    // next() also answers false when fetching failed: that is an error, not the end of the rows.
    if (q.error().isValid()) session.fail(sql, q.error(), what);
}

}  // namespace

DataPacket queryPacket(SqlSession& session, const QString& table, const QList<FieldDef>& fields, const QString& sql,
                       const QVariantList& binds)
{
    DataPacket p;
    p.table = table;
    p.fields = fields;
    readRows(session, table, sql, binds, [&](const SqlStatement& q) {
        QVariantList row;
        row.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i) row.append(fieldValue(q, i, fields[i]));
        p.rows.append(std::move(row));
    });
    return p;
}

void appendQueryPacket(QByteArray& out, SqlSession& session, const QString& table, const QList<FieldDef>& fields,
                       const QString& sql, const QVariantList& binds)
{
    const qsizetype start = out.size();
    // Room for a row of short values; more rows make the text grow as it goes.
    appendPacketHead(out, fields, (fields.size() + 1) * 16);
    bool first = true;
    try {
        readRows(session, table, sql, binds, [&](const SqlStatement& q) {
            out += first ? "[" : ",[";
            first = false;
            for (int i = 0; i < fields.size(); ++i) {
                if (i > 0) out += ',';
                appendFieldText(out, q, i, fields[i]);
            }
            out += ']';
        });
    } catch (...) {
        out.truncate(start);
        throw;
    }
    appendPacketTail(out, table);
}

int execStatement(SqlSession& session, const QString& sql, const QVariantList& binds, const QString& what)
{
    const SqlSession::Statement st = session.run(sql, binds, what);
    SqlStatement& q = *st;
    const auto done = qScopeGuard([&q] { q.finish(); });
    return q.rowsAffected();
}
