#pragma once
// Reads the rows of a parameterised SELECT into a data packet with the given fields.
#include "platform/data/packet.h"

#include <QSqlDatabase>
#include <QVariantList>

// The statement's columns are taken by position, in the order of the fields. Values are
// brought to the field's type, and texts are cut to the field's size so that a packet never
// carries more than its fields declare. Throws EServerError (kDatabaseError).
DataPacket queryPacket(QSqlDatabase& db, const QString& table, const QList<FieldDef>& fields, const QString& sql,
                       const QVariantList& binds = {});

// Runs a parameterised statement and returns the number of rows it affected.
// Throws EServerError (kDatabaseError) with `what` and the database's text.
int execStatement(QSqlDatabase& db, const QString& sql, const QVariantList& binds, const QString& what);
