/*
 * Splits typed server addresses into host and port and joins them again; the list parser runs the
 * single one on each piece. Both parsers write their output only on success.
 */
#include "platform/net/address.h"

bool parseHostPort(const QString& text, HostPort& out)
{
    // The last colon divides the text, so "[::1]:7000" gives "[::1]" and 7000; the brackets come
    // off next.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) return false;
    QString host = text.left(colon).trimmed();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) host = host.mid(1, host.size() - 2);
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    if (!ok || port < 0 || port > 65535 || host.isEmpty()) return false;
    out.host = host;
    out.port = port;
    return true;
}

bool parseHostPortList(const QString& text, QList<HostPort>& out)
{
    QList<HostPort> list;
    for (const QString& one : text.split(QLatin1Char(','))) {
        HostPort hp;
        // Empty pieces fail too: "a:1,,b:2" is refused whole.
        if (!parseHostPort(one.trimmed(), hp) || hp.port == 0) return false;
        list << hp;
    }
    out = list;
    return true;
}

QString formatHostPort(const QString& host, int port)
{
    if (host.contains(QLatin1Char(':'))) return QStringLiteral("[%1]:%2").arg(host).arg(port);
    return QStringLiteral("%1:%2").arg(host).arg(port);
}
