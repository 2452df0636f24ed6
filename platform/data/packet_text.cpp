// Packets and deltas read straight from their JSON text with the pull reader, by the same
// rules as from Qt's JSON tree (packet_values.h): the same packets, the same refusals.
#include "platform/data/packet.h"
#include "platform/data/packet_values.h"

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
QList<FieldDef> fieldsFromText(QByteArrayView text)
{
    struct Kept {
        QByteArray text;
        QList<FieldDef> fields;
    };
    constexpr int kKept = 8;
    thread_local Kept kept[kKept];
    thread_local int next = 0;
    for (const Kept& k : kept)
        if (!k.text.isNull() && k.text.size() == text.size() && QByteArrayView(k.text) == text) return k.fields;
    QList<FieldDef> fields = readFields(text);
    kept[next] = Kept{.text = text.toByteArray(), .fields = fields};
    next = (next + 1) % kKept;
    return fields;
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
    if (JsonReader(rows).peek() != JsonReader::Type::Array) refuse(QStringLiteral("linhas não formam uma lista"));
    JsonReader r(rows);
    r.beginArray();
    // Each row is read once: its values first (their count is checked before any is converted).
    QList<Scalar> values;
    while (r.nextElement()) {
        values.clear();
        bool isArray = r.peek() == JsonReader::Type::Array;
        if (isArray) {
            r.beginArray();
            while (r.nextElement()) values.append(scalarOf(r));
        } else {
            r.skipCheckedValue();
        }
        if (!isArray || values.size() != p.fields.size()) refuse(QStringLiteral("linha com número de valores diferente do de campos"));
        QVariantList out;
        out.reserve(values.size());
        for (qsizetype i = 0; i < values.size(); ++i) out.append(valueFrom(values[i], p.fields[i]));
        p.rows.append(std::move(out));
    }
    return p;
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
