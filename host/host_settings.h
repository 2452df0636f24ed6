#pragma once
// Where the shell finds the application server and the database.
// Each setting is taken from the first place that has it:
//   command line (--server HOST:PORT[,HOST:PORT...], --database URL, --tls, --tls-ca FILE)
//   environment (ERP_APPSERVER=HOST:PORT[,HOST:PORT...], ERP_DATABASE=URL, ERP_TLS=1, ERP_TLS_CA=FILE)
//   settings file (keys "server", "database", "tls" and "tls-ca"; --settings FILE or
//                  ERP_SHELL_SETTINGS, else the user's erp/erp-shell.conf)
//   built-in defaults (127.0.0.1:8211, the SQLite file var/erp.db of the checkout, plain TCP)
// The user and password come from the environment only (ERP_USER, ERP_PASSWORD): a password
// on the command line or in a settings file could be read by others.
#include "platform/net/server_socket.h"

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

// The shell's own options as given on the command line. Read twice: once from the raw
// arguments before the window system starts (so that --help, --version and mistakes are
// answered without a display; Qt's own options may still be among them), and once after
// the application removed Qt's options, when every other argument is refused.
struct ShellOptions {
    QString server;
    QString database;
    QString settingsFile;
    QString screenshotDir;
    QString tlsCaFile;
    bool tls = false;
    bool help = false;
    bool version = false;

    // Throws EErp for an unknown option, a missing value or a stray argument.
    static ShellOptions parse(const QStringList& arguments, bool qtArgumentsLeft);
};

struct HostSettings {
    ServerAddress server;              // the first (often the only) address of the list
    QList<ServerAddress> moreServers;  // the others, when the list names several servers
    QString databaseUrl;
    net::TlsSettings tls;   // how the screens reach the application server
    QString screenshotDir;  // non-empty: render the fiscal screen's pages and exit
    // The user to sign in as, from ERP_USER and ERP_PASSWORD (for scripts and tests); with
    // none, the shell asks at start.
    QString user;
    QString password;
    QString settingsFile;   // the settings file that was read (may not exist)

    static QString defaultDatabaseUrl();
    static QString defaultSettingsFile();
    static constexpr int kDefaultPort = 8211;

    // Exit statuses of erp-shell.
    static constexpr int kExitOk = 0;
    static constexpr int kExitFailure = 1;  // an error met while running (a screenshot run)
    static constexpr int kExitUsage = 2;    // a wrong option, address or settings file

    // Throws EErp when an option or a setting is malformed, when a settings file named
    // on the command line or in the environment does not exist, or when the file of
    // certificate authorities does not.
    static HostSettings resolve(const QStringList& arguments,
                                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    // The settings file the options and the environment name; throws EErp when one was
    // named and does not exist (the default file may be absent).
    static QString settingsFileOf(const ShellOptions& options, const QProcessEnvironment& environment);
    // Texts of --help and --version.
    static QString usage();
    static QString version();
};
