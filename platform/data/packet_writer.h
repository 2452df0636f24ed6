#pragma once
// The text of a data packet written piece by piece, byte for byte as DataPacket::toJsonText
// writes it, for rows that are not held in a DataPacket: a server writes them straight from
// the statement that reads them, without a QVariant or QString per value.
//   appendPacketHead(out, fields);  then per row "[" values separated by "," "]", rows
//   separated by ",";  then appendPacketTail(out, table).
#include "platform/data/packet.h"

#include <QByteArray>
#include <QByteArrayView>

// Everything before the first row: the field list, the format and the opening of the rows;
// out gets room for rowsRoom bytes more.
void appendPacketHead(QByteArray& out, const QList<FieldDef>& fields, qsizetype rowsRoom = 0);
// Everything after the last row.
void appendPacketTail(QByteArray& out, const QString& table);

// The text of valueToJson(value, type), written without building the JSON value.
void appendValueText(QByteArray& out, const QVariant& value, FieldType type);

// For a value that arrives as UTF-8 text (as a database hands it over): appends what
// appendValueText writes for normalizeValue(the text, type), a string first cut to its
// first `maxChars` characters when maxChars > 0. Answers false, and writes nothing, where
// that is not told from the bytes alone (text that is not plain UTF-8 below U+D800, a date
// or date-time in any form but the packets' own); the caller then converts the value.
bool appendUtf8ValueText(QByteArray& out, QByteArrayView utf8, FieldType type, int maxChars = 0);
