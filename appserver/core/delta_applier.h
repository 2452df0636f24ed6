#pragma once
// Applies the delta of one record set to its table: every row or none, each update and
// delete matching exactly the row the client loaded (optimistic concurrency), only the
// table and columns the record set may touch, every value bound as a parameter, and every
// change written to the history in the same transaction.
#include "audit_trail.h"
#include "sql_session.h"
#include "table_def.h"

#include "platform/data/packet.h"

#include <QJsonValue>
#include <QStringList>
#include <functional>

struct DeltaTarget {
    // One of the schema's tables, described once for the life of the process: texts built
    // for it are kept by its address.
    const TableDef* table = nullptr;
    // Columns an update may change. On insert the key columns and these are written.
    // A key column listed here may change on update; otherwise keys are fixed.
    QStringList writable;
    // Columns the record set carries but takes from other tables: accepted, never written.
    QStringList derived;
    // Other columns of the table the record set shows but may not change (a changed
    // value refuses the delta).
    QStringList readOnly;
    // A non-empty text refuses that kind of change with it (rpc::kApplicationError).
    QString insertRefusal;
    QString updateRefusal;
    QString deleteRefusal;
    // The refusal of a row whose key another row already holds (also when another user
    // stored it at the same moment); empty: a message naming the table.
    QString duplicateRefusal;
    // The table holds one row at most: an insert into a table that has it is refused.
    bool singleRow = false;
    // Called for every row inside the transaction, before the row is written, with the
    // row's values in the columns' own kinds; throws EServerError to refuse the delta.
    std::function<void(SqlSession& session, const DeltaRow& row)> validateRow;
};

extern const QString kConcurrencyMessage;

// Throws EServerError: kInvalidParams for a delta that does not fit the target (format,
// table, columns, kinds of values), kApplicationError for a refusal (validation, width,
// required value, a key already held, a code not registered, concurrency: also when the
// database is the one to notice), kDatabaseError for any other error the database reported.
// Returns the number of rows applied. deltaText: the delta's JSON text, checked as JSON already
// (a part of the request that JsonReader read). Every row written is recorded in `audit`
// inside the same transaction (audit_trail.h).
int applyDelta(SqlSession& session, const DeltaTarget& target, QByteArrayView deltaText, const AuditTrail& audit);
