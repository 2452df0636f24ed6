/*
 * Turns record sets and their pending changes into JSON and back. Writing has two routes that must
 * agree byte for byte: toJson builds Qt JSON trees, while toJsonText and toSentText append text
 * directly, in the member order of Qt's writer. Reading first reduces each plain JSON value to a
 * Scalar, taken from a tree or from a JsonReader, so that one set of checks serves both sources.
 * The field list is read before the rows or changes, because a value is interpreted by its field's
 * type. Input that breaks a rule leaves through refuse, which throws, so no partly read packet is
 * returned.
 */
#include "platform/data/packet.h"

#include "platform/data/packet_dates.h"
#include "platform/data/packet_values.h"
#include "platform/data/packet_writer.h"

#include "platform/lib/errors.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <cmath>

using namespace packet_values;

// The whole text is compared on reading, suffix included, so a packet marked "erp.packet/2" is
// refused.
const QString packet_values::kPacketFormat = QStringLiteral("erp.packet/1");
const QString packet_values::kDeltaFormat = QStringLiteral("erp.delta/1");

// Never returns. fieldTypeFromName and changeKindFrom end in a call to it with no value to give
// back, and code after a failed check relies on the exception.
void packet_values::refuse(const QString& why)
{
    throw EPacketError(QStringLiteral("Pacote de dados inválido: %1").arg(why));
}

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// Must describe the same layout that dateTimeText writes by hand, since that function falls back
// on this format and dateTimeFromText reads with it.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

QJsonObject fieldToJson(const FieldDef& f)
{
    // Beyond name and type, only what departs from the FieldDef defaults is written: a visible,
    // writable, non-key field with no size or label becomes just {"name":…,"type":…}.
    QJsonObject o{{"name", f.name}, {"type", fieldTypeName(f.type)}};
    if (f.size > 0) o["size"] = f.size;
    if (!f.displayLabel.isEmpty()) o["label"] = f.displayLabel;
    if (f.readOnly) o["readOnly"] = true;
    if (!f.visible) o["visible"] = false;
    if (f.key) o["key"] = true;
    return o;
}

FieldDef fieldFromJson(const QJsonValue& v)
{
    const QJsonObject o = v.toObject();
    // A key missing from the object gives an undefined Scalar, which is how fieldFrom tells an
    // absent member from a null one.
    return fieldFrom(v.isObject(), [&o](QLatin1StringView key) { return scalarOf(o.value(key)); });
}

QList<FieldDef> fieldsFromJson(const QJsonValue& v)
{
    // An absent list is undefined, not an array, and is refused; an empty array passes and gives
    // no fields.
    if (!v.isArray()) refuse(QStringLiteral("lista de campos ausente"));
    const QJsonArray list = v.toArray();
    QList<FieldDef> fields;
    fields.reserve(list.size());
    QSet<QString> seen;
    seen.reserve(list.size());
    for (const QJsonValue& fv : list) {
        FieldDef f = fieldFromJson(fv);
        // Runs before the append, with one set for the whole list, so "Id" followed by "ID" is
        // refused: later lookups ignore case and could only reach the first.
        checkNewField(seen, f);
        fields.append(f);
    }
    return fields;
}

// The JSON of a field list, and its compact text once asked for.
struct FieldsJson {
    // The key of the entry: a list matches only if all its field definitions are equal, in the
    // same order.
    QList<FieldDef> fields;
    QJsonArray json;
    // Empty means not yet written. Even the shortest list has brackets, so a finished text is
    // never empty.
    QByteArray text;
};

// A server sends the same few field lists on every call, so their JSON is kept, per thread,
// for the lists seen last: a list that shares its data with a kept one is recognised at
// once, an equal copy after a comparison.
FieldsJson& keptFieldsJson(const QList<FieldDef>& fields)
{
    constexpr int kKept = 8;
    // Being per thread, the entries need no lock. The returned reference holds only until its slot
    // is reused by a later call on the same thread, so callers copy what they need at once.
    thread_local FieldsJson kept[kKept];
    thread_local int next = 0;
    for (FieldsJson& k : kept)
        if (!k.json.isEmpty() && k.fields == fields) return k;
    QJsonArray a;
    for (const FieldDef& f : fields) a.append(fieldToJson(f));
    // Slots are replaced in turn, whatever their use: with eight lists kept, the ninth takes slot
    // 0, even if that list was the last one asked for.
    FieldsJson& k = kept[next];
    next = (next + 1) % kKept;
    // The text is cleared along with the new fields; left in place, fieldsToJsonText would return
    // the text of the list that held the slot before.
    k = FieldsJson{fields, a, {}};
    return k;
}

QJsonArray fieldsToJson(const QList<FieldDef>& fields)
{
    // An empty list must not enter the store: there an empty array marks a free slot, so the list
    // would never be found again and each call would push out a useful entry.
    return fields.isEmpty() ? QJsonArray() : keptFieldsJson(fields).json;
}

QByteArray fieldsToJsonText(const QList<FieldDef>& fields)
{
    if (fields.isEmpty()) return QByteArrayLiteral("[]");
    // Taken by reference so that the text written below stays in the slot for the next call.
    FieldsJson& k = keptFieldsJson(fields);
    if (k.text.isEmpty()) k.text = QJsonDocument(k.json).toJson(QJsonDocument::Compact);
    return k.text;
}


