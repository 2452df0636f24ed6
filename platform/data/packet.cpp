#include "packet.h"

#include "../lib/errors.h"

#include <QJsonArray>
#include <QSet>
#include <cmath>

namespace {

const QString kPacketFormat = QStringLiteral("erp.packet/1");
const QString kDeltaFormat = QStringLiteral("erp.delta/1");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

[[noreturn]] void refuse(const QString& why)
{
    throw EPacketError(QStringLiteral("Pacote de dados inválido: %1").arg(why));
}

QJsonObject fieldToJson(const FieldDef& f)
{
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
    if (!v.isObject()) refuse(QStringLiteral("campo não é um objeto"));
    const QJsonObject o = v.toObject();
    FieldDef f;
    if (!o.value("name").isString() || o.value("name").toString().trimmed().isEmpty())
        refuse(QStringLiteral("campo sem nome"));
    f.name = o.value("name").toString();
    if (!o.value("type").isString()) refuse(QStringLiteral("campo %1 sem tipo").arg(f.name));
    f.type = fieldTypeFromName(o.value("type").toString());
    const QJsonValue size = o.value("size");
    if (!size.isUndefined()) {
        if (!size.isDouble() || size.toDouble() < 0 || size.toDouble() > 1e9 || size.toDouble() != std::floor(size.toDouble()))
            refuse(QStringLiteral("tamanho inválido no campo %1").arg(f.name));
        f.size = size.toInt();
    }
    f.displayLabel = o.value("label").toString();
    f.readOnly = o.value("readOnly").toBool(false);
    f.visible = o.value("visible").toBool(true);
    f.key = o.value("key").toBool(false);
    return f;
}

QList<FieldDef> fieldsFromJson(const QJsonValue& v)
{
    if (!v.isArray()) refuse(QStringLiteral("lista de campos ausente"));
    QList<FieldDef> fields;
    QSet<QString> seen;
    for (const QJsonValue& fv : v.toArray()) {
        FieldDef f = fieldFromJson(fv);
        if (seen.contains(f.name.toUpper())) refuse(QStringLiteral("campo %1 repetido").arg(f.name));
        seen.insert(f.name.toUpper());
        fields.append(f);
    }
    return fields;
}

QJsonArray fieldsToJson(const QList<FieldDef>& fields)
{
    QJsonArray a;
    for (const FieldDef& f : fields) a.append(fieldToJson(f));
    return a;
}

const FieldDef* findField(const QList<FieldDef>& fields, const QString& name)
{
    for (const FieldDef& f : fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

QJsonObject valuesToJson(const QVariantMap& values, const QList<FieldDef>& fields)
{
    QJsonObject o;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const FieldDef* f = findField(fields, it.key());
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
        values.insert(f->name, valueFromJson(it.value(), *f));
    }
    return values;
}

void checkFormat(const QJsonObject& o, const QString& expected)
{
    const QJsonValue format = o.value("format");
    if (!format.isUndefined() && format.toString() != expected)
        refuse(QStringLiteral("formato %1 não suportado").arg(format.toString()));
    if (!o.value("table").isUndefined() && !o.value("table").isString())
        refuse(QStringLiteral("nome de tabela inválido"));
}

bool isNullValue(const QVariant& value) { return !value.isValid() || value.isNull(); }

QDateTime dateTimeFromText(const QString& s)
{
    QDateTime dt = QDateTime::fromString(s, kDateTimeFormat);
    if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!dt.isValid() && s.size() == 10) {
        const QDate d = QDate::fromString(s, kDateFormat);
        if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

}  // namespace

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String: return QStringLiteral("string");
    case FieldType::Integer: return QStringLiteral("integer");
    case FieldType::Float: return QStringLiteral("float");
    case FieldType::Date: return QStringLiteral("date");
    case FieldType::DateTime: return QStringLiteral("datetime");
    }
    return QStringLiteral("string");
}

FieldType fieldTypeFromName(const QString& name)
{
    if (name == QLatin1String("string")) return FieldType::String;
    if (name == QLatin1String("integer")) return FieldType::Integer;
    if (name == QLatin1String("float")) return FieldType::Float;
    if (name == QLatin1String("date")) return FieldType::Date;
    if (name == QLatin1String("datetime")) return FieldType::DateTime;
    refuse(QStringLiteral("tipo de campo desconhecido \"%1\"").arg(name));
}

QJsonValue valueToJson(const QVariant& value, FieldType type)
{
    if (!value.isValid() || value.isNull()) return QJsonValue(QJsonValue::Null);
    switch (type) {
    case FieldType::String: return value.toString();
    case FieldType::Integer: return QJsonValue(value.toLongLong());
    case FieldType::Float: return value.toDouble();
    case FieldType::Date: {
        const QDate d = normalizeValue(value, FieldType::Date).toDate();
        return d.isValid() ? QJsonValue(d.toString(kDateFormat)) : QJsonValue(QJsonValue::Null);
    }
    case FieldType::DateTime: {
        const QDateTime dt = normalizeValue(value, FieldType::DateTime).toDateTime();
        return dt.isValid() ? QJsonValue(dt.toString(kDateTimeFormat)) : QJsonValue(QJsonValue::Null);
    }
    }
    return value.toString();
}

