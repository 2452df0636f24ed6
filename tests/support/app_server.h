#pragma once
// Runs the real erp-appserver on 127.0.0.1 with an ephemeral port and its own database, with
// an administrator of its own (a random login and password) that clients sign in as.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Path of a program built into build/bin.
QString erpBinary(const QString& name);

class TNetConnection;

class AppServerProcess {
public:
    struct Options {
        QString databaseUrl;     // empty: a fresh SQLite file in a temporary folder
        bool createSample = true;
        QStringList extraArgs;
        // --log-delay: by default each line is written before the reply leaves, so that a test
        // can count the calls in the log; -1 keeps the server's own batching.
        int logDelayMs = 0;
        // The server's descriptor limits (soft, hard) as it starts; 0: the test's own.
        long descriptorSoftLimit = 0;
        long descriptorHardLimit = 0;
        // Adds the administrator through erp-appserver user add once the server is up.
        bool createAdmin = true;
    };

    AppServerProcess();
    explicit AppServerProcess(Options options);
    ~AppServerProcess();
    AppServerProcess(const AppServerProcess&) = delete;
    AppServerProcess& operator=(const AppServerProcess&) = delete;

    QString host() const { return host_; }
    int port() const { return port_; }
    QString address() const { return QStringLiteral("%1:%2").arg(host_).arg(port_); }
    QString databaseUrl() const { return databaseUrl_; }
    QString sqlitePath() const;  // the SQLite file, empty for other engines
    bool running() const;
    QString log() const;        // what the server wrote to stderr so far

    // The administrator (role fiscal-admin) created for this server.
    QString adminLogin() const { return adminLogin_; }
    QString adminPassword() const { return adminPassword_; }
    // Makes the connection sign in as the administrator (or as the given user).
    void signIn(TNetConnection& connection) const;
    static void signIn(TNetConnection& connection, const QString& login, const QString& password);
    // Adds a user to the server's database through erp-appserver user add; throws on failure.
    void addUser(const QString& login, const QString& role, const QString& password) const;
    // Runs erp-appserver --database URL ARGS... with the environment given on top of the
    // test's; returns the exit code and fills what it printed.
    int runTool(const QStringList& args, const QStringList& environment, QString* out = nullptr, QString* err = nullptr) const;
    // A random password, fit for a throw-away user.
    static QString randomPassword();

    void stop();   // terminates the server and waits for it
    void start();  // starts it again on the same database (a new port)

private:
    Options options_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> process_;
    QString databaseUrl_;
    QString adminLogin_;
    QString adminPassword_;
    QString host_;
    int port_ = 0;
    mutable QByteArray log_;
};
