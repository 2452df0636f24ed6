#pragma once
// Runs the real erp-appserver on 127.0.0.1 with an ephemeral port and its own database.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Path of a program built into build/bin.
QString erpBinary(const QString& name);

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

    void stop();   // terminates the server and waits for it
    void start();  // starts it again on the same database (a new port)

private:
    Options options_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> process_;
    QString databaseUrl_;
    QString host_;
    int port_ = 0;
    mutable QByteArray log_;
};
