#pragma once
// Where the shell finds the application server and the database.
// Each setting is taken from the first place that has it:
//   command line (--server HOST:PORT[,HOST:PORT...], --database URL)
//   environment (ERP_APPSERVER=HOST:PORT[,HOST:PORT...], ERP_DATABASE=URL)
//   settings file (keys "server" and "database"; --settings FILE or ERP_SHELL_SETTINGS,
//                  else the user's erp/erp-shell.conf)
//   built-in defaults (127.0.0.1:8211 and the SQLite file var/erp.db of the checkout)
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ServerAddress {
    QString host;
    int port = 0;

    // "HOST:PORT" or "[IPv6]:PORT"; throws EErp with a message for the user.
    static ServerAddress parse(const QString& text);
    // "A,B,C": one address (a server, or a balancer in front of several) or several servers.
    static QList<ServerAddress> parseList(const QString& text);
    QString toString() const;
};

struct HostSettings {
    ServerAddress server;              // the first (often the only) address of the list
    QList<ServerAddress> moreServers;  // the others, when the list names several servers
    QString databaseUrl;
    QString screenshotDir;  // non-empty: render the fiscal screen's pages and exit
    QString settingsFile;   // the settings file that was read (may not exist)

    static QString defaultDatabaseUrl();
    static QString defaultSettingsFile();
    static constexpr int kDefaultPort = 8211;

    // Throws EErp when an option or a setting is malformed.
    static HostSettings resolve(const QStringList& arguments,
                                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    // Usage text for --help.
    static QString usage();
};
