#pragma once
// The record sets the module serves: the fields of each packet (as the screen shows them)
// and what the delta of each may write. Each field list is built once and shared: neither it
// nor the JSON of its metadata (which the packet codec keeps per list) is rebuilt per call.
#include "core/delta_applier.h"

#include "platform/data/packet.h"

#include <QList>

namespace recordsets {

const QList<FieldDef>& relatUserFields();
const QList<FieldDef>& relatImposFields();
const QList<FieldDef>& impostoFields();
const QList<FieldDef>& paramGeralFields();
const QList<FieldDef>& paramFiscalFields();
const QList<FieldDef>& cstFields();
const QList<FieldDef>& tpOperFatFields();
const QList<FieldDef>& bxOperCompFields();

// Whether a code given as an argument can be a value of the column; one that cannot finds
// no row, and is not sent to the database (Firebird refuses a parameter wider than its column).
bool fitsColumn(const QString& code, const QString& table, const QString& column);
// A packet with the fields and no rows.
DataPacket noRows(const QString& table, const QList<FieldDef>& fields);

// Comma-separated column list of the fields, each prefixed with `alias.` when given.
QString columnList(const QList<FieldDef>& fields, const QString& alias = {});

}  // namespace recordsets
