#pragma once
// Reads the rows of a parameterised SELECT into a data packet with the given fields.
#include "sql_session.h"

#include "platform/data/packet.h"

#include <QByteArray>
#include <QVariantList>

// The statement's columns are taken by position, in the order of the fields. Values are
// brought to the field's type, and texts are cut to the field's size so that a packet never
// carries more than its fields declare. Throws ESqlFailure, also for an
// error met while fetching the rows: a short read never passes for the whole result.
DataPacket queryPacket(SqlSession& session, const QString& table, const QList<FieldDef>& fields, const QString& sql,
                       const QVariantList& binds = {});

// The same packet as queryPacket gives, appended to `out` as the text that
// DataPacket::toJsonText writes for it, byte for byte, written straight from the
// statement's columns. On a failure out is left as it was.
void appendQueryPacket(QByteArray& out, SqlSession& session, const QString& table, const QList<FieldDef>& fields,
                       const QString& sql, const QVariantList& binds = {});

// Runs a parameterised statement and returns the number of rows it affected.
// Throws ESqlFailure with `what` and the database's text.
int execStatement(SqlSession& session, const QString& sql, const QVariantList& binds, const QString& what);
