#pragma once
// What a remote method answers: a JSON value, or data packets. Packets go straight to the
// text of the reply (DataPacket::toJsonText: each field list's text is written once), with
// no JSON tree built for them and written again on every call.
#include "platform/data/packet.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

class Payload {
public:
    Payload(QJsonValue value);
    Payload(const QJsonObject& value);
    Payload(const QJsonArray& value);
    Payload(DataPacket packet);          // the packet
    Payload(QList<DataPacket> packets);  // an array of the packets
    // A value already written as compact JSON text, byte for byte as QJsonDocument would
    // write it (appendQueryPacket's packets): it is sent as it is.
    static Payload fromText(QByteArray json);

    QJsonValue toJson() const;
    // The compact text of toJson(), byte for byte as QJsonDocument writes it.
    QByteArray toJsonText() const;

private:
    enum class Kind { Value, Packet, Packets, Text };
    Payload() = default;
    Kind kind_ = Kind::Value;
    QJsonValue value_;
    QList<DataPacket> packets_;
    QByteArray text_;
};
