#pragma once
// "HOST:PORT" as given on command lines ("127.0.0.1:7000", "localhost:0", "[::1]:7000").
#include <QList>
#include <QString>

struct HostPort {
    QString host;
    int port = 0;
};

// False when the text is not HOST:PORT with a port from 0 to 65535.
bool parseHostPort(const QString& text, HostPort& out);
// "A,B,C": one address or several; false when any of them is not HOST:PORT or has port 0.
bool parseHostPortList(const QString& text, QList<HostPort>& out);
// The inverse, with brackets around an IPv6 address.
QString formatHostPort(const QString& host, int port);
