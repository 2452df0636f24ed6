// The erp-appserver program itself: its default database, its refusal of a database it cannot
// open, and its clean stop.
#include "raw_client.h"
#include "support/app_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Starts erp-appserver and reads its first stdout line (empty when it ended first).
QString startAndReadFirstLine(QProcess& p, const QStringList& args, const QString& workingDir = QString())
{
    if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
    p.start(erpBinary(QStringLiteral("erp-appserver")), args);
    if (!p.waitForStarted(10000)) return {};
    QDeadlineTimer deadline(60000);
    QByteArray out;
    while (!out.contains('\n') && !deadline.hasExpired() && p.state() == QProcess::Running) {
        p.waitForReadyRead(200);
        out += p.readAllStandardOutput();
    }
    out += p.readAllStandardOutput();
    return QString::fromUtf8(out.left(out.indexOf('\n')));
}

TEST(AppServerMainTest, DefaultDatabaseIsCreatedUnderTheWorkingDirectoryAndSigtermStopsCleanly)
{
    QTemporaryDir dir;
    QProcess p;
    const QString line = startAndReadFirstLine(p, {}, dir.path());
    ASSERT_TRUE(line.startsWith(QLatin1String("listening 127.0.0.1:"))) << line.toStdString()
                                                                         << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("var/erp.db"))));
    RawClient client(QStringLiteral("127.0.0.1"), line.section(':', -1).toInt());
    client.sendFrame(requestBody(QStringLiteral("Server.Ping"), QJsonArray{}));
    EXPECT_EQ(client.readReply().value("result").toString(), QStringLiteral("pong"));

    // Stops even with a client connected and idle.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(client.closedByServer());
}

TEST(AppServerMainTest, SigtermIsNotHeldUpByAClientStalledInTheMiddleOfAMessage)
{
    QTemporaryDir dir;
    QProcess p;
    // The read timeout stays at its default of 30 s: the stop must not wait for it.
    const QString line = startAndReadFirstLine(p, {QStringLiteral("--database"), QStringLiteral("sqlite:") + dir.filePath("a.db")});
    ASSERT_TRUE(line.startsWith(QLatin1String("listening "))) << line.toStdString();
    RawClient stalled(QStringLiteral("127.0.0.1"), line.section(':', -1).toInt());
    QByteArray header(4, '\0');
    header[3] = char(100);
    stalled.send(header + "{\"jsonrpc\"");
    RawClient idle(QStringLiteral("127.0.0.1"), line.section(':', -1).toInt());
    idle.sendFrame(requestBody(QStringLiteral("Server.Ping"), QJsonArray{}));
    ASSERT_EQ(idle.readReply().value("result").toString(), QStringLiteral("pong"));

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000)) << "still running 10 s after SIGTERM";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(stalled.closedByServer());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QLatin1String("closed: the server is stopping"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("erp-appserver: stopped"))) << err.toStdString();
}

TEST(AppServerMainTest, BadStartIsReportedOnStderrWithANonZeroExit)
{
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    {
        QFile f(notAFolder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char* name;
        QStringList args;
        const char* inMessage;
    };
    const Case cases[] = {
        {"database under a plain file", {"--database", "sqlite:" + notAFolder + "/sub/erp.db"}, "file"},
        {"unknown database kind", {"--database", "oracle://u@h/x"}, "oracle"},
        {"server database nobody runs", {"--database", "postgresql://erp@127.0.0.1:1/erp"}, "127.0.0.1:1"},
        {"password in the database address", {"--database", "postgresql://erp:segredo@127.0.0.1:1/erp"}, "ERP_DB_PASSWORD"},
        {"bad listen address", {"--database", "sqlite:" + dir.filePath("a.db"), "--listen", "127.0.0.1"}, "--listen"},
        {"bad frame size", {"--database", "sqlite:" + dir.filePath("a.db"), "--max-frame", "x"}, "--max-frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess p;
        const QString line = startAndReadFirstLine(p, c.args);
        EXPECT_FALSE(line.startsWith(QLatin1String("listening"))) << line.toStdString();
        ASSERT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(30000));
        EXPECT_NE(p.exitCode(), 0);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains(QLatin1String(c.inMessage))) << err.toStdString();
        EXPECT_FALSE(err.contains(QLatin1String("segredo"))) << err.toStdString();
    }
}

TEST(AppServerMainTest, PasswordFromTheEnvironmentIsNeverLogged)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ERP_DB_PASSWORD"), QStringLiteral("segredo-do-banco-789"));
    p.setProcessEnvironment(env);
    startAndReadFirstLine(p, {QStringLiteral("--database"), QStringLiteral("postgresql://erp@127.0.0.1:1/erp")});
    ASSERT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(30000));
    EXPECT_NE(p.exitCode(), 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(err.contains(QLatin1String("segredo-do-banco-789"))) << err.toStdString();
}

}  // namespace
