#pragma once
// Data packets and deltas: the JSON form in which record sets and their pending
// changes travel between the screen and the application server (docs/packets.md).
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

class JsonReader;

enum class FieldType { String, Integer, Float, Date, DateTime };

QString fieldTypeName(FieldType type);
FieldType fieldTypeFromName(const QString& name);  // throws EPacketError
// Field names are the same without regard to letter case.
bool sameFieldName(QStringView a, QStringView b);

// The compact JSON text of any value (null for undefined), as QJsonDocument writes it.
QByteArray jsonText(const QJsonValue& value);
// Appends the compact JSON text of a string, or of any value, byte for byte as QJsonDocument
// writes it, without its writer's cost (a one-row delta: a fifth).
void appendJsonString(QByteArray& out, const QString& s);
void appendJsonValue(QByteArray& out, const QJsonValue& value);
// The JSON text of an argument list whose first element is already written as text (a
// delta's, Delta::toSentText), followed by the other values.
QByteArray argumentListText(const QByteArray& firstText, const QJsonArray& rest);
// The JSON text as QJsonDocument::fromJson must read it for a text that starts with U+FEFF to
// keep it: that parser drops the raw character at the start of a string as if it were a
// byte-order mark, so inside the document it becomes the escape \ufeff, which it keeps.
QByteArray keepingByteOrderMarks(const QByteArray& json);

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;  // characters, for strings; 0 = unlimited
    QString displayLabel;
    bool readOnly = false;
    bool visible = true;
    bool key = false;  // part of the row's key on the server

    bool operator==(const FieldDef&) const = default;
};

// A value as it lives in memory: null QVariant, QString, qlonglong, double, QDate or QDateTime.
QJsonValue valueToJson(const QVariant& value, FieldType type);
QVariant valueFromJson(const QJsonValue& json, const FieldDef& field);  // throws EPacketError
// Brings a value of any convertible kind to the in-memory form of the type; null stays null.
// A value that cannot be converted gives null and, when ok is given, false in it.
QVariant normalizeValue(const QVariant& value, FieldType type, bool* ok = nullptr);
// Whether normalizeValue gives the value back as it is: null, or the type's in-memory form.
bool isNormalValue(const QVariant& value, FieldType type);
// Equality of two in-memory values: null equals only null, "" is not null.
bool sameValue(const QVariant& a, const QVariant& b);

struct DataPacket {
    QString table;  // origin table, echoed back in deltas
    QList<FieldDef> fields;
    QList<QVariantList> rows;  // one value per field, in field order

    int indexOf(const QString& fieldName) const;  // case-insensitive; -1 when absent
    QJsonObject toJson() const;
    // The compact JSON text of toJson(), byte for byte as QJsonDocument writes it, with the
    // text of a field list written once and kept (a server sends the same lists on every call).
    QByteArray toJsonText() const;
    static DataPacket fromJson(const QJsonValue& json);  // throws EPacketError
    // The same from the JSON text of the value (checked as JSON already, e.g. a part of a
    // message that JsonReader read), with no JSON tree built.
    static DataPacket fromText(QByteArrayView json);  // throws EPacketError
    // The same from the value at the reader, its text checked as it is read (a part of a message
    // read in one walk), the reader left after it. Throws EPacketError as fromText would, or
    // JsonSyntaxError for text that is not JSON.
    static DataPacket read(JsonReader& reader);
};

enum class ChangeKind { Insert, Update, Delete };
QString changeKindName(ChangeKind kind);

struct DeltaRow {
    ChangeKind kind = ChangeKind::Update;
    QVariantMap original;  // update, delete: the row's values as last loaded or merged
    QVariantMap current;   // insert, update: the row's values now
};

struct Delta {
    QString table;
    QList<FieldDef> fields;
    QList<DeltaRow> rows;

    const FieldDef* field(const QString& name) const;  // case-insensitive
    QJsonObject toJson() const;
    // The JSON as a record set sends it: the field list names only the fields that the
    // changes carry, in the list's order (an update of one field names the key and it).
    QJsonObject toSentJson() const;
    // Its compact JSON text, byte for byte as QJsonDocument writes it, without building it.
    QByteArray toSentText() const;
    static Delta fromJson(const QJsonValue& json);  // throws EPacketError
    static Delta fromText(QByteArrayView json);      // as DataPacket::fromText
    // The same, change by change: the returned delta holds the table and fields, and each
    // change goes to `change` as it is read and is dropped after, so that a long list of
    // changes never sits in memory whole. All of the text is read before it returns.
    static Delta fromText(QByteArrayView json, const std::function<void(DeltaRow&)>& change);
};
