#pragma once
// The history of every row change the server applies: one row of HISTALTERACAO per changed
// field (an inserted or deleted row: one per column), written in the transaction of the change
// itself, so that a change that is refused or fails leaves no history either.
#include "sql_session.h"
#include "table_def.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <utility>

// The table of the history; the schema creates it with the others.
const TableDef& auditTable();

// Values longer than this cannot be kept; every column of the schema fits (a test checks).
constexpr int kAuditValueWidth = 255;

// Kind of change as the history stores it.
namespace audit {
// Constants, not QString objects: tables are described during static initialisation.
inline constexpr QLatin1String kInsert("I");  // inclusão
inline constexpr QLatin1String kUpdate("A");  // alteração
inline constexpr QLatin1String kDelete("E");  // exclusão
}  // namespace audit

struct FieldChange {
    QString column;
    QVariant before;  // in the column's own kind (sql_value.h); null stays null
    QVariant after;
};

class AuditTrail {
public:
    // Who changes (the signed-in login, empty before sign-in) and through which method. The
    // time of the change is taken once, so every row of one call carries the same one.
    AuditTrail(QString login, QString method);

    // The row's key as the history names it: the key columns' values in key order, ";" between.
    static QString keyText(const TableDef& table, const QVariantMap& row);
    // A value as the history keeps it: texts as they are, dates in ISO 8601, null as null.
    static QVariant valueText(const QVariant& value, const ColumnDef& column);

    // Each writes inside the caller's transaction; throw ESqlFailure.
    void inserted(SqlSession& session, const TableDef& table, const QVariantMap& row) const;
    void updated(SqlSession& session, const TableDef& table, const QString& key, const QList<FieldChange>& changes) const;
    void deleted(SqlSession& session, const TableDef& table, const QVariantMap& row) const;

private:
    static const QString& failureText(const TableDef& table);
    const QVariant& timeBound(DbEngine engine) const;
    void write(SqlSession& session, const TableDef& table, QLatin1String kind, const QString& key,
               const QList<FieldChange>& changes) const;
    QString login_;
    QString method_;
    QDateTime time_;
    mutable std::optional<std::pair<DbEngine, QVariant>> timeBound_;
};
