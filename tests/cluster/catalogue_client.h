#pragma once
// The report catalogue as a screen uses it, for the cluster tests: the whole catalogue is read
// with GetRelatUser and one report's description changed with a one-row delta (SetRelatUser).
#include "platform/net/address.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

class ClusterProcess;
class TNetConnection;

extern const QString kCatalogueModule;  // "Fis01500.rdmParamFiscal"
extern const QString kChangedByOther;   // the server's refusal of a stale change

// Aims the connection at the module on the address, signed in as the cluster's administrator.
void pointAt(TNetConnection& connection, const HostPort& address, const ClusterProcess& cluster);

// The catalogue's packet; throws EServerError / EConnectionError.
QJsonObject readCatalogue(TNetConnection& connection);
QStringList reportCodes(const QJsonObject& catalogue);
// The description of one report; a null text when the report is not in the catalogue.
QString descriptionOf(const QJsonObject& catalogue, const QString& code);
// The delta that changes one report's description from one text to another.
QJsonObject describeDelta(const QJsonObject& catalogue, const QString& code, const QString& from, const QString& to);
// Sends the change and checks the reply (one row applied); throws as the connection does.
void setDescription(TNetConnection& connection, const QJsonObject& catalogue, const QString& code, const QString& from,
                    const QString& to);
