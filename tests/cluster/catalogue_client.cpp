/*
 * Reads the report catalogue over a connection and changes the description of one report in it. A
 * catalogue packet lists its columns under "fields" and its rows as plain arrays of values, so a
 * value is found by the position of its column. A change goes from a catalogue read earlier to a
 * delta with the old and new row, which is sent and its reply checked. The connection has to be
 * aimed with pointAt before the first call.
 */
#include "catalogue_client.h"

#include "cluster_process.h"

#include "platform/lib/errors.h"
#include "platform/net/net_connection.h"

#include <QJsonArray>

const QString kCatalogueModule = QStringLiteral("Fis01500.rdmParamFiscal");
const QString kChangedByOther =
    QStringLiteral("Registro alterado ou excluído por outro usuário. Recarregue os dados e tente novamente.");

namespace {

qsizetype fieldIndex(const QJsonObject& catalogue, const QString& name)
{
    const QJsonArray fields = catalogue.value(QLatin1String("fields")).toArray();
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields.at(i).toObject().value(QLatin1String("name")).toString() == name) return i;
    // Throws instead of returning -1, because QJsonArray gives an undefined value for a bad index,
    // and that would pass for an empty text further on.
    throw EPacketError(QStringLiteral("the catalogue has no field ") + name);
}

// The row of one report as a field-name object, or an empty object.
QJsonObject rowOf(const QJsonObject& catalogue, const QString& code)
{
    const qsizetype codeAt = fieldIndex(catalogue, QStringLiteral("CDRELATORIO"));
    const QJsonArray fields = catalogue.value(QLatin1String("fields")).toArray();
    for (const QJsonValue& row : catalogue.value(QLatin1String("rows")).toArray()) {
        const QJsonArray values = row.toArray();
        // Compared as text: a code sent as a JSON number reads as an empty string here and does
        // not match. The first matching row wins.
        if (values.at(codeAt).toString() != code) continue;
        QJsonObject o;
        // Fields and values are parallel arrays, so value i gets the name of field i.
        for (qsizetype i = 0; i < fields.size(); ++i) o.insert(fields.at(i).toObject().value(QLatin1String("name")).toString(), values.at(i));
        return o;
    }
    return {};
}

}  // namespace

void pointAt(TNetConnection& connection, const HostPort& address, const ClusterProcess& cluster)
{
    connection.ServerName = kCatalogueModule;
    connection.Host = address.host;
    connection.Port = address.port;
    cluster.signIn(connection);
}

QJsonObject readCatalogue(TNetConnection& connection)
{
    return CheckResultServ(connection.AppServer().Call(QStringLiteral("GetRelatUser")), true, 0).toObject();
}

QStringList reportCodes(const QJsonObject& catalogue)
{
    const qsizetype codeAt = fieldIndex(catalogue, QStringLiteral("CDRELATORIO"));
    QStringList codes;
    for (const QJsonValue& row : catalogue.value(QLatin1String("rows")).toArray()) codes << row.toArray().at(codeAt).toString();
    return codes;
}

QString descriptionOf(const QJsonObject& catalogue, const QString& code)
{
    const QJsonObject row = rowOf(catalogue, code);
    // A null description in the row gives a null text too, just like a report that is not there.
    return row.isEmpty() ? QString() : row.value(QLatin1String("DSRELATORIO")).toString();
}

QJsonObject describeDelta(const QJsonObject& catalogue, const QString& code, const QString& from, const QString& to)
{
    QJsonObject before = rowOf(catalogue, code);
    // The old text is the caller's and not the catalogue's, so a test can send a change based on
    // an outdated description. For an unknown code the row holds this one field only.
    before.insert(QStringLiteral("DSRELATORIO"), from);
    // Copied after the old text is set, so the two rows differ in the description alone.
    QJsonObject after = before;
    after.insert(QStringLiteral("DSRELATORIO"), to);
    return QJsonObject{{QStringLiteral("format"), QStringLiteral("erp.delta/1")},
                       {QStringLiteral("table"), catalogue.value(QLatin1String("table"))},
                       {QStringLiteral("fields"), catalogue.value(QLatin1String("fields"))},
                       {QStringLiteral("changes"),
                        QJsonArray{QJsonObject{{QStringLiteral("kind"), QStringLiteral("update")},
                                               {QStringLiteral("old"), before},
                                               {QStringLiteral("new"), after}}}}};
}

void setDescription(TNetConnection& connection, const QJsonObject& catalogue, const QString& code, const QString& from,
                    const QString& to)
{
    const QJsonValue result = CheckResultServ(
        connection.AppServer().Call(QStringLiteral("SetRelatUser"), {describeDelta(catalogue, code, from, to)}), true, 0);
    // A reply without "applied" counts as 0 and throws as well.
    if (result.toObject().value(QLatin1String("applied")).toInt() != 1)
        throw EServerError(QStringLiteral("SetRelatUser applied no row"));
}
