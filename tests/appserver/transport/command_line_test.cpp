// The two command-line tools as an administrator meets them: GNU-style --help and --version (no
// display needed), the exit codes of docs/appserver.md, and errors that say what was wrong.
#include "support/shared_server.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// password: ERP_PASSWORD, for erp-call --user.
ToolRun runTool(const QString& tool, const QStringList& args, const QString& password = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    if (!password.isEmpty()) env.insert(QStringLiteral("ERP_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(erpBinary(tool), args);
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class CommandLineTest : public SharedServerTest<CommandLineTest> {};

TEST_F(CommandLineTest, HelpVersionAndWrongUsage)
{
    const QString server = QStringLiteral("erp-appserver");
    const QString call = QStringLiteral("erp-call");
    struct Case {
        const char* name;
        QString tool;
        QStringList args;
        int exitCode;
        const char* outPattern;  // regular expressions; empty: the stream must be empty
        const char* errPattern;
    };
    const Case cases[] = {
        {"server help", server, {"--help"}, 0,
         R"(^Usage: erp-appserver \[OPTION\]\.\.\.\n(.|\n)*default 1048576(.|\n)*--max-connections N(.|\n)*  user add LOGIN (.|\n)*Exit status:\n  0 (.|\n)*  2  wrong usage)", ""},
        {"server -h", server, {"-h"}, 0, R"(^Usage: erp-appserver )", ""},
        {"server version", server, {"--version"}, 0, R"(^erp-appserver \d+\.\d+\.\d+\n$)", ""},
        {"server unknown option", server, {"--bogus"}, 2, "", R"(^erp-appserver: .*'bogus'.*\nTry 'erp-appserver --help')"},
        {"server option without its value", server, {"--database"}, 2, "", R"(^erp-appserver: .*'--database')"},
        {"server stray argument", server, {"extra"}, 2, "", R"(^erp-appserver: unexpected argument 'extra')"},
        {"server bad cap", server, {"--max-connections", "0"}, 2, "", R"(^erp-appserver: --max-connections must be)"},
        {"server certificate without key", server, {"--tls-cert", "/nada.pem"}, 2, "",
         R"(^erp-appserver: --tls-cert and --tls-key go together)"},
        {"server certificate unreadable", server, {"--tls-cert", "/nada.pem", "--tls-key", "/nada.key"}, 1, "",
         R"(erp-appserver: cannot use the certificate /nada\.pem)"},
        {"call help", call, {"--help"}, 0,
         R"(^Usage: erp-call --server HOST:PORT\[,HOST:PORT\.\.\.\] (.|\n)*--user LOGIN (.|\n)*default 30(.|\n)*Exit status:(.|\n)*  1   the server refused(.|\n)*  64  wrong usage)", ""},
        {"call version", call, {"--version"}, 0, R"(^erp-call \d+\.\d+\.\d+\n$)", ""},
        {"call unknown option", call, {"--bogus"}, 64, "", R"(^erp-call: .*'bogus')"},
        {"call without server", call, {"Server.Ping"}, 64, "", R"(^erp-call: --server HOST:PORT is required\n)"},
        {"call with a host only", call, {"--server", "localhost", "Server.Ping"}, 64, "",
         R"(^erp-call: invalid address 'localhost' \(expected HOST:PORT\)\n)"},
        {"call without method", call, {"--server", server_->address()}, 64, "", R"(^erp-call: MODULE\.METHOD is required)"},
        {"call with a bad timeout", call, {"--server", server_->address(), "--timeout", "x", "Server.Ping"}, 64, "",
         R"(^erp-call: --timeout must be)"},
        {"call a stray argument of Ping", call, {"--server", server_->address(), "Server.Ping", "x"}, 1, "",
         R"(^erp-call: O método Server\.Ping não recebe argumentos)"},
        {"call an unknown method", call, {"--server", server_->address(), "--user", server_->adminLogin(), "Fis01500.rdmParamFiscal.Nada"}, 1, "",
         R"(^erp-call: O método Nada não existe no módulo Fis01500\.rdmParamFiscal\.\n$)"},
        {"call IPv6 address in brackets", call, {"--server", "[::1]:1", "Server.Ping"}, 2, "", R"(^erp-call: .*\[::1\]:1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = runTool(c.tool, c.args, server_->adminPassword());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        for (const auto& [text, pattern] : {std::pair{r.out, c.outPattern}, std::pair{r.err, c.errPattern}}) {
            if (*pattern == '\0')
                EXPECT_TRUE(text.isEmpty()) << text.toStdString();
            else
                EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(pattern)))) << text.toStdString();
        }
        EXPECT_FALSE(r.out.contains(QLatin1String("/bin/"))) << "usage shows the full path";
    }
}

TEST_F(CommandLineTest, ATimeoutIsToldWithTheRightPlural)
{
    // A server that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    struct Case {
        const char* timeout;
        const char* said;
    };
    for (const Case& c : {Case{"1", "em 1 segundo."}, Case{"2", "em 2 segundos."}}) {
        SCOPED_TRACE(c.timeout);
        const ToolRun r = runTool(QStringLiteral("erp-call"), {"--server", address, "--timeout", c.timeout, "Server.Ping"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.startsWith(QLatin1String("erp-call: "))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
    }
}

}  // namespace
