// erp-call, the administrators' command-line client, against the real server.
#include "support/shared_server.h"
#include "support/test_certificates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct CallResult {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// password: set as ERP_PASSWORD; input: written to standard input.
CallResult erpCall(const QStringList& args, const QString& password = {}, const QByteArray& input = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ERP_PASSWORD"));
    if (!password.isEmpty()) env.insert(QStringLiteral("ERP_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(erpBinary(QStringLiteral("erp-call")), args);
    p.write(input);
    p.closeWriteChannel();
    CallResult r;
    if (!p.waitForFinished(60000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class ErpCallTest : public SharedServerTest<ErpCallTest> {};

TEST_F(ErpCallTest, PrintsThePayloadAsJson)
{
    const CallResult ping = erpCall({QStringLiteral("--server"), server_->address(), QStringLiteral("Server.Ping")});
    EXPECT_EQ(ping.exitCode, 0) << ping.err.toStdString();
    EXPECT_EQ(ping.out.trimmed(), QByteArray("\"pong\""));

    const CallResult modules = erpCall({QStringLiteral("--server"), server_->address(), QStringLiteral("Server.Modules")});
    EXPECT_EQ(modules.exitCode, 0) << modules.err.toStdString();
    const QJsonArray names = QJsonDocument::fromJson(modules.out).array();
    EXPECT_TRUE(names.contains(QStringLiteral("Fis01500.rdmParamFiscal"))) << modules.out.toStdString();
    EXPECT_TRUE(modules.out.contains('\n' + QByteArray("    \"")));  // indented

    // A plain-text argument travels as text: the operation kind "C" of the billing lists.
    const CallResult packet = erpCall({QStringLiteral("--server"), server_->address(), QStringLiteral("--user"), server_->adminLogin(),
                                       QStringLiteral("Fis01500.rdmParamFiscal.GetTpOperFat"), QStringLiteral("C")},
                                      server_->adminPassword());
    EXPECT_EQ(packet.exitCode, 0) << packet.err.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(packet.out).object().value("fields").isArray()) << packet.out.toStdString();
}

TEST_F(ErpCallTest, ServerErrorAndConnectionErrorExitNonZeroWithTheirMessage)
{
    const CallResult refused = erpCall({QStringLiteral("--server"), server_->address(), QStringLiteral("Server.Nada")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_TRUE(refused.err.contains(QLatin1String("Nada"))) << refused.err.toStdString();

    AppServerProcess gone;
    const QString address = gone.address();
    gone.stop();
    const CallResult noServer = erpCall({QStringLiteral("--server"), address, QStringLiteral("Server.Ping")});
    EXPECT_EQ(noServer.exitCode, 2);
    EXPECT_TRUE(noServer.err.contains(address)) << noServer.err.toStdString();

    const CallResult usage = erpCall({QStringLiteral("--server"), server_->address(), QStringLiteral("Ping")});
    EXPECT_NE(usage.exitCode, 0);
    EXPECT_NE(usage.exitCode, 1);
    EXPECT_NE(usage.exitCode, 2);
}

TEST_F(ErpCallTest, SignsInWithThePasswordOfTheEnvironmentOrOfStandardInput)
{
    const QStringList call{QStringLiteral("--server"), server_->address(), QStringLiteral("--user"), server_->adminLogin(),
                           QStringLiteral("Fis01500.rdmParamFiscal.GetImposto"), QStringLiteral("01")};
    const CallResult piped = erpCall(call, {}, server_->adminPassword().toUtf8() + '\n');
    EXPECT_EQ(piped.exitCode, 0) << piped.err.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(piped.out).object().value("rows").isArray()) << piped.out.toStdString();

    const CallResult wrong = erpCall(call, QStringLiteral("nao-e-a-senha"));
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.out.isEmpty());
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("Usuário ou senha inválidos."))) << wrong.err.toStdString();

    // Without --user the module refuses the call; the health check answers.
    const CallResult anonymous = erpCall({QStringLiteral("--server"), server_->address(), QStringLiteral("Fis01500.rdmParamFiscal.GetImposto"),
                                          QStringLiteral("01")});
    EXPECT_EQ(anonymous.exitCode, 1);
    EXPECT_TRUE(anonymous.err.contains(QStringLiteral("informe usuário e senha"))) << anonymous.err.toStdString();
}

TEST(ErpCallTlsTest, CallsOverVerifiedTlsOnly)
{
    const TestCertificates certificates;
    const TestCertificates otherName(QStringLiteral("DNS:outro.exemplo"));
    AppServerProcess::Options options;
    options.extraArgs = certificates.serverArgs();
    AppServerProcess server(options);
    options.extraArgs = otherName.serverArgs();
    AppServerProcess otherNameServer(options);

    const CallResult ping = erpCall({"--server", server.address(), "--tls-ca", certificates.caFile(), "Server.Ping"});
    EXPECT_EQ(ping.exitCode, 0) << ping.err.toStdString();
    EXPECT_EQ(ping.out.trimmed(), QByteArray("\"pong\""));

    struct Case {
        const char* name;
        QStringList args;
        QString err;
    };
    const Case cases[] = {
        {"without TLS", {"--server", server.address(), "Server.Ping"},
         QStringLiteral("erp-call: O servidor de aplicação em %1 recusou a chamada Ping: O servidor de aplicação aceita apenas "
                        "conexões seguras (TLS) e recusou esta conexão sem criptografia. Configure o cliente para usar TLS.\n")
             .arg(server.address())},
        {"a certificate for another name", {"--server", otherNameServer.address(), "--tls-ca", otherName.caFile(), "Server.Ping"},
         QStringLiteral("erp-call: O certificado do servidor de aplicação em %1 não foi aceito e a conexão foi recusada: o "
                        "certificado não é do nome 127.0.0.1.\n")
             .arg(otherNameServer.address())},
        {"the system's authorities", {"--server", server.address(), "--tls", "Server.Ping"},
         QStringLiteral("erp-call: O certificado do servidor de aplicação em %1 não foi aceito e a conexão foi recusada: o "
                        "certificado não foi emitido por uma autoridade certificadora confiável.\n")
             .arg(server.address())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CallResult r = erpCall(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
