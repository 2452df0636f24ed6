/*
 * Carries a remote method's answer in one of four forms and turns it into a JSON tree or compact
 * text on demand. The kind set at construction tells which member holds the answer, and both
 * converters switch on it. Text written beforehand goes out unchanged and is parsed only when a
 * tree is asked for.
 */
#include "payload.h"

#include <QJsonDocument>

Payload::Payload(QJsonValue value) : kind_(Kind::Value), value_(std::move(value)) {}

Payload::Payload(const QJsonObject& value) : kind_(Kind::Value), value_(value) {}

Payload::Payload(const QJsonArray& value) : kind_(Kind::Value), value_(value) {}

Payload::Payload(DataPacket packet) : kind_(Kind::Packet), packets_{std::move(packet)} {}

Payload::Payload(QList<DataPacket> packets) : kind_(Kind::Packets), packets_(std::move(packets)) {}

Payload Payload::fromText(QByteArray json)
{
    Payload p;
    p.kind_ = Kind::Text;
    p.text_ = std::move(json);
    return p;
}

QJsonValue Payload::toJson() const
{
    switch (kind_) {
    case Kind::Value: return value_;
    case Kind::Packet: return packets_.first().toJson();
    case Kind::Packets: {
        QJsonArray a;
        for (const DataPacket& p : packets_) a.append(p.toJson());
        return a;
    }
    case Kind::Text: {
        // Inside an array, so that any value reads; a string starting with U+FEFF keeps it.
        const QByteArray array = keepingByteOrderMarks('[' + text_ + ']');
        // With text_ "12" the parser sees "[12]" and at(0) is 12. Text that does not parse gives
        // an empty array, whose at(0) is an undefined value.
        return QJsonDocument::fromJson(array).array().at(0);
    }
    }
    return QJsonValue();
}

QByteArray Payload::toJsonText() const
{
    switch (kind_) {
    case Kind::Value: return jsonText(value_);
    case Kind::Packet: return packets_.first().toJsonText();
    case Kind::Packets: {
        QByteArray out = QByteArrayLiteral("[");
        for (qsizetype i = 0; i < packets_.size(); ++i) {
            if (i > 0) out += ',';
            out += packets_[i].toJsonText();
        }
        out += ']';
        return out;
    }
    case Kind::Text: return text_;
    }
    return jsonText(QJsonValue());
}