QVariant valueFromJson(const QJsonValue& json, const FieldDef& field)
{
    if (json.isNull()) return QVariant();
    auto wrongType = [&]() {
        refuse(QStringLiteral("valor de tipo errado no campo %1").arg(field.name));
    };
    switch (field.type) {
    case FieldType::String:
        if (!json.isString()) wrongType();
        return json.toString();
    case FieldType::Integer: {
        if (!json.isDouble()) wrongType();
        const double d = json.toDouble();
        if (d != std::floor(d) || std::fabs(d) > 9007199254740992.0) wrongType();
        return QVariant(static_cast<qlonglong>(d));
    }
    case FieldType::Float:
        if (!json.isDouble()) wrongType();
        return json.toDouble();
    case FieldType::Date: {
        const QDate d = json.isString() ? QDate::fromString(json.toString(), kDateFormat) : QDate();
        if (!d.isValid()) refuse(QStringLiteral("data inválida no campo %1").arg(field.name));
        return d;
    }
    case FieldType::DateTime: {
        const QDateTime dt = json.isString() ? dateTimeFromText(json.toString()) : QDateTime();
        if (!dt.isValid()) refuse(QStringLiteral("data e hora inválidas no campo %1").arg(field.name));
        return dt;
    }
    }
    return QVariant();
}

namespace {

QVariant convertValue(const QVariant& value, FieldType type)
{
    const int id = value.metaType().id();
    switch (type) {
    case FieldType::String: return value.toString();
    case FieldType::Integer: {
        bool ok = false;
        qlonglong n = 0;
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = value.toDouble();
            ok = std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18;
            n = static_cast<qlonglong>(d);
        } else if (id == QMetaType::QString) {
            n = value.toString().trimmed().toLongLong(&ok);
        } else {
            n = value.toLongLong(&ok);
        }
        return ok ? QVariant(n) : QVariant();
    }
    case FieldType::Float: {
        bool ok = false;
        const double d = id == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        return ok && std::isfinite(d) ? QVariant(d) : QVariant();
    }
    case FieldType::Date: {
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

QVariant normalizeValue(const QVariant& value, FieldType type, bool* ok)
{
    if (ok) *ok = true;
    if (isNullValue(value)) return QVariant();
    QVariant v = convertValue(value, type);
    if (ok && !v.isValid()) *ok = false;
    return v;
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool an = isNullValue(a), bn = isNullValue(b);
    if (an || bn) return an && bn;
    if (a.metaType() == b.metaType()) {
        switch (a.metaType().id()) {
        case QMetaType::QString: return a.toString() == b.toString();
        case QMetaType::LongLong: return a.toLongLong() == b.toLongLong();
        case QMetaType::Double: return a.toDouble() == b.toDouble();
        case QMetaType::QDate: return a.toDate() == b.toDate();
        case QMetaType::QDateTime: return a.toDateTime() == b.toDateTime();
        default: break;
        }
    }
    return a == b;
}

int DataPacket::indexOf(const QString& fieldName) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(fieldName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QJsonObject DataPacket::toJson() const
{
    QJsonArray jrows;
    for (const QVariantList& row : rows) {
        QJsonArray jr;
        for (int i = 0; i < fields.size(); ++i)
            jr.append(valueToJson(i < row.size() ? row[i] : QVariant(), fields[i].type));
        jrows.append(jr);
    }
    return QJsonObject{{"format", kPacketFormat}, {"table", table}, {"fields", fieldsToJson(fields)}, {"rows", jrows}};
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
    if (!rows.isUndefined() && !rows.isArray()) refuse(QStringLiteral("linhas não formam uma lista"));
    for (const QJsonValue& rv : rows.toArray()) {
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

const FieldDef* Delta::field(const QString& name) const { return findField(fields, name); }

QJsonObject Delta::toJson() const
{
    QJsonArray changes;
    for (const DeltaRow& r : rows) {
        QJsonObject c{{"kind", changeKindName(r.kind)}};
        if (r.kind != ChangeKind::Insert) c["old"] = valuesToJson(r.original, fields);
        if (r.kind != ChangeKind::Delete) c["new"] = valuesToJson(r.current, fields);
        changes.append(c);
    }
    return QJsonObject{{"format", kDeltaFormat}, {"table", table}, {"fields", fieldsToJson(fields)}, {"changes", changes}};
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
    if (!changes.isArray()) refuse(QStringLiteral("lista de alterações ausente"));
    for (const QJsonValue& cv : changes.toArray()) {
        if (!cv.isObject()) refuse(QStringLiteral("alteração não é um objeto"));
        const QJsonObject c = cv.toObject();
        DeltaRow r;
        const QString kind = c.value("kind").toString();
        if (kind == QLatin1String("insert")) r.kind = ChangeKind::Insert;
        else if (kind == QLatin1String("update")) r.kind = ChangeKind::Update;
        else if (kind == QLatin1String("delete")) r.kind = ChangeKind::Delete;
        else refuse(QStringLiteral("tipo de alteração desconhecido \"%1\"").arg(kind));
        if (r.kind != ChangeKind::Insert) r.original = valuesFromJson(c.value("old"), d.fields, "old");
        if (r.kind != ChangeKind::Delete) r.current = valuesFromJson(c.value("new"), d.fields, "new");
        d.rows.append(r);
    }
    return d;
}