QJsonObject valuesToJson(const QVariantMap& values, const QList<FieldDef>& fields)
{
    QJsonObject o;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const FieldDef* f = findField(fields, it.key());
        // The key keeps the spelling of the map. A name without a field is written as a string;
        // valuesFromJson refuses such a name when reading.
        o[it.key()] = valueToJson(it.value(), f ? f->type : FieldType::String);
    }
    return o;
}

QVariantMap valuesFromJson(const QJsonValue& v, const QList<FieldDef>& fields, const char* what)
{
    if (!v.isObject()) refuse(QStringLiteral("valores \"%1\" ausentes numa alteração").arg(QLatin1String(what)));
    QVariantMap values;
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const FieldDef* f = findField(fields, it.key());
        if (!f) refuse(QStringLiteral("campo desconhecido %1 numa alteração").arg(it.key()));
        // Stored under the field's own spelling, not the sender's: with a field "ID", a value sent
        // as "id" is found afterwards under "ID", in a map whose lookups are case-sensitive.
        values.insert(f->name, valueFrom(scalarOf(it.value()), *f));
    }
    return values;
}

void checkFormat(const QJsonObject& o, const QString& expected)
{
    // Members that are missing arrive as undefined Scalars, which the shared check lets through.
    packet_values::checkFormat(scalarOf(o.value("format")), scalarOf(o.value("table")), expected);
}

// Covers both a variant with no type and one that has a type but holds no value.
bool isNullValue(const QVariant& value) { return !value.isValid() || value.isNull(); }

// The text of the packets' form, yyyy-MM-ddTHH:mm:ss.zzz, without the general formatter.
QString dateTimeText(const QDateTime& dt)
{
    // Date and time are read in the value's own time zone, and no zone or offset goes into the
    // text.
    const QDate d = dt.date();
    const QTime t = dt.time();
    // The buffer has room for exactly four year digits; other years go to the general formatter.
    if (d.year() < 1000 || d.year() > 9999) return dt.toString(kDateTimeFormat);
    // Ten characters of date, the T, eight of time, the point and three of milliseconds make 23.
    char16_t buf[23];
    // Fills digits from right to left, which also pads with zeros: put(5, 7, 2) writes '7' at 6,
    // then '0' at 5, giving "07". A value wider than its width would lose its leading digits.
    auto put = [&buf](int at, int value, int width) {
        for (int i = at + width - 1; i >= at; --i, value /= 10) buf[i] = char16_t(u'0' + value % 10);
    };
    put(0, d.year(), 4);
    buf[4] = u'-';
    put(5, d.month(), 2);
    buf[7] = u'-';
    put(8, d.day(), 2);
    buf[10] = u'T';
    put(11, t.hour(), 2);
    buf[13] = u':';
    put(14, t.minute(), 2);
    buf[16] = u':';
    put(17, t.second(), 2);
    buf[19] = u'.';
    put(20, t.msec(), 3);
    // The length is passed because the buffer has no terminating zero.
    return QString(reinterpret_cast<const QChar*>(buf), 23);
}

QDateTime dateTimeFromText(const QString& s)
{
    QDateTime dt;
    // The forms are tried in turn: the direct parser, then the text with milliseconds, then
    // without. If nothing fits, the result is invalid rather than an exception, and the callers
    // decide: valueFrom refuses, convertValue tries one more form.
    if (packet_dates::canonicalDateTime(s.constData(), s.size(), &dt)) return dt;
    dt = QDateTime::fromString(s, kDateTimeFormat);
    if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // A bare date is taken as midnight: "2024-03-05" has ten characters and becomes
    // 2024-03-05T00:00:00.
    if (!dt.isValid() && s.size() == 10) {
        const QDate d = QDate::fromString(s, kDateFormat);
        if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

}  // namespace

// Names of different lengths never match, and names are nearly always ASCII: two ASCII
// characters are compared here, anything else goes to the general case-folding comparison.
bool sameFieldName(QStringView a, QStringView b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y) continue;
        // Comparing the whole names again gives the right answer for the rest too, since all
        // characters before this one already matched.
        if (x >= 0x80 || y >= 0x80) return a.compare(b, Qt::CaseInsensitive) == 0;
        // Two ASCII characters differing only in case are letters that differ in bit 0x20.
        const char16_t lx = x | 0x20;
        // The range check rejects pairs that meet once the bit is set but are not letters: '@'
        // (0x40) and '`' (0x60) both give 0x60, below 'a'. 'I' and 'i' both give 0x69 and pass.
        if (lx != (y | 0x20) || lx < u'a' || lx > u'z') return false;
    }
    return true;
}

QByteArray keepingByteOrderMarks(const QByteArray& json)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    // The search starts at 1, so a mark at the very start of the text, which belongs to the
    // document and not to a string, stays as it is.
    qsizetype at = json.indexOf(bom, 1);
    if (at < 0) return json;
    QByteArray out = json;
    // Three raw bytes become a six-character escape, so the search resumes six bytes on, just past
    // what was inserted.
    for (; at >= 0; at = out.indexOf(bom, at + 6)) out.replace(at, 3, "\\ufeff");
    return out;
}

