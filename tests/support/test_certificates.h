#pragma once
// A throw-away certificate authority and a server certificate signed by it, made at test time
// by scripts/tls-certificates in a temporary folder (no key is ever kept in the repository).
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TestCertificates {
public:
    // names: the server certificate's subject alternative names, in openssl's form.
    explicit TestCertificates(const QString& names = QStringLiteral("IP:127.0.0.1,DNS:localhost"));

    QString caFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }
    QString certificateFile() const { return dir_.filePath(QStringLiteral("server.pem")); }
    QString keyFile() const { return dir_.filePath(QStringLiteral("server.key")); }
    // The options that make erp-appserver speak TLS with this certificate.
    QStringList serverArgs() const;

private:
    QTemporaryDir dir_;
};
