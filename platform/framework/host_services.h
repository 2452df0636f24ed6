#pragma once
// What a module may ask of the host that loaded it. The host installs one
// implementation at start-up; modules reach it through the free functions below.
#include "platform/net/address.h"
#include "platform/net/server_socket.h"

#include <QList>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

// The user the host signed in as: the screens' connections sign in with the same login and
// password, and the role tells a screen what the user may do.
struct HostUser {
    QString login;
    QString password;
    QString name;
    QString role;  // "fiscal-admin" or "fiscal-reader"; empty while unknown
};

class HostServices {
public:
    virtual ~HostServices();

    virtual QString webUrl() const = 0;  // application-server host, asked anew at every connection
    virtual int webPort() const = 0;     // application-server port
    // Several application servers of one database, for connections without a balancer in front
    // of them ("HOST:PORT" each); empty when webUrl and webPort name the one address to use.
    virtual QList<HostPort> webServers() const { return {}; }
    // TLS to the application server, and the authorities its certificate is checked against.
    virtual net::TlsSettings webTls() const { return {}; }
    virtual int activeModule() const = 0;
    virtual QWidget* mainWindow() const = 0;
    // The main window's notification handler, called directly with the main window as sender.
    virtual void mainWindowNotify(QObject* sender) = 0;
    // Shows a module's child window inside the host's document area.
    virtual void addChildWindow(QWidget* window) = 0;
    virtual void refreshLocalCache(const QStringList& tables) = 0;
    // The host's standard error display.
    virtual void showError(const QString& message) = 0;
    // The signed-in user; empty login when the host has none.
    virtual HostUser signedInUser() const { return {}; }

    static HostServices* instance();
    static void install(HostServices* services);  // nullptr uninstalls
};

// Component-library entry points over the installed host.
QString WebURL();
int WebPort();
QList<HostPort> WebServers();
net::TlsSettings WebTls();
int ModuloAtiv();
HostUser SignedInUser();
void AtualizaLocalCache(const QStringList& tables);