QByteArray jsonText(const QJsonValue& value)
{
    // The writer writes documents only: the value's text is that of a one-element array, less the brackets.
    const QJsonValue v = value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
    const QByteArray array = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // Drops the first and last byte: "[null]" has six bytes, and the four from position 1 are
    // "null".
    return array.mid(1, array.size() - 2);
}

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String: return QStringLiteral("string");
    case FieldType::Integer: return QStringLiteral("integer");
    case FieldType::Float: return QStringLiteral("float");
    case FieldType::Date: return QStringLiteral("date");
    case FieldType::DateTime: return QStringLiteral("datetime");
    }
    // Reached only by a number that is none of the enum's values.
    return QStringLiteral("string");
}

FieldType fieldTypeFromName(const QString& name)
{
    // Names are matched exactly, case included: "String" is refused, although field names ignore
    // case.
    if (name == QLatin1String("string")) return FieldType::String;
    if (name == QLatin1String("integer")) return FieldType::Integer;
    if (name == QLatin1String("float")) return FieldType::Float;
    if (name == QLatin1String("date")) return FieldType::Date;
    if (name == QLatin1String("datetime")) return FieldType::DateTime;
    refuse(QStringLiteral("tipo de campo desconhecido \"%1\"").arg(name));
}

// Text from U+D800 up (surrogates, private use, non-characters) is left to the JSON writer itself.
void appendJsonString(QByteArray& out, const QString& s)
{
    // Decided before anything is appended: one such character hands the whole string over, so out
    // never receives half of it. It also means that below each unit is a complete code point.
    for (const QChar c : s)
        if (c.unicode() >= 0xD800) {
            out += jsonText(QJsonValue(s));
            return;
        }
    static const char hex[] = "0123456789abcdef";
    // Room for the worst case (every unit escaped as \u00XX), cut to what was written.
    const qsizetype start = out.size();
    out.resize(start + 2 + 6 * s.size());
    // The pointer is taken after the resize, which may move the buffer. What out already held
    // stays in front of start.
    char* p = out.data() + start;
    *p++ = '"';
    for (const QChar qc : s) {
        const char16_t c = qc.unicode();
        if (c >= 0x80) {
            // UTF-8 by hand, with the last byte shared by both forms. U+00E9 gives C3 A9; U+20AC
            // gives E2, 82 and then AC. At three bytes at most, this fits the six reserved per
            // unit.
            if (c < 0x800) {
                *p++ = char(0xC0 | (c >> 6));
            } else {
                *p++ = char(0xE0 | (c >> 12));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
            }
            *p++ = char(0x80 | (c & 0x3F));
            continue;
        }
        if (c >= 0x20 && c != u'"' && c != u'\\') {
            *p++ = char(c);
            continue;
        }
        *p++ = '\\';
        switch (c) {
        case u'"': *p++ = '"'; break;
        case u'\\': *p++ = '\\'; break;
        case u'\b': *p++ = 'b'; break;
        case u'\f': *p++ = 'f'; break;
        case u'\n': *p++ = 'n'; break;
        case u'\r': *p++ = 'r'; break;
        case u'\t': *p++ = 't'; break;
        default:
            *p++ = 'u';
            *p++ = '0';
            *p++ = '0';
            *p++ = hex[c >> 4];
            *p++ = hex[c & 0xF];
        }
    }
    *p++ = '"';
    // Cuts off the unused part of the worst-case room; without it, out would end in unwritten
    // bytes.
    out.truncate(p - out.constData());
}

void appendJsonValue(QByteArray& out, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: out += "null"; return;
    case QJsonValue::Bool: out += value.toBool() ? "true" : "false"; return;
    case QJsonValue::String: appendJsonString(out, value.toString()); return;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonValue& v : value.toArray()) {
            if (!first) out += ',';
            first = false;
            appendJsonValue(out, v);
        }
        out += ']';
        return;
    }
    case QJsonValue::Object: {
        out += '{';
        // Kept in a local so that the iterators compared below belong to the same object.
        const QJsonObject o = value.toObject();
        // QJsonObject holds its members sorted by key, so a plain walk gives the order in which
        // the Qt writer puts them.
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            if (it != o.constBegin()) out += ',';
            appendJsonString(out, it.key());
            out += ':';
            appendJsonValue(out, it.value());
        }
        out += '}';
        return;
    }
    case QJsonValue::Double: break;
    }
    // Numbers, rare in what is sent, in the writer's own digits.
    out += jsonText(value);
}

QByteArray argumentListText(const QByteArray& firstText, const QJsonArray& rest)
{
    // The first text goes in unchecked and must be exactly one JSON value. With {"a":1} and the
    // rest 2 and "x", the result is [{"a":1},2,"x"]; with no rest, the brackets close around it
    // alone.
    QByteArray out = '[' + firstText;
    for (const QJsonValue& v : rest) {
        out += ',';
        appendJsonValue(out, v);
    }
    out += ']';
    return out;
}

