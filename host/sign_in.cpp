/*
 * Signs in by opening a short-lived connection with the given pair and turning the user it reports
 * into a HostUser.
 */
#include "sign_in.h"

#include "platform/lib/errors.h"
#include "platform/net/net_connection.h"

HostUser signInToServer(const HostSettings& settings, const QString& login, const QString& password)
{
    if (login.trimmed().isEmpty()) throw EServerError(QStringLiteral("Informe o usuário."));
    TNetConnection connection;
    connection.ServerName = QStringLiteral("Server");
    connection.Host = settings.server.host;
    connection.Port = settings.server.port;
    // With more servers the main one heads the list too; with none, Servers is left as it was and
    // only Host and Port are set.
    if (!settings.moreServers.isEmpty()) {
        connection.Servers << HostPort{settings.server.host, settings.server.port};
        for (const ServerAddress& a : settings.moreServers) connection.Servers << HostPort{a.host, a.port};
    }
    connection.Tls = settings.tls;
    connection.User = login;
    connection.Password = password;
    connection.Open();
    // The password comes from the argument, not from the connection's user.
    const TSignedInUser& user = connection.SignedInAs();
    return HostUser{.login = user.login, .password = password, .name = user.name, .role = user.role};
}
