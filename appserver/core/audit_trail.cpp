/*
 * Turns row changes into history rows, one INSERT per field. An inserted or deleted row is first
 * expanded into one change per table column, while an update brings its own list; all three paths
 * end in write, which turns both values into text and runs the statements on the caller's session.
 * Login, method and time are fixed when the object is built, so they are the same on each row it
 * writes. The table description here and the INSERT text name the same columns and must be changed
 * together.
 */
#include "audit_trail.h"

#include "packet_query.h"
#include "sql_value.h"

#include <QHash>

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

// The nine marks are filled by position: write lists its binds in exactly this column order, so a
// column added or moved here must be added or moved there too.
const QString kInsertSql = QStringLiteral(
    "INSERT INTO HISTALTERACAO (DTALTERACAO, NMLOGIN, NMMETODO, NMTABELA, DSCHAVE, NMCAMPO, IDTPALTERACAO,"
    " DSVALORANTIGO, DSVALORNOVO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");

}  // namespace

const TableDef& auditTable()
{
    // Built on the first call, so code that runs during static initialisation still gets a
    // finished table. The address then stays the same, which texts kept by table address rely on.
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
    // Each key name must be a column of the table, since the lookup is dereferenced unchecked. Key
    // values 7 and AB give "7;AB"; a null second part gives "7;".
    for (const QString& k : table.primaryKey) parts << valueText(row.value(k), *table.column(k)).toString();
    return parts.join(QLatin1Char(';'));
}

QVariant AuditTrail::valueText(const QVariant& value, const ColumnDef& column)
{
    // A null that still has the text type, so the history can tell a missing value from an empty
    // text.
    if (!value.isValid() || value.isNull()) return QVariant(QMetaType::fromType<QString>());
    QVariant v;
    // A value that does not convert to the column's kind is recorded by its own text instead of
    // stopping the change.
    if (!toColumnValue(value, column, &v)) return value.toString();
    // The texts the packets use for the same values (docs/packets.md).
    switch (column.type) {
    case ColumnType::Date: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Milliseconds are always three digits and no zone is written, as in 2024-03-05T14:07:09.050.
    case ColumnType::Timestamp: return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    case ColumnType::Integer: return QString::number(v.toLongLong());
    case ColumnType::Varchar: return v.toString();
    }
    return v.toString();
}

void AuditTrail::inserted(SqlSession& session, const TableDef& table, const QVariantMap& row) const
{
    QList<FieldChange> changes;
    // Null columns are recorded too: a table of five columns gives five history rows, each with a
    // null old value. A name absent from the row counts as null.
    for (const ColumnDef& c : table.columns) changes << FieldChange{.column = c.name, .before = {}, .after = row.value(c.name)};
    write(session, table, audit::kInsert, keyText(table, row), changes);
}

// The key comes ready from the caller, because the changes alone may not include the key columns.
// An empty list writes nothing.
void AuditTrail::updated(SqlSession& session, const TableDef& table, const QString& key, const QList<FieldChange>& changes) const
{
    write(session, table, audit::kUpdate, key, changes);
}

void AuditTrail::deleted(SqlSession& session, const TableDef& table, const QVariantMap& row) const
{
    QList<FieldChange> changes;
    // The values must be those stored before the deletion, as this is where the history gets its
    // old values; the new ones are null.
    for (const ColumnDef& c : table.columns) changes << FieldChange{.column = c.name, .before = row.value(c.name), .after = {}};
    write(session, table, audit::kDelete, keyText(table, row), changes);
}

const QString& AuditTrail::failureText(const TableDef& table)
{
    // Tables are described once, for the life of the process: their texts are kept by address.
    thread_local QHash<const TableDef*, QString> texts;
    auto it = texts.constFind(&table);
    if (it == texts.constEnd())
        it = texts.insert(&table, QStringLiteral("Não foi possível gravar o histórico de alterações da tabela %1").arg(table.name));
    return *it;
}

const QVariant& AuditTrail::timeBound(DbEngine engine) const
{
    // Every row of the call carries the same time: it is put in the engine's form once.
    if (!timeBound_ || timeBound_->first != engine)
        timeBound_.emplace(engine, bindableValue(time_, *auditTable().column(QStringLiteral("DTALTERACAO")), engine));
    return timeBound_->second;
}

void AuditTrail::write(SqlSession& session, const TableDef& table, QLatin1String kind, const QString& key,
                       const QList<FieldChange>& changes) const
{
    const QString& what = failureText(table);
    const QVariant& time = timeBound(session.engine());
    const QString kindText(kind);
    // The history's columns but its time are texts, bound as they are (bindableValue would
    // give them back unchanged).
    QVariantList binds;
    for (const FieldChange& f : changes) {
        const ColumnDef& c = *table.column(f.column);
        // Old and new values are converted by the same column description, so the two texts of a
        // row can be compared directly.
        binds = QVariantList{time, login_, method_, table.name, key, c.name, kindText, valueText(f.before, c), valueText(f.after, c)};
        execStatement(session, kInsertSql, binds, what);
    }
}