namespace {

// Strings, dates and date-times travel as text: the text of a (non-null) value of those
// types, or false when it travels as null (a date that is not one).
bool textOfValue(const QVariant& value, FieldType type, QString* text)
{
    switch (type) {
    case FieldType::Date: {
        // Normalized first, so a date column that holds a date-time or a text is still written as
        // a plain date.
        const QDate d = normalizeValue(value, FieldType::Date).toDate();
        if (!d.isValid()) return false;
        *text = d.toString(kDateFormat);
        return true;
    }
    case FieldType::DateTime: {
        const QDateTime dt = normalizeValue(value, FieldType::DateTime).toDateTime();
        if (!dt.isValid()) return false;
        *text = dateTimeText(dt);
        return true;
    }
    // Meant for strings alone: both callers deal with integers and floats before they call this.
    default: *text = value.toString(); return true;
    }
}

}  // namespace

void appendValueText(QByteArray& out, const QVariant& value, FieldType type)
{
    // The text twin of valueToJson: each branch must give the text that the writer would make of
    // that function's result, so a change to one belongs in the other.
    QString text;
    if (!value.isValid() || value.isNull())
        out += "null";
    else if (type == FieldType::Integer)
        // The writer's text of a whole number is its decimal digits.
        out += QByteArray::number(value.toLongLong());
    else if (type == FieldType::Float)
        out += jsonText(valueToJson(value, type));
    else if (textOfValue(value, type, &text))
        appendJsonString(out, text);
    else
        out += "null";
}

QJsonValue valueToJson(const QVariant& value, FieldType type)
{
    // Null is settled before the types are looked at, since converting a null to a number would
    // give 0.
    if (!value.isValid() || value.isNull()) return QJsonValue(QJsonValue::Null);
    switch (type) {
    // Passed as a 64-bit integer, not as a double, which would round large numbers.
    case FieldType::Integer: return QJsonValue(value.toLongLong());
    case FieldType::Float: return value.toDouble();
    default: break;
    }
    QString text;
    return textOfValue(value, type, &text) ? QJsonValue(text) : QJsonValue(QJsonValue::Null);
}

QVariant valueFromJson(const QJsonValue& json, const FieldDef& field) { return valueFrom(scalarOf(json), field); }

namespace {

QVariant convertValue(const QVariant& value, FieldType type)
{
    // Conversion depends on the type actually held. A failure is an untyped null, never an
    // exception, and normalizeValue turns that into its ok flag.
    const int id = value.metaType().id();
    switch (type) {
    case FieldType::String: return value.toString();
    case FieldType::Integer: {
        bool ok = false;
        qlonglong n = 0;
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = value.toDouble();
            // Only finite whole numbers convert: 3.0 gives 3, 3.5 gives null. The bound lies just
            // under the 64-bit maximum, about 9.223e18.
            ok = std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18;
            n = static_cast<qlonglong>(d);
        } else if (id == QMetaType::QString) {
            // Surrounding spaces are allowed, so " 42 " gives 42, but the text must be a whole
            // number: "4.0" gives null.
            n = value.toString().trimmed().toLongLong(&ok);
        } else {
            n = value.toLongLong(&ok);
        }
        return ok ? QVariant(n) : QVariant();
    }
    case FieldType::Float: {
        bool ok = false;
        const double d = id == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        // Texts such as "inf" parse as a double, yet JSON has no form for them, so they become
        // null.
        return ok && std::isfinite(d) ? QVariant(d) : QVariant();
    }
    case FieldType::Date: {
        // Stays invalid for any type other than date, date-time or text, which then gives null.
        // Text is cut to ten characters, so "2024-03-05T10:20:30" gives its date part.
        QDate d;
        if (id == QMetaType::QDateTime) d = value.toDateTime().date();
        else if (id == QMetaType::QString) d = QDate::fromString(value.toString().left(10), kDateFormat);
        else if (id == QMetaType::QDate) d = value.toDate();
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldType::DateTime: {
        QDateTime dt;
        if (id == QMetaType::QDate) {
            if (value.toDate().isValid()) dt = QDateTime(value.toDate(), QTime(0, 0));
        } else if (id == QMetaType::QString) {
            dt = dateTimeFromText(value.toString());
            // The general ISO reading is a last resort for values from memory; valueFrom, which
            // reads packets, stops at dateTimeFromText.
            if (!dt.isValid()) dt = QDateTime::fromString(value.toString(), Qt::ISODate);
        } else if (id == QMetaType::QDateTime) {
            dt = value.toDateTime();
        }
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    }
    return QVariant();
}

}  // namespace

bool isNormalValue(const QVariant& value, FieldType type)
{
    // Only the untyped null counts as normal. A null that carries a type does not, so
    // normalizeValue replaces it with an untyped one.
    if (!value.isValid()) return true;
    if (value.isNull()) return false;
    const int id = value.metaType().id();
    // Cast below only after the type id has matched; the order within each && is what makes the
    // cast valid.
    const void* v = value.constData();
    switch (type) {
    case FieldType::String: return id == QMetaType::QString;
    case FieldType::Integer: return id == QMetaType::LongLong;
    case FieldType::Float: return id == QMetaType::Double && std::isfinite(*static_cast<const double*>(v));
    case FieldType::Date: return id == QMetaType::QDate && static_cast<const QDate*>(v)->isValid();
    case FieldType::DateTime: return id == QMetaType::QDateTime && static_cast<const QDateTime*>(v)->isValid();
    }
    return false;
}

QVariant normalizeValue(const QVariant& value, FieldType type, bool* ok)
{
    // Null input is no failure. For an integer field, null gives null with ok true, while "abc"
    // gives null with ok false.
    if (ok) *ok = true;
    if (isNormalValue(value, type)) return value;
    if (isNullValue(value)) return QVariant();
    QVariant v = convertValue(value, type);
    if (ok && !v.isValid()) *ok = false;
    return v;
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool an = isNullValue(a), bn = isNullValue(b);
    // Two nulls are equal whatever types they carry, and a null never equals a value, not even 0
    // or "".
    if (an || bn) return an && bn;
    if (a.metaType() == b.metaType()) {
        switch (a.metaType().id()) {
        // Compared where they are held, without copies: a row holds mostly strings.
        case QMetaType::QString: return *static_cast<const QString*>(a.constData()) == *static_cast<const QString*>(b.constData());
        case QMetaType::LongLong: return a.toLongLong() == b.toLongLong();
        case QMetaType::Double: return a.toDouble() == b.toDouble();
        case QMetaType::QDate: return a.toDate() == b.toDate();
        // Equal when both name the same instant, even if held in different time zones.
        case QMetaType::QDateTime: return a.toDateTime() == b.toDateTime();
        default: break;
        }
    }
    // Mixed types are left to QVariant's own comparison, so callers wanting strict results should
    // normalize both sides first.
    return a == b;
}

int DataPacket::indexOf(const QString& fieldName) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (sameFieldName(fields[i].name, fieldName)) return i;
    return -1;
}

