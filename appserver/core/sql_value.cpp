/*
 * Converts values to the kind of their column and then to the form each engine binds, and checks
 * texts before they are stored. A value passes through toColumnValue, which refuses what does not
 * match the column, and then bindableValue, which turns dates into text except for Firebird. The
 * text functions walk UTF-16 units and treat a high surrogate followed by a low one as a single
 * character, so lengths, cuts and refusals agree with each other.
 */
#include "sql_value.h"

namespace {
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
// The texts of kDateFormat and kDateTimeFormat written digit by digit: QDate::toString reads
// its format and goes through the locale's calendar for every value, several times the cost
// of the write that binds it. Years of four digits only; the others keep Qt's own text.
char* digits(char* at, int value, int count)
{
    // Filled from the right, with leading zeros: 7 in two places gives "07". The value must not be
    // negative, and digits beyond count are dropped.
    for (int i = count - 1; i >= 0; --i, value /= 10) at[i] = char('0' + value % 10);
    return at + count;
}

char* dateDigits(char* at, QDate d)
{
    at = digits(at, d.year(), 4);
    *at++ = '-';
    at = digits(at, d.month(), 2);
    *at++ = '-';
    return digits(at, d.day(), 2);
}

// Also keeps the fixed buffers below correct, since they have room for exactly four year digits.
bool fourDigitYear(QDate d) { return d.isValid() && d.year() >= 1000 && d.year() <= 9999; }

QString dateText(QDate d)
{
    if (!fourDigitYear(d)) return d.toString(kDateFormat);
    // 4 + 1 + 2 + 1 + 2 characters, with no terminating zero: the length is passed on explicitly.
    char text[10];
    dateDigits(text, d);
    return QString::fromLatin1(text, sizeof text);
}

QString dateTimeText(const QDateTime& dt)
{
    const QDate d = dt.date();
    if (!fourDigitYear(d)) return dt.toString(kDateTimeFormat);
    const QTime t = dt.time();
    // The 10 of the date plus 13 for the time, as in 2024-03-05T07:08:09.045. The clock time is
    // written as dt holds it, with no zone or offset.
    char text[23];
    char* at = dateDigits(text, d);
    *at++ = 'T';
    at = digits(at, t.hour(), 2);
    *at++ = ':';
    at = digits(at, t.minute(), 2);
    *at++ = ':';
    at = digits(at, t.second(), 2);
    *at++ = '.';
    digits(at, t.msec(), 3);
    return QString::fromLatin1(text, sizeof text);
}

}  // namespace

int textLength(const QString& text)
{
    // A surrogate pair is one character; any other UTF-16 unit, one (as toUcs4 counts).
    qsizetype n = text.size();
    // "a", an emoji outside the basic plane and "b" take four units and count as 3.
    const QChar* c = text.constData();
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (c[i].isHighSurrogate() && c[i + 1].isLowSurrogate()) {
            --n;
            ++i;
        }
    return static_cast<int>(n);
}

QString leftCharacters(const QString& text, int count)
{
    const QChar* c = text.constData();
    const qsizetype n = text.size();
    qsizetype at = 0;
    // Steps over a whole pair at once, so the cut never splits one: two characters of "a", emoji,
    // "b" end at unit 3. A count of zero or less takes nothing.
    for (int chars = 0; chars < count && at < n; ++chars)
        at += at + 1 < n && c[at].isHighSurrogate() && c[at + 1].isLowSurrogate() ? 2 : 1;
    return at == n ? text : text.left(at);
}

namespace {

// The first unit that makes the text unstorable, or -1.
qsizetype unstorableAt(const QString& text)
{
    const QChar* c = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (c[i].unicode() == 0) return i;
        if (c[i].isHighSurrogate()) {
            if (i + 1 < n && c[i + 1].isLowSurrogate()) {
                ++i;
                continue;
            }
            return i;
        }
        // The low half of a proper pair was skipped above, so one met here has no high half before
        // it.
        if (c[i].isLowSurrogate()) return i;
    }
    return -1;
}

}  // namespace

