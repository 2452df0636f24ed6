#include "payload.h"

Payload::Payload(QJsonValue value) : kind_(Kind::Value), value_(std::move(value)) {}

Payload::Payload(const QJsonObject& value) : kind_(Kind::Value), value_(value) {}

Payload::Payload(const QJsonArray& value) : kind_(Kind::Value), value_(value) {}

Payload::Payload(DataPacket packet) : kind_(Kind::Packet), packets_{std::move(packet)} {}

Payload::Payload(QList<DataPacket> packets) : kind_(Kind::Packets), packets_(std::move(packets)) {}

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
    }
    return jsonText(QJsonValue());
}