namespace {

QJsonArray rowsToJson(const DataPacket& p)
{
    QJsonArray jrows;
    for (const QVariantList& row : p.rows) {
        QJsonArray jr;
        // The field list sets the length: a short row is filled up with nulls and surplus values
        // are dropped, so each row written passes the exact count check in fromJson.
        for (int i = 0; i < p.fields.size(); ++i)
            jr.append(valueToJson(i < row.size() ? row[i] : QVariant(), p.fields[i].type));
        jrows.append(jr);
    }
    return jrows;
}

}  // namespace

QJsonObject DataPacket::toJson() const
{
    return QJsonObject{{"format", kPacketFormat}, {"table", table}, {"fields", fieldsToJson(fields)}, {"rows", rowsToJson(*this)}};
}

// The members in the order the JSON writer puts them (by name): fields, format, rows, table.
void appendPacketHead(QByteArray& out, const QList<FieldDef>& fields, qsizetype rowsRoom)
{
    // Leaves the object and its rows array open: the caller appends the rows, separated by commas,
    // then calls appendPacketTail to close both.
    const QByteArray fieldsText = fieldsToJsonText(fields);
    // The room is an estimate that saves reallocations; the array still grows if the rows need
    // more.
    out.reserve(out.size() + fieldsText.size() + 96 + rowsRoom);
    out += QByteArrayLiteral("{\"fields\":");
    out += fieldsText;
    static const QByteArray format = jsonText(kPacketFormat);
    out += QByteArrayLiteral(",\"format\":");
    out += format;
    out += QByteArrayLiteral(",\"rows\":[");
}

void appendPacketTail(QByteArray& out, const QString& table)
{
    out += QByteArrayLiteral("],\"table\":");
    appendJsonString(out, table);
    out += '}';
}

QByteArray DataPacket::toJsonText() const
{
    QByteArray out;
    // Reckons 24 bytes per value and one value's worth per row on top: 100 rows of 10 fields ask
    // for 100 * 11 * 24 = 26400 bytes.
    appendPacketHead(out, fields, rows.size() * (fields.size() + 1) * 24);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QVariantList& row = rows[r];
        out += r > 0 ? ",[" : "[";
        for (int i = 0; i < fields.size(); ++i) {
            if (i > 0) out += ',';
            // Pads a short row as rowsToJson does, which the two routes need in order to give the
            // same text.
            appendValueText(out, i < row.size() ? row[i] : QVariant(), fields[i].type);
        }
        out += ']';
    }
    appendPacketTail(out, table);
    return out;
}

DataPacket DataPacket::fromJson(const QJsonValue& json)
{
    if (!json.isObject()) refuse(QStringLiteral("o pacote não é um objeto"));
    const QJsonObject o = json.toObject();
    checkFormat(o, kPacketFormat);
    DataPacket p;
    p.table = o.value("table").toString();
    p.fields = fieldsFromJson(o.value("fields"));
    const QJsonValue rows = o.value("rows");
    // Absent rows mean an empty packet, since an undefined value converts to an empty array. An
    // explicit null is refused.
    if (!rows.isUndefined() && !rows.isArray()) refuse(QStringLiteral("linhas não formam uma lista"));
    for (const QJsonValue& rv : rows.toArray()) {
        // Reading does not pad as writing does: values are matched to fields by position alone, so
        // a missing one could shift the rest. The check also keeps p.fields[i] below in range.
        if (!rv.isArray() || rv.toArray().size() != p.fields.size())
            refuse(QStringLiteral("linha com número de valores diferente do de campos"));
        const QJsonArray ra = rv.toArray();
        QVariantList row;
        row.reserve(ra.size());
        for (int i = 0; i < ra.size(); ++i) row.append(valueFromJson(ra[i], p.fields[i]));
        p.rows.append(row);
    }
    return p;
}

