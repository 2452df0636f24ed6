#pragma once
// The record sets the module serves: the fields of each packet (as the screen shows them)
// and what the delta of each may write.
#include "core/delta_applier.h"

#include "platform/data/packet.h"

#include <QList>

namespace recordsets {

QList<FieldDef> relatUserFields();
QList<FieldDef> relatImposFields();
QList<FieldDef> impostoFields();
QList<FieldDef> paramGeralFields();
QList<FieldDef> paramFiscalFields();
QList<FieldDef> cstFields();
QList<FieldDef> tpOperFatFields();
QList<FieldDef> bxOperCompFields();

// Whether a code given as an argument can be a value of the column; one that cannot finds
// no row, and is not sent to the database (Firebird refuses a parameter wider than its column).
bool fitsColumn(const QString& code, const QString& table, const QString& column);
// A packet with the fields and no rows.
DataPacket noRows(const QString& table, const QList<FieldDef>& fields);

// Comma-separated column list of the fields, each prefixed with `alias.` when given.
QString columnList(const QList<FieldDef>& fields, const QString& alias = {});

}  // namespace recordsets
