// Packets and deltas read straight from their JSON text with the pull reader, by the same
// rules as from Qt's JSON tree (packet_values.h): the same packets, the same refusals.
#include "platform/data/packet.h"
#include "platform/data/packet_values.h"
#include "platform/lib/errors.h"

#include <QSet>
#include <algorithm>

using namespace packet_values;

namespace {

struct Member {
    QString key;
    QByteArrayView text;
};

// An object of the text as Qt's JSON object holds it: its members by name, the last one of a
// repeated name; not an object, it has none.
class ObjectText {
public:
    explicit ObjectText(QByteArrayView text)
    {
        if (text.isEmpty()) return;
        JsonReader r(text);
        if (r.peek() != JsonReader::Type::Object) return;
        isObject_ = true;
        QString key;
        r.beginObject();
        members_.reserve(8);
        while (r.nextMember(key)) members_.append(Member{.key = key, .text = r.skipCheckedValue()});
        // Qt's writer puts the members in order by name: nothing to sort then.
        const auto byKey = [](const Member& a, const Member& b) { return a.key < b.key; };
        if (std::adjacent_find(members_.cbegin(), members_.cend(), [&byKey](const Member& a, const Member& b) {
                return !byKey(a, b);
            }) == members_.cend())
            return;
        std::stable_sort(members_.begin(), members_.end(), byKey);
        qsizetype kept = 0;
        for (qsizetype i = 0; i < members_.size(); ++i) {
            if (kept > 0 && members_[kept - 1].key == members_[i].key) members_[kept - 1] = members_[i];
            else members_[kept++] = members_[i];
        }
        members_.resize(kept);
    }

    bool isObject() const { return isObject_; }
    const QList<Member>& members() const { return members_; }
    // The member's text; empty when there is no such member.
    QByteArrayView text(QLatin1StringView key) const
    {
        const auto it = std::lower_bound(members_.begin(), members_.end(), key,
                                         [](const Member& m, QLatin1StringView k) { return QStringView(m.key) < k; });
        return it != members_.end() && it->key == key ? it->text : QByteArrayView();
    }
    Scalar value(QLatin1StringView key) const { return scalarOfText(text(key)); }

    static Scalar scalarOfText(QByteArrayView text)
    {
        if (text.isEmpty()) return Scalar();
        JsonReader r(text);
        return scalarOf(r);
    }

private:
    bool isObject_ = false;
    QList<Member> members_;
};

QList<FieldDef> readFields(QByteArrayView text);

// A peer sends the same few field lists on every call: the lists read last are kept, per
// thread, by their exact text, and an equal text is not read again.
struct KeptFields {
    QByteArray text;
    QList<FieldDef> fields;
    // The text was checked as JSON by the reader that took it (not only vouched for by a caller),
    // so that its bytes may stand for it in any text read later (knownFieldsAt).
    bool checked = false;
    int nesting = 0;
};
constexpr int kKeptFields = 8;
thread_local KeptFields keptFields[kKeptFields];
thread_local int nextKept = 0;

// checked: the text was just checked as JSON.
QList<FieldDef> fieldsFromText(QByteArrayView text, bool checked = false)
{
    KeptFields* found = nullptr;
    for (KeptFields& k : keptFields)
        if (!k.text.isNull() && k.text.size() == text.size() && QByteArrayView(k.text) == text) {
            found = &k;
            break;
        }
    if (!found) {
        QList<FieldDef> fields = readFields(text);
        found = &keptFields[nextKept];
        *found = KeptFields{.text = text.toByteArray(), .fields = fields};
        nextKept = (nextKept + 1) % kKeptFields;
    }
    if (checked && !found->checked) {
        found->checked = true;
        found->nesting = JsonReader::nestingOf(found->text);
    }
    return found->fields;
}

// A list kept, checked, whose text comes next at the reader: taken past it, and true.
bool knownFieldsAt(JsonReader& r, QList<FieldDef>& fields)
{
    for (const KeptFields& k : keptFields)
        if (k.checked && r.skipKnownValue(k.text, k.nesting)) {
            fields = k.fields;
            return true;
        }
    return false;
}

QList<FieldDef> readFields(QByteArrayView text)
{
    QList<QByteArrayView> list;
    if (!jsonElements(text, list)) refuse(QStringLiteral("lista de campos ausente"));
    QList<FieldDef> fields;
    fields.reserve(list.size());
    QSet<QString> seen;
    seen.reserve(list.size());
    for (QByteArrayView ft : list) {
        const ObjectText o(ft);
        FieldDef f = fieldFrom(o.isObject(), [&o](QLatin1StringView key) { return o.value(key); });
        checkNewField(seen, f);
        fields.append(f);
    }
    return fields;
}

// A row's values read before any is converted, so that a row of the wrong length is refused
// as such whatever its values.
QVariantList readRowRefusing(JsonReader& r, const QList<FieldDef>& fields)
{
    QList<Scalar> values;
    values.reserve(fields.size());
    const bool isArray = r.peek() == JsonReader::Type::Array;
    if (isArray) {
        r.beginArray();
        while (r.nextElement()) values.append(scalarOf(r));
    } else {
        r.skipCheckedValue();
    }
    if (!isArray || values.size() != fields.size()) refuse(QStringLiteral("linha com número de valores diferente do de campos"));
    QVariantList row;
    row.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i) row.append(valueFrom(values[i], fields[i]));
    return row;
}

