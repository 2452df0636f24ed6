// Packets and deltas read straight from their JSON text with the pull reader, by the same
// rules as from Qt's JSON tree (packet_values.h): the same packets, the same refusals.
#include "platform/data/packet.h"
#include "platform/data/packet_values.h"
#include "platform/lib/errors.h"

#include <QSet>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cstring>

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

namespace {

// ---- deltas: each object of the text read once, its keys decoded without allocating ----------

// A member of an object: where its decoded key lies in the object's key buffer, and its value's text.
struct DeltaMember {
    qsizetype keyAt = 0;
    qsizetype keySize = 0;
    QByteArrayView text;
};

// The members of an object of checked text, in their order, their keys decoded as the reader
// decodes them (UTF-16 in one buffer: a short ASCII name is only widened); false when the text
// is not an object. Text that is not checked JSON gives some members, never a read outside it.
// knownAt: the length of a value known to be whole and sound that starts the given text, or 0.
template <qsizetype N>
bool readDeltaMembers(QByteArrayView text, QVarLengthArray<char16_t, 256>& keys, QVarLengthArray<DeltaMember, N>& out,
                      qsizetype (*knownAt)(QByteArrayView) = nullptr)
{
    keys.clear();
    out.clear();
    if (text.isEmpty()) return false;
    if (JsonReader(text).peek() != JsonReader::Type::Object) return false;
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    const auto skipSpace = [&p, end] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    };
    skipSpace();
    ++p;  // the brace
    for (;;) {
        skipSpace();
        if (p >= end || *p == '}') break;
        if (*p == ',') {
            ++p;
            continue;
        }
        const QByteArrayView quoted = JsonReader(QByteArrayView(p, end - p)).skipCheckedValue();
        if (quoted.isEmpty()) break;
        p = quoted.data() + quoted.size();
        DeltaMember m;
        m.keyAt = keys.size();
        const QByteArrayView inner = quoted.size() >= 2 ? quoted.sliced(1, quoted.size() - 2) : QByteArrayView();
        const bool plain = std::all_of(inner.begin(), inner.end(), [](char c) { return uchar(c) < 0x80 && c != '\\'; });
        if (plain) {
            for (const char c : inner) keys.append(char16_t(uchar(c)));
        } else {
            const QString decoded = JsonReader(quoted).readString();
            keys.append(reinterpret_cast<const char16_t*>(decoded.constData()), decoded.size());
        }
        m.keySize = keys.size() - m.keyAt;
        skipSpace();
        if (p >= end) break;
        ++p;  // the colon
        skipSpace();
        const qsizetype known = knownAt ? knownAt(QByteArrayView(p, end - p)) : 0;
        m.text = known > 0 ? QByteArrayView(p, known) : JsonReader(QByteArrayView(p, end - p)).skipCheckedValue();
        p = m.text.data() + m.text.size();
        out.append(m);
    }
    return true;
}

QStringView keyOf(const QVarLengthArray<char16_t, 256>& keys, const DeltaMember& m)
{
    return QStringView(keys.data() + m.keyAt, m.keySize);
}

// A row's values ("old" or "new") by the rules of valuesFromText: members in order by name, the
// last one of a repeated name.
QVariantMap deltaValues(QByteArrayView text, const QList<FieldDef>& fields, const char* what)
{
    QVarLengthArray<char16_t, 256> keys;
    QVarLengthArray<DeltaMember, 16> members;
    if (!readDeltaMembers(text, keys, members))
        refuse(QStringLiteral("valores \"%1\" ausentes numa alteração").arg(QLatin1String(what)));
    const auto byKey = [&keys](const DeltaMember& a, const DeltaMember& b) { return keyOf(keys, a) < keyOf(keys, b); };
    // A writer puts them in order by name already: nothing to sort then.
    if (std::adjacent_find(members.cbegin(), members.cend(), [&byKey](const DeltaMember& a, const DeltaMember& b) {
            return !byKey(a, b);
        }) != members.cend()) {
        std::stable_sort(members.begin(), members.end(), byKey);
        qsizetype kept = 0;
        for (qsizetype i = 0; i < members.size(); ++i) {
            if (kept > 0 && keyOf(keys, members[kept - 1]) == keyOf(keys, members[i])) members[kept - 1] = members[i];
            else members[kept++] = members[i];
        }
        members.resize(kept);
    }
    QVariantMap values;
    for (const DeltaMember& m : members) {
        const FieldDef* f = findField(fields, keyOf(keys, m));
        if (!f) refuse(QStringLiteral("campo desconhecido %1 numa alteração").arg(keyOf(keys, m)));
        JsonReader r(m.text);
        values.insert(f->name, valueFrom(scalarOf(r), *f));
    }
    return values;
}