QString changeKindName(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Insert: return QStringLiteral("insert");
    case ChangeKind::Update: return QStringLiteral("update");
    case ChangeKind::Delete: return QStringLiteral("delete");
    }
    return QString();
}

const FieldDef* Delta::field(const QString& name) const { return packet_values::findField(fields, name); }

QJsonObject Delta::toJson() const
{
    QJsonArray changes;
    for (const DeltaRow& r : rows) {
        QJsonObject c{{"kind", changeKindName(r.kind)}};
        // An insert has no old values and a delete no new ones; an update carries both. fromJson
        // requires the same members for each kind.
        if (r.kind != ChangeKind::Insert) c["old"] = valuesToJson(r.original, fields);
        if (r.kind != ChangeKind::Delete) c["new"] = valuesToJson(r.current, fields);
        changes.append(c);
    }
    return QJsonObject{{"format", kDeltaFormat}, {"table", table}, {"fields", fieldsToJson(fields)}, {"changes", changes}};
}

namespace {

// The fields that the changes name, in the list's order.
QList<FieldDef> sentFields(const Delta& delta)
{
    // The names the changes carry, looked up by exact name: an update carries a few of many.
    QList<QStringView> names;
    // Both maps are walked whatever the kind. The views point into the keys of the delta's own
    // maps, so they hold while it is unchanged; repeats from many rows do no harm.
    for (const DeltaRow& r : delta.rows)
        for (const QVariantMap* values : {&r.original, &r.current})
            for (auto it = values->keyBegin(); it != values->keyEnd(); ++it) names.append(*it);
    QList<FieldDef> sent;
    sent.reserve(std::min(names.size(), delta.fields.size()));
    // Walking the field list, not the names, keeps its order and adds a field once however many
    // rows name it.
    for (const FieldDef& f : delta.fields)
        if (std::find(names.cbegin(), names.cend(), QStringView(f.name)) != names.cend()) sent.append(f);
    return sent;
}

// A name the writer may order otherwise than QString does (from U+D800 up, where UTF-16 and
// code-point order part).
bool orderedOtherwise(const QVariantMap& values)
{
    // For example, U+1F600 starts with the unit D83D and sorts before U+FF21 in UTF-16, but after
    // it by code point.
    for (auto it = values.keyBegin(); it != values.keyEnd(); ++it)
        for (const QChar c : *it)
            if (c.unicode() >= 0xD800) return true;
    return false;
}

// valuesToJson's text: the map's order is the writer's order for the names it checks above.
void appendValuesText(QByteArray& out, const QVariantMap& values, const QList<FieldDef>& fields)
{
    out += '{';
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it != values.begin()) out += ',';
        appendJsonString(out, it.key());
        out += ':';
        const FieldDef* f = findField(fields, it.key());
        // The fallback to String must stay the same as in valuesToJson, or the two routes would
        // differ.
        appendValueText(out, it.value(), f ? f->type : FieldType::String);
    }
    out += '}';
}

}  // namespace

QJsonObject Delta::toSentJson() const
{
    // Only the field list is reduced; the rows go along whole, each value still finding its field
    // because each listed name in use was kept.
    return Delta{.table = table, .fields = sentFields(*this), .rows = rows}.toJson();
}

QByteArray Delta::toSentText() const
{
    // All names are checked before any text is written: a single doubtful one sends the whole
    // delta through the tree, where the order comes from the Qt writer's own object.
    for (const DeltaRow& r : rows)
        if (orderedOtherwise(r.original) || orderedOtherwise(r.current)) {
            QByteArray out;
            appendJsonValue(out, toSentJson());
            return out;
        }
    // For table T, an insert of ID 7 gives
    // {"changes":[{"kind":"insert","new":{"ID":7}}],"fields":[{"name":"ID","type":"integer"}],"format":"erp.delta/1","table":"T"}.
    // With no changes, both lists are empty.
    const QList<FieldDef> sent = sentFields(*this);
    // The members in the order the JSON writer puts them (by name).
    QByteArray out;
    out.reserve(256 + rows.size() * 128);
    out += QByteArrayLiteral("{\"changes\":[");
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const DeltaRow& r = rows[i];
        if (i > 0) out += ',';
        out += QByteArrayLiteral("{\"kind\":");
        appendJsonString(out, changeKindName(r.kind));
        // New comes before old because members go by name. fromJson looks members up by name, so
        // the order matters only for matching the tree route's bytes.
        if (r.kind != ChangeKind::Delete) {
            out += QByteArrayLiteral(",\"new\":");
            appendValuesText(out, r.current, sent);
        }
        if (r.kind != ChangeKind::Insert) {
            out += QByteArrayLiteral(",\"old\":");
            appendValuesText(out, r.original, sent);
        }
        out += '}';
    }
    out += QByteArrayLiteral("],\"fields\":");
    out += fieldsToJsonText(sent);
    static const QByteArray format = jsonText(kDeltaFormat);
    out += QByteArrayLiteral(",\"format\":");
    out += format;
    out += QByteArrayLiteral(",\"table\":");
    appendJsonString(out, table);
    out += '}';
    return out;
}