bool storableText(const QString& text)
{
    return unstorableAt(text) < 0;
}

QString unstorableTextMessage(const QString& text, const QString& where)
{
    const qsizetype at = unstorableAt(text);
    // Four hexadecimal digits, padded with zeros: U+0000, or U+D83D for a lone high surrogate.
    // toUpper is needed because arg writes the digits in lower case.
    const QString code = QStringLiteral("U+%1").arg(at < 0 ? 0 : text.at(at).unicode(), 4, 16, QLatin1Char('0')).toUpper();
    const QString what = at >= 0 && text.at(at).unicode() == 0 ? QStringLiteral("o caractere nulo (%1)").arg(code)
                                                                : QStringLiteral("um caractere inválido (%1)").arg(code);
    const QString message = QStringLiteral("contém %1, que não pode ser gravado no banco de dados. Remova-o e tente novamente.").arg(what);
    return where.isEmpty() ? QStringLiteral("O texto informado ") + message : where + QLatin1Char(' ') + message;
}

bool fitsColumn(const QString& text, const ColumnDef& column)
{
    // A size of zero or less means no limit, and columns of other types accept any text here.
    return column.type != ColumnType::Varchar || column.size <= 0 || textLength(text) <= column.size;
}

bool toColumnValue(const QVariant& value, const ColumnDef& column, QVariant* out)
{
    // Every column type accepts null, and the result carries no type; bindableValue adds one
    // later. Whenever false is returned, *out is left untouched.
    if (!value.isValid() || value.isNull()) {
        *out = QVariant();
        return true;
    }
    const int type = value.metaType().id();
    switch (column.type) {
    case ColumnType::Varchar:
        if (type != QMetaType::QString) return false;
        *out = value.toString();
        return true;
    case ColumnType::Integer: {
        // Refused explicitly, because toLongLong would accept a text such as "12".
        if (type == QMetaType::QString) return false;
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (!ok) return false;
        *out = n;
        return true;
    }
    case ColumnType::Date: {
        // The conversion is judged by its result: whatever does not end as a valid date is
        // refused.
        const QVariant v = normalizeValue(value, FieldType::Date);
        if (!v.toDate().isValid()) return false;
        *out = v;
        return true;
    }
    case ColumnType::Timestamp: {
        const QVariant v = normalizeValue(value, FieldType::DateTime);
        if (!v.toDateTime().isValid()) return false;
        *out = v;
        return true;
    }
    }
    return false;
}

QVariant bindableValue(const QVariant& v, const ColumnDef& column, DbEngine engine)
{
    // The null gets the type a real value would be bound with, so a null Date is a QDate for
    // Firebird and a QString for the other engines.
    if (!v.isValid() || v.isNull()) {
        switch (column.type) {
        case ColumnType::Varchar: return QVariant(QMetaType::fromType<QString>());
        case ColumnType::Integer: return QVariant(QMetaType::fromType<qlonglong>());
        case ColumnType::Date:
            return engine == DbEngine::Firebird ? QVariant(QMetaType::fromType<QDate>()) : QVariant(QMetaType::fromType<QString>());
        case ColumnType::Timestamp:
            return engine == DbEngine::Firebird ? QVariant(QMetaType::fromType<QDateTime>())
                                                : QVariant(QMetaType::fromType<QString>());
        }
    }
    // Expects a value that toColumnValue has accepted, as the date is not checked again here.
    // Texts and integers go through unchanged on every engine.
    if (engine != DbEngine::Firebird) {
        if (column.type == ColumnType::Date) return dateText(v.toDate());
        if (column.type == ColumnType::Timestamp) return dateTimeText(v.toDateTime());
    }
    return v;
}

QString databaseErrorText(const QSqlError& error)
{
    const QString db = error.databaseText().trimmed();
    // A database text of blanks alone counts as empty, and the driver's text is used instead.
    return db.isEmpty() ? error.driverText().trimmed() : db;
}
