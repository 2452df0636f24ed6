#pragma once
// What the two readers of packets and deltas share: a JSON value as either one sees it (Qt's
// JSON tree, the pull reader over text), and the rules that turn such values into fields and
// row values, so that both read alike.
#include "platform/data/json_reader.h"
#include "platform/data/packet.h"

#include <QJsonValue>
#include <QLatin1StringView>
#include <functional>

namespace packet_values {

// A JSON value, less the content of arrays and objects.
struct Scalar {
    enum class Kind { Undefined, Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Undefined;
    bool boolean = false;
    JsonNumber number;
    QString text;

    bool isString() const { return kind == Kind::String; }
    // As QJsonValue::toString and toBool answer for it.
    QString toString() const { return isString() ? text : QString(); }
    bool toBool(bool otherwise) const { return kind == Kind::Bool ? boolean : otherwise; }
    // The value as Qt's parser would have given it (an array or object empty).
    QJsonValue toJsonValue() const;
};

Scalar scalarOf(const QJsonValue& value);
// The value at the reader, read (arrays and objects skipped, their kind kept).
Scalar scalarOf(JsonReader& reader);

[[noreturn]] void refuse(const QString& why);

extern const QString kPacketFormat;
extern const QString kDeltaFormat;

// "format" and "table" of a packet or delta object.
void checkFormat(const Scalar& format, const Scalar& table, const QString& expected);
// One field of the list from its members (looked up by name; Undefined when absent).
FieldDef fieldFrom(bool isObject, const std::function<Scalar(QLatin1StringView)>& member);
// Refuses a name that the list already holds (without regard to case).
void checkNewField(QSet<QString>& seen, const FieldDef& field);
QVariant valueFrom(const Scalar& json, const FieldDef& field);
const FieldDef* findField(const QList<FieldDef>& fields, QStringView name);
// "insert", "update" or "delete"; anything else is refused.
ChangeKind changeKindFrom(const Scalar& kind);

}  // namespace packet_values