// A value as valueFrom reads it; a text or a null without a Scalar in between.
QVariant valueAt(JsonReader& r, const FieldDef& field)
{
    const JsonReader::Type type = r.peek();
    if (type == JsonReader::Type::String && field.type == FieldType::String) return r.readString();
    if (type == JsonReader::Type::Null) {
        r.readNull();
        return QVariant();
    }
    return valueFrom(scalarOf(r), field);
}

// A row of one value per field, each converted as it is read; false (or a refusal) for any
// other, which readRowRefusing then reads again to tell why.
bool readRowInOrder(JsonReader& r, const QList<FieldDef>& fields, QVariantList& row)
{
    if (r.peek() != JsonReader::Type::Array) return false;
    r.beginArray();
    row.reserve(fields.size());
    while (r.nextElement()) {
        if (row.size() == fields.size()) return false;
        row.append(valueAt(r, fields[row.size()]));
    }
    return row.size() == fields.size();
}

// The rows at the reader into `out`, for the given fields.
void readRows(JsonReader& r, const QList<FieldDef>& fields, QList<QVariantList>& out)
{
    if (r.peek() != JsonReader::Type::Array) refuse(QStringLiteral("linhas não formam uma lista"));
    r.beginArray();
    while (r.nextElement()) {
        const JsonReader rowStart = r;
        QVariantList row;
        try {
            if (readRowInOrder(r, fields, row)) {
                out.append(std::move(row));
                continue;
            }
        } catch (const EPacketError&) {
        } catch (const JsonSyntaxError&) {
        }
        r = rowStart;
        out.append(readRowRefusing(r, fields));
    }
}

// A packet as a writer of packets puts it (its members in order by name, none repeated, the
// fields before the rows), read in one walk; false for any other form, or (throwing) for one
// that is refused, which the general reading then reports.
bool readWritersPacket(JsonReader& r, DataPacket& p)
{
    if (r.peek() != JsonReader::Type::Object) return false;
    r.beginObject();
    Scalar format, table;
    bool haveFields = false, first = true;
    QString key, previous;
    while (r.nextMember(key)) {
        if (!first && !(previous < key)) return false;
        first = false;
        if (key == QLatin1StringView("fields")) {
            if (!knownFieldsAt(r, p.fields)) p.fields = fieldsFromText(r.skipValue(), true);
            haveFields = true;
        } else if (key == QLatin1StringView("format")) {
            format = scalarOf(r);
        } else if (key == QLatin1StringView("rows")) {
            if (!haveFields) return false;
            readRows(r, p.fields, p.rows);
        } else if (key == QLatin1StringView("table")) {
            table = scalarOf(r);
        } else {
            r.skipValue();
        }
        previous.swap(key);
    }
    if (!haveFields) return false;
    checkFormat(format, table, kPacketFormat);
    p.table = table.toString();
    return true;
}

