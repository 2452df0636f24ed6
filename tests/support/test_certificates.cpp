/*
 * Runs the certificate script once in the constructor and hands out the paths of the files it
 * leaves in the temporary folder, which live as long as the object.
 */
#include "test_certificates.h"

#include <QProcess>
#include <stdexcept>

TestCertificates::TestCertificates(const QString& names)
{
    if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral(ERP_SOURCE_DIR "/scripts/tls-certificates"), dir_.path(), names});
    // Waits for the script, so the files are ready once construction succeeds.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("scripts/tls-certificates failed: " + p.readAllStandardError().toStdString());
}

QStringList TestCertificates::serverArgs() const
{
    return {QStringLiteral("--tls-cert"), certificateFile(), QStringLiteral("--tls-key"), keyFile()};
}
