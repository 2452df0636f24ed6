#pragma once
// Values on their way into and out of the database, the same on every engine.
#include "table_def.h"

#include "platform/data/packet.h"
#include "platform/sql/database.h"

#include <QSqlError>
#include <QVariant>

// Length of a text as the databases count it: in characters (code points), not UTF-16 units.
int textLength(const QString& text);

// The first `count` characters of the text (code points, as textLength counts them), all of
// it when it has no more. A leading U+FEFF is a character like any other and is kept.
QString leftCharacters(const QString& text, int count);

// Whether every engine stores the text exactly as written: not when it holds U+0000 (which
// PostgreSQL's texts cannot hold) or a lone surrogate (not a character at all, so it has no
// UTF-8 form). Every other text is stored and read back as it is.
bool storableText(const QString& text);
// The refusal of such a text, naming the offending character; `where` (a field or an
// argument) leads the message when given.
QString unstorableTextMessage(const QString& text, const QString& where = {});

// Whether a text can be stored in (and so be equal to a value of) the column. Engines that
// type a parameter after its column (Firebird) refuse a longer text instead of finding nothing.
bool fitsColumn(const QString& text, const ColumnDef& column);

// The value in the column's own kind: text for Varchar, qlonglong, QDate, QDateTime; null
// stays null. Returns an invalid (not null) QVariant when the value cannot be that kind.
bool toColumnValue(const QVariant& value, const ColumnDef& column, QVariant* out);

// The form to bind for the engine. SQLite and PostgreSQL receive dates as ISO 8601 text,
// so that SQLite keeps one textual form and PostgreSQL applies no time-zone shift.
QVariant bindableValue(const QVariant& columnValue, const ColumnDef& column, DbEngine engine);

// The driver's text of an error, without the Qt decoration when the database said enough.
QString databaseErrorText(const QSqlError& error);