// The texts of the named members of an object (the last one of a repeated name; empty when absent).
template <qsizetype N>
bool deltaMembersNamed(QByteArrayView text, const std::array<QStringView, N>& names, std::array<QByteArrayView, N>& texts,
                       qsizetype (*knownAt)(QByteArrayView) = nullptr)
{
    QVarLengthArray<char16_t, 256> keys;
    QVarLengthArray<DeltaMember, 8> members;
    texts = {};
    if (!readDeltaMembers(text, keys, members, knownAt)) return false;
    for (const DeltaMember& m : members)
        for (qsizetype i = 0; i < N; ++i)
            if (keyOf(keys, m) == names[i]) texts[i] = m.text;
    return true;
}

// A field list kept (fieldsFromText) that starts the text: its length. A list is an array,
// which ends at its own closing bracket, so those bytes are that whole value.
qsizetype keptFieldsAt(QByteArrayView text)
{
    if (text.isEmpty() || text.front() != '[') return 0;
    for (const KeptFields& k : keptFields)
        if (!k.text.isEmpty() && text.size() >= k.text.size() && std::memcmp(text.data(), k.text.constData(), size_t(k.text.size())) == 0)
            return k.text.size();
    return 0;
}

Scalar scalarOfDeltaText(QByteArrayView text)
{
    if (text.isEmpty()) return Scalar();
    JsonReader r(text);
    return scalarOf(r);
}

}  // namespace

Delta Delta::fromText(QByteArrayView json)
{
    QList<DeltaRow> rows;
    Delta d = fromText(json, [&rows](DeltaRow& row) { rows.append(std::move(row)); });
    d.rows = std::move(rows);
    return d;
}

Delta Delta::fromText(QByteArrayView json, const std::function<void(DeltaRow&)>& change)
{
    enum { Table, Format, Fields, Changes };
    std::array<QByteArrayView, 4> top;
    // The field list is nearly always one read before: its bytes are compared, not walked.
    if (!deltaMembersNamed<4>(json, {u"table", u"format", u"fields", u"changes"}, top, &keptFieldsAt))
        refuse(QStringLiteral("a alteração não é um objeto"));
    const Scalar table = scalarOfDeltaText(top[Table]);
    checkFormat(scalarOfDeltaText(top[Format]), table, kDeltaFormat);
    Delta d;
    d.table = table.toString();
    d.fields = fieldsFromText(top[Fields]);
    const QByteArrayView changes = top[Changes];
    if (changes.isEmpty() || JsonReader(changes).peek() != JsonReader::Type::Array) refuse(QStringLiteral("lista de alterações ausente"));
    JsonReader r(changes);
    r.beginArray();
    enum { Kind, Old, New };
    std::array<QByteArrayView, 3> c;
    while (r.nextElement()) {
        if (!deltaMembersNamed<3>(r.skipCheckedValue(), {u"kind", u"old", u"new"}, c)) refuse(QStringLiteral("alteração não é um objeto"));
        DeltaRow row;
        row.kind = changeKindFrom(scalarOfDeltaText(c[Kind]));
        if (row.kind != ChangeKind::Insert) row.original = deltaValues(c[Old], d.fields, "old");
        if (row.kind != ChangeKind::Delete) row.current = deltaValues(c[New], d.fields, "new");
        change(row);
    }
    return d;
}