Delta Delta::fromJson(const QJsonValue& json)
{
    if (!json.isObject()) refuse(QStringLiteral("a alteração não é um objeto"));
    const QJsonObject o = json.toObject();
    checkFormat(o, kDeltaFormat);
    Delta d;
    d.table = o.value("table").toString();
    d.fields = fieldsFromJson(o.value("fields"));
    const QJsonValue changes = o.value("changes");
    // Unlike a packet's rows, the list of changes is required, though it may be empty.
    if (!changes.isArray()) refuse(QStringLiteral("lista de alterações ausente"));
    for (const QJsonValue& cv : changes.toArray()) {
        if (!cv.isObject()) refuse(QStringLiteral("alteração não é um objeto"));
        const QJsonObject c = cv.toObject();
        DeltaRow r;
        // Read first because it decides which value maps must be present. A map that the kind does
        // not use, such as "old" in an insert, is not looked at.
        r.kind = changeKindFrom(scalarOf(c.value("kind")));
        if (r.kind != ChangeKind::Insert) r.original = valuesFromJson(c.value("old"), d.fields, "old");
        if (r.kind != ChangeKind::Delete) r.current = valuesFromJson(c.value("new"), d.fields, "new");
        d.rows.append(r);
    }
    return d;
}

// ---- the rules both readers share ---------------------------------------------------------

Scalar packet_values::scalarOf(const QJsonValue& value)
{
    Scalar s;
    switch (value.type()) {
    case QJsonValue::Null: s.kind = Scalar::Kind::Null; break;
    case QJsonValue::Bool:
        s.kind = Scalar::Kind::Bool;
        s.boolean = value.toBool();
        break;
    case QJsonValue::Double: {
        s.kind = Scalar::Kind::Number;
        // QJsonValue has a single type for all numbers, so the CBOR form is asked whether this one
        // is whole. The real value is filled in either case; valueFrom uses it when isInteger is
        // false.
        const QCborValue n = QCborValue::fromJsonValue(value);
        s.number.isInteger = n.isInteger();
        s.number.integer = n.isInteger() ? n.toInteger() : 0;
        s.number.real = value.toDouble();
        break;
    }
    case QJsonValue::String:
        s.kind = Scalar::Kind::String;
        s.text = value.toString();
        break;
    // Only the kind is kept, not the contents: that is enough for the checks to refuse a list or
    // object where a plain value belongs.
    case QJsonValue::Array: s.kind = Scalar::Kind::Array; break;
    case QJsonValue::Object: s.kind = Scalar::Kind::Object; break;
    case QJsonValue::Undefined: break;
    }
    return s;
}

QJsonValue Scalar::toJsonValue() const
{
    switch (kind) {
    case Kind::Undefined: return QJsonValue(QJsonValue::Undefined);
    case Kind::Null: return QJsonValue(QJsonValue::Null);
    case Kind::Bool: return boolean;
    case Kind::Number: return number.isInteger ? QJsonValue(number.integer) : QJsonValue(number.real);
    case Kind::String: return text;
    // Comes back empty, as does an object, because a Scalar does not hold their contents.
    case Kind::Array: return QJsonArray();
    case Kind::Object: return QJsonObject();
    }
    return QJsonValue();
}

Scalar packet_values::scalarOf(JsonReader& reader)
{
    Scalar s;
    // Each branch must take exactly one value off the reader, lists and objects by skipping them,
    // or the next read would start in the wrong place.
    switch (reader.peek()) {
    case JsonReader::Type::Null:
        reader.readNull();
        s.kind = Scalar::Kind::Null;
        break;
    case JsonReader::Type::True:
    case JsonReader::Type::False:
        s.kind = Scalar::Kind::Bool;
        s.boolean = reader.readBool();
        break;
    case JsonReader::Type::Number:
        s.kind = Scalar::Kind::Number;
        s.number = reader.readNumber();
        break;
    case JsonReader::Type::String:
        s.kind = Scalar::Kind::String;
        s.text = reader.readString();
        break;
    case JsonReader::Type::Array:
        reader.skipValue();
        s.kind = Scalar::Kind::Array;
        break;
    case JsonReader::Type::Object:
        reader.skipValue();
        s.kind = Scalar::Kind::Object;
        break;
    }
    return s;
}

void packet_values::checkFormat(const Scalar& format, const Scalar& table, const QString& expected)
{
    // A missing format is accepted; one that is present must match exactly.
    if (format.kind != Scalar::Kind::Undefined && format.toString() != expected)
        refuse(QStringLiteral("formato %1 não suportado").arg(format.toString()));
    // The table may be missing too, but a null or a number in its place is refused.
    if (table.kind != Scalar::Kind::Undefined && !table.isString()) refuse(QStringLiteral("nome de tabela inválido"));
}