QVariantMap valuesFromText(QByteArrayView text, const QList<FieldDef>& fields, const char* what)
{
    const ObjectText o(text);
    if (!o.isObject()) refuse(QStringLiteral("valores \"%1\" ausentes numa alteração").arg(QLatin1String(what)));
    QVariantMap values;
    for (const Member& m : o.members()) {
        const FieldDef* f = findField(fields, m.key);
        if (!f) refuse(QStringLiteral("campo desconhecido %1 numa alteração").arg(m.key));
        values.insert(f->name, valueFrom(ObjectText::scalarOfText(m.text), *f));
    }
    return values;
}

}  // namespace

DataPacket DataPacket::fromText(QByteArrayView json)
{
    const ObjectText o(json);
    if (!o.isObject()) refuse(QStringLiteral("o pacote não é um objeto"));
    const Scalar table = o.value(QLatin1StringView("table"));
    checkFormat(o.value(QLatin1StringView("format")), table, kPacketFormat);
    DataPacket p;
    p.table = table.toString();
    p.fields = fieldsFromText(o.text(QLatin1StringView("fields")));
    const QByteArrayView rows = o.text(QLatin1StringView("rows"));
    if (rows.isEmpty()) return p;
    JsonReader r(rows);
    readRows(r, p.fields, p.rows);
    return p;
}

DataPacket DataPacket::read(JsonReader& reader)
{
    const JsonReader start = reader;
    try {
        DataPacket p;
        if (readWritersPacket(reader, p)) return p;
    } catch (const EPacketError&) {
    } catch (const JsonSyntaxError&) {
    }
    // Any other packet is read as its text alone would be, for the same refusals in the same order.
    reader = start;
    return fromText(reader.skipValue());
}

Delta Delta::fromText(QByteArrayView json)
{
    QList<DeltaRow> rows;
    Delta d = fromText(json, [&rows](DeltaRow& row) { rows.append(std::move(row)); });
    d.rows = std::move(rows);
    return d;
}

Delta Delta::fromText(QByteArrayView json, const std::function<void(DeltaRow&)>& change)
{
    const ObjectText o(json);
    if (!o.isObject()) refuse(QStringLiteral("a alteração não é um objeto"));
    const Scalar table = o.value(QLatin1StringView("table"));
    checkFormat(o.value(QLatin1StringView("format")), table, kDeltaFormat);
    Delta d;
    d.table = table.toString();
    d.fields = fieldsFromText(o.text(QLatin1StringView("fields")));
    const QByteArrayView changes = o.text(QLatin1StringView("changes"));
    if (changes.isEmpty() || JsonReader(changes).peek() != JsonReader::Type::Array) refuse(QStringLiteral("lista de alterações ausente"));
    JsonReader r(changes);
    r.beginArray();
    while (r.nextElement()) {
        const ObjectText c(r.skipCheckedValue());
        if (!c.isObject()) refuse(QStringLiteral("alteração não é um objeto"));
        DeltaRow row;
        row.kind = changeKindFrom(c.value(QLatin1StringView("kind")));
        if (row.kind != ChangeKind::Insert) row.original = valuesFromText(c.text(QLatin1StringView("old")), d.fields, "old");
        if (row.kind != ChangeKind::Delete) row.current = valuesFromText(c.text(QLatin1StringView("new")), d.fields, "new");
        change(row);
    }
    return d;
}
