#include "audit_trail.h"

#include "packet_query.h"
#include "sql_value.h"

namespace {

ColumnDef textColumn(const QString& name, int size, bool notNull)
{
    return ColumnDef{.name = name, .type = ColumnType::Varchar, .size = size, .notNull = notNull};
}

TableDef buildAuditTable()
{
    TableDef t;
    t.name = QStringLiteral("HISTALTERACAO");
    t.columns = {
        ColumnDef{.name = QStringLiteral("CDHISTALTERACAO"), .type = ColumnType::Integer, .identity = true},
        ColumnDef{.name = QStringLiteral("DTALTERACAO"), .type = ColumnType::Timestamp, .notNull = true},  // UTC
        textColumn(QStringLiteral("NMLOGIN"), 60, true),
        textColumn(QStringLiteral("NMMETODO"), 40, true),
        textColumn(QStringLiteral("NMTABELA"), 31, true),
        textColumn(QStringLiteral("DSCHAVE"), 100, true),
        textColumn(QStringLiteral("NMCAMPO"), 31, true),
        ColumnDef{.name = QStringLiteral("IDTPALTERACAO"),
                  .type = ColumnType::Varchar,
                  .size = 1,
                  .notNull = true,
                  .allowedValues = {QString(audit::kInsert), QString(audit::kUpdate), QString(audit::kDelete)}},
        textColumn(QStringLiteral("DSVALORANTIGO"), kAuditValueWidth, false),
        textColumn(QStringLiteral("DSVALORNOVO"), kAuditValueWidth, false),
    };
    t.primaryKey = {QStringLiteral("CDHISTALTERACAO")};
    return t;
}

const QString kInsertSql = QStringLiteral(
    "INSERT INTO HISTALTERACAO (DTALTERACAO, NMLOGIN, NMMETODO, NMTABELA, DSCHAVE, NMCAMPO, IDTPALTERACAO,"
    " DSVALORANTIGO, DSVALORNOVO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");

}  // namespace

const TableDef& auditTable()
{
    static const TableDef table = buildAuditTable();
    return table;
}

AuditTrail::AuditTrail(QString login, QString method)
    : login_(std::move(login)), method_(std::move(method)), time_(QDateTime::currentDateTimeUtc())
{
}

QString AuditTrail::keyText(const TableDef& table, const QVariantMap& row)
{
    QStringList parts;
    for (const QString& k : table.primaryKey) parts << valueText(row.value(k), *table.column(k)).toString();
    return parts.join(QLatin1Char(';'));
}

QVariant AuditTrail::valueText(const QVariant& value, const ColumnDef& column)
{
    if (!value.isValid() || value.isNull()) return QVariant(QMetaType::fromType<QString>());
    QVariant v;
    if (!toColumnValue(value, column, &v)) return value.toString();
    // The texts the packets use for the same values (docs/packets.md).
    switch (column.type) {
    case ColumnType::Date: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case ColumnType::Timestamp: return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    case ColumnType::Integer: return QString::number(v.toLongLong());
    case ColumnType::Varchar: return v.toString();
    }
    return v.toString();
}

void AuditTrail::inserted(SqlSession& session, const TableDef& table, const QVariantMap& row) const
{
    QList<FieldChange> changes;
    for (const ColumnDef& c : table.columns) changes << FieldChange{.column = c.name, .before = {}, .after = row.value(c.name)};
    write(session, table, audit::kInsert, keyText(table, row), changes);
}

void AuditTrail::updated(SqlSession& session, const TableDef& table, const QString& key, const QList<FieldChange>& changes) const
{
    write(session, table, audit::kUpdate, key, changes);
}

void AuditTrail::deleted(SqlSession& session, const TableDef& table, const QVariantMap& row) const
{
    QList<FieldChange> changes;
    for (const ColumnDef& c : table.columns) changes << FieldChange{.column = c.name, .before = row.value(c.name), .after = {}};
    write(session, table, audit::kDelete, keyText(table, row), changes);
}

void AuditTrail::write(SqlSession& session, const TableDef& table, QLatin1String kind, const QString& key,
                       const QList<FieldChange>& changes) const
{
    const TableDef& h = auditTable();
    const DbEngine engine = session.engine();
    const QString what = QStringLiteral("Não foi possível gravar o histórico de alterações da tabela %1").arg(table.name);
    const auto bind = [&](const char* column, const QVariant& v) { return bindableValue(v, *h.column(QLatin1String(column)), engine); };
    for (const FieldChange& f : changes) {
        const ColumnDef& c = *table.column(f.column);
        const QVariantList binds{bind("DTALTERACAO", time_),
                                 bind("NMLOGIN", login_),
                                 bind("NMMETODO", method_),
                                 bind("NMTABELA", table.name),
                                 bind("DSCHAVE", key),
                                 bind("NMCAMPO", c.name),
                                 bind("IDTPALTERACAO", QString(kind)),
                                 bind("DSVALORANTIGO", valueText(f.before, c)),
                                 bind("DSVALORNOVO", valueText(f.after, c))};
        execStatement(session, kInsertSql, binds, what);
    }
}