FieldDef packet_values::fieldFrom(bool isObject, const std::function<Scalar(QLatin1StringView)>& member)
{
    if (!isObject) refuse(QStringLiteral("campo não é um objeto"));
    FieldDef f;
    // The name is read first because the later messages quote it. One made only of spaces is
    // refused, but spaces around an accepted name are kept.
    const Scalar name = member(QLatin1StringView("name"));
    if (!name.isString() || name.text.trimmed().isEmpty()) refuse(QStringLiteral("campo sem nome"));
    f.name = name.text;
    const Scalar type = member(QLatin1StringView("type"));
    if (!type.isString()) refuse(QStringLiteral("campo %1 sem tipo").arg(f.name));
    f.type = fieldTypeFromName(type.text);
    const Scalar size = member(QLatin1StringView("size"));
    // A missing size leaves 0, which means unlimited. A given one must be whole and from 0 to 1e9,
    // within the range of int, so the cast below is exact: 12.0 passes, 12.5 does not.
    if (size.kind != Scalar::Kind::Undefined) {
        const double d = size.number.toDouble();
        if (size.kind != Scalar::Kind::Number || d < 0 || d > 1e9 || d != std::floor(d))
            refuse(QStringLiteral("tamanho inválido no campo %1").arg(f.name));
        f.size = int(d);
    }
    f.displayLabel = member(QLatin1StringView("label")).toString();
    f.readOnly = member(QLatin1StringView("readOnly")).toBool(false);
    // The fallbacks must match the values fieldToJson leaves out: true here, false for readOnly
    // and key. Changed on one side alone, a field would alter on its way.
    f.visible = member(QLatin1StringView("visible")).toBool(true);
    f.key = member(QLatin1StringView("key")).toBool(false);
    return f;
}

void packet_values::checkNewField(QSet<QString>& seen, const FieldDef& field)
{
    // The set holds upper-case forms, while the message quotes the name as sent. The caller must
    // keep one set per list and start each list with an empty one.
    const QString upper = field.name.toUpper();
    if (seen.contains(upper)) refuse(QStringLiteral("campo %1 repetido").arg(field.name));
    seen.insert(upper);
}

const FieldDef* packet_values::findField(const QList<FieldDef>& fields, QStringView name)
{
    // The first match wins. The pointer leads into the caller's list, so it must not outlive the
    // list or a change to it; null means no such field.
    for (const FieldDef& f : fields)
        if (sameFieldName(f.name, name)) return &f;
    return nullptr;
}

ChangeKind packet_values::changeKindFrom(const Scalar& kind)
{
    const QString k = kind.toString();
    if (k == QLatin1String("insert")) return ChangeKind::Insert;
    if (k == QLatin1String("update")) return ChangeKind::Update;
    if (k == QLatin1String("delete")) return ChangeKind::Delete;
    refuse(QStringLiteral("tipo de alteração desconhecido \"%1\"").arg(k));
}

QVariant packet_values::valueFrom(const Scalar& json, const FieldDef& field)
{
    // Null is allowed for each field type. An undefined value is not null: it falls through to the
    // type checks and is refused there.
    if (json.kind == Scalar::Kind::Null) return QVariant();
    auto wrongType = [&]() {
        refuse(QStringLiteral("valor de tipo errado no campo %1").arg(field.name));
    };
    const bool number = json.kind == Scalar::Kind::Number;
    switch (field.type) {
    case FieldType::String:
        // Nothing is converted on reading: the number 5 in a string field is refused, though
        // normalizeValue would turn it into "5".
        if (!json.isString()) wrongType();
        return json.text;
    case FieldType::Integer: {
        // Whole numbers within 2^53 only, read exactly: a larger one is refused, never rounded.
        constexpr qint64 kLimit = qint64(1) << 53;
        if (!number) wrongType();
        qint64 n = json.number.integer;
        if (!json.number.isInteger) {
            // For numbers not marked as whole: a real of 5.0 becomes 5, while 5.5 is refused. The
            // range is tested before the cast, which is undefined for a double beyond 64 bits.
            const double d = json.number.real;
            if (d != std::floor(d) || std::fabs(d) > double(kLimit)) wrongType();
            n = qint64(d);
        }
        // The limit itself passes: 9007199254740992 is accepted, 9007199254740993 is refused, and
        // likewise below zero.
        if (n > kLimit || n < -kLimit) wrongType();
        return QVariant(qlonglong(n));
    }
    case FieldType::Float:
        if (!number) wrongType();
        return json.number.toDouble();
    case FieldType::Date: {
        // The whole text must be a date; a date-time text is refused here, where convertValue
        // would cut it to its first ten characters.
        const QDate d = json.isString() ? QDate::fromString(json.text, kDateFormat) : QDate();
        if (!d.isValid()) refuse(QStringLiteral("data inválida no campo %1").arg(field.name));
        return d;
    }
    case FieldType::DateTime: {
        // A bare date is accepted and means midnight, through dateTimeFromText.
        const QDateTime dt = json.isString() ? dateTimeFromText(json.text) : QDateTime();
        if (!dt.isValid()) refuse(QStringLiteral("data e hora inválidas no campo %1").arg(field.name));
        return dt;
    }
    }
    return QVariant();
}
