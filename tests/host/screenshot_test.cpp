// erp-shell --screenshot, run as scripts/run runs it.
#include "support/app_server.h"
#include "support/test_certificates.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ShellRun {
    // Stays at -1 when the shell does not start or does not finish in time, so such a run matches
    // neither the 0 nor the 1 the tests expect.
    int exitCode = -1;
    QStringList printed;
    QString errors;
};

// Signs in as the server's administrator, through the environment as scripts/run does.
ShellRun screenshot(const AppServerProcess& server, const QString& address, const QString& dir, const QStringList& more = {})
{
    QProcess shell;
    // Begins with the system environment, as the child process needs things like its library paths
    // and display settings, and then adds the sign-in pair.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ERP_USER", server.adminLogin());
    env.insert("ERP_PASSWORD", server.adminPassword());
    shell.setProcessEnvironment(env);
    shell.start(erpBinary("erp-shell"), QStringList{"--server", address, "--database", server.databaseUrl(), "--screenshot", dir} + more);
    ShellRun r;
    // Waits up to 120000 ms, two minutes. On a timeout the default result is returned, and the
    // QProcess destructor kills the child that is still running.
    if (!shell.waitForFinished(120000)) return r;
    r.exitCode = shell.exitCode();
    // One path is expected per line. Skipping empty parts drops the piece after the last newline,
    // which would otherwise count as an extra page.
    r.printed = QString::fromLocal8Bit(shell.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.errors = QString::fromLocal8Bit(shell.readAllStandardError());
    return r;
}

TEST(ErpShellScreenshot, WritesOnePngPerPageAndPrintsTheirPaths)
{
    AppServerProcess server;
    QTemporaryDir dir;
    // The subdirectory does not exist yet, so the shell has to create it.
    const ShellRun r = screenshot(server, server.address(), dir.filePath("paginas"));
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const QStringList names{"tshPadrao", "tshParamGeral", "tshParamContr", "tshOperFate"};
    // Fatal on a mismatch, because the loop below indexes printed with the positions of names. The
    // order of the pages is checked as well as their number.
    ASSERT_EQ(r.printed.size(), names.size()) << r.printed.join('\n').toStdString();
    for (int i = 0; i < names.size(); ++i) {
        const QString expected = QDir(dir.filePath("paginas")).absoluteFilePath(names[i] + ".png");
        EXPECT_EQ(r.printed[i], expected);
        const QImage image(expected);
        // A null image means that the PNG is absent or cannot be decoded, so this checks the
        // contents and not just the name.
        EXPECT_FALSE(image.isNull()) << expected.toStdString();
        EXPECT_GT(image.width(), 400);
    }
    // Looks for the shell's own message prefix instead of requiring empty output, since Qt may
    // write warnings to the error stream.
    EXPECT_FALSE(r.errors.contains("erp-shell:")) << r.errors.toStdString();
    // The general and the contributions pages are longer than the window: pictured whole,
    // they are taller than the report page, which fits.
    const QDir pages(dir.filePath("paginas"));
    // The report page's height serves as the yardstick, which avoids fixing a pixel count that
    // would change with fonts or style.
    const int fits = QImage(pages.absoluteFilePath("tshPadrao.png")).height();
    EXPECT_GT(QImage(pages.absoluteFilePath("tshParamGeral.png")).height(), fits);
    EXPECT_GT(QImage(pages.absoluteFilePath("tshParamContr.png")).height(), fits);
    EXPECT_EQ(QImage(pages.absoluteFilePath("tshOperFate.png")).height(), fits);
}

TEST(ErpShellScreenshot, UnreachableServerStillWritesThePagesAndFails)
{
    AppServerProcess server;
    // Taken while the server is running. After the stop nothing listens there, so the connection
    // fails.
    const QString address = server.address();
    server.stop();
    QTemporaryDir dir;
    const ShellRun r = screenshot(server, address, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    // The pages are still written and listed when their data cannot be loaded. Exit code 1 and the
    // message tell the caller that they are incomplete.
    EXPECT_EQ(r.printed.size(), 4);
    EXPECT_TRUE(r.errors.contains("erp-shell: ")) << r.errors.toStdString();
}

TEST(ErpShellScreenshot, TheScreenTalksTlsTrustingTheAuthorityOfItsSettings)
{
    const TestCertificates certificates;
    AppServerProcess::Options options;
    options.extraArgs = certificates.serverArgs();
    AppServerProcess server(options);
    QTemporaryDir dir;
    // The first run has no TLS option against a server started with certificates, and must fail
    // with the server's explanation and not a bare connection error.
    const ShellRun plain = screenshot(server, server.address(), dir.filePath("plain"));
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_TRUE(plain.errors.contains("aceita apenas conexões seguras (TLS)")) << plain.errors.toStdString();

    // Same server and same call, with the authority file as the only added option, so the
    // different outcome comes from TLS.
    const ShellRun secure = screenshot(server, server.address(), dir.filePath("tls"),
                                       {"--tls-ca", certificates.caFile()});
    EXPECT_EQ(secure.exitCode, 0) << secure.errors.toStdString();
    EXPECT_FALSE(secure.errors.contains("erp-shell:")) << secure.errors.toStdString();
    // Stopped before its log is read, so that nothing more can be added to it.
    server.stop();
    // Shows that the page's data call really reached the server, which the exit code alone would
    // not prove.
    EXPECT_TRUE(server.log().contains("call Fis01500.rdmParamFiscal.GetParametro")) << server.log().toStdString();
}

}  // namespace
