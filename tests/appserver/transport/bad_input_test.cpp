// What the server does with broken input from a client: an error reply or a closed connection,
// and afterwards it still serves everyone else.
#include "raw_client.h"
#include "support/shared_server.h"

#include "platform/net/frame.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;

QByteArray header(quint32 length)
{
    QByteArray h(4, '\0');
    qToBigEndian<quint32>(length, h.data());
    return h;
}

void expectServes(AppServerProcess& server)
{
    ASSERT_TRUE(server.running());
    RawClient other(server, false);
    other.sendFrame(requestBody(QStringLiteral("Server.Ping"), QJsonArray{}));
    EXPECT_EQ(other.readReply().value("result").toString(), QStringLiteral("pong"));
}

class BadInputTest : public SharedServerTest<BadInputTest> {
public:
    static AppServerProcess::Options serverOptions()
    {
        AppServerProcess::Options o;
        o.createSample = false;
        o.logDelayMs = -1;  // the log as it is written in production: in batches
        o.extraArgs = {QStringLiteral("--max-frame"), QStringLiteral("4096"), QStringLiteral("--read-timeout"), QStringLiteral("1")};
        return o;
    }
};

// Frames the server can read but not run: an error reply, and the connection stays usable.
TEST_F(BadInputTest, MalformedRequestsGetAnErrorReplyAndTheConnectionGoesOn)
{
    struct Case {
        const char* name;
        QByteArray body;
        int code;
        const char* inMessage;
    };
    const Case cases[] = {
        {"invalid JSON", "{\"jsonrpc\":\"2.0\",\"id\":1,", kParseError, "JSON"},
        {"empty body", "", kParseError, "JSON"},
        {"JSON not an object", "[1,2,3]", kInvalidRequest, "objeto"},
        {"not JSON-RPC 2.0", R"({"jsonrpc":"1.0","id":1,"method":"Server.Ping","params":[]})", kInvalidRequest, "2.0"},
        {"missing id", R"({"jsonrpc":"2.0","method":"Server.Ping","params":[]})", kInvalidRequest, "id"},
        {"missing method", R"({"jsonrpc":"2.0","id":1,"params":[]})", kInvalidRequest, "método"},
        {"method not a text", R"({"jsonrpc":"2.0","id":1,"method":7,"params":[]})", kInvalidRequest, "método"},
        {"params not an array", R"({"jsonrpc":"2.0","id":1,"method":"Server.Ping","params":{"a":1}})", kInvalidRequest, "lista"},
        {"method without module", R"({"jsonrpc":"2.0","id":1,"method":"Ping","params":[]})", kMethodNotFound, "Ping"},
        {"unknown module", R"({"jsonrpc":"2.0","id":1,"method":"Modulo.Inexistente.Ping","params":[]})", kMethodNotFound, "Modulo.Inexistente"},
        {"unknown method", R"({"jsonrpc":"2.0","id":1,"method":"Server.Nada","params":[]})", kMethodNotFound, "Nada"},
        {"unknown method of the fiscal module", R"({"jsonrpc":"2.0","id":1,"method":"Fis01500.rdmParamFiscal.Nada","params":[]})", kMethodNotFound, "Nada"},
        {"id too large to echo exactly", R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"Server.Ping"})", kInvalidRequest, "id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(*server_);
        client.sendFrame(c.body);
        const QJsonObject reply = client.readReply();
        ASSERT_TRUE(reply.value("error").isObject()) << "no error reply";
        EXPECT_FALSE(reply.contains("result"));
        EXPECT_EQ(reply.value("error").toObject().value("code").toInt(), c.code);
        const QString message = reply.value("error").toObject().value("message").toString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.inMessage))) << message.toStdString();
        // Same connection, next call.
        client.sendFrame(requestBody(QStringLiteral("Server.Ping"), QJsonArray{}, 2));
        const QJsonObject next = client.readReply();
        EXPECT_EQ(next.value("id").toInt(), 2);
        EXPECT_EQ(next.value("result").toString(), QStringLiteral("pong"));
        expectServes(*server_);
    }
}

// Frames the server cannot read: it may answer, and then it closes the connection.
TEST_F(BadInputTest, BrokenFramesCloseTheConnectionOnly)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool clientLeaves;  // the client disconnects right after sending
        int replyCode;      // 0: no reply expected
    };
    const Case cases[] = {
        {"truncated frame, client leaves", header(100) + QByteArray(10, 'x'), true, 0},
        {"truncated header, client leaves", header(100).left(2), true, 0},
        {"frame stalls past the read timeout", header(100) + QByteArray(10, 'x'), false, 0},
        {"oversize frame", header(1 << 20) + QByteArray(1000, 'x'), false, kInvalidRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            RawClient client(*server_, false);
            ASSERT_TRUE(client.connected());
            client.send(c.bytes);
            if (!c.clientLeaves) {
                // While this client holds its broken frame, the others are served.
                expectServes(*server_);
                if (c.replyCode != 0) {
                    const QJsonObject reply = client.readReply();
                    EXPECT_EQ(reply.value("error").toObject().value("code").toInt(), c.replyCode);
                    EXPECT_TRUE(reply.value("id").isNull());
                }
                EXPECT_TRUE(client.closedByServer());
            }
        }
        expectServes(*server_);
    }
    // Every broken connection was noticed and cleaned up.
    for (const char* event : {"in the middle of a message", "stalled", "above the maximum"}) {
        const QString log = waitForLog(*server_, QString::fromLatin1(event));
        EXPECT_TRUE(log.contains(QLatin1String(event))) << log.toStdString();
    }
}

TEST_F(BadInputTest, CallsAreLoggedWithoutArgumentValues)
{
    RawClient client(*server_);
    client.sendFrame(requestBody(QStringLiteral("Fis01500.rdmParamFiscal.GetImposto"), QJsonArray{QStringLiteral("senha-secreta-123")}));
    EXPECT_TRUE(client.readReply().value("result").isObject());
    client.sendFrame(requestBody(QStringLiteral("Server.Nada"), QJsonArray{QStringLiteral("outra-senha-456")}));
    EXPECT_TRUE(client.readReply().value("error").isObject());
    const QString log = waitForLog(*server_, QStringLiteral("GetImposto [0-9.]+ms ok(.|\\n)*call Server\\.Nada "));
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("call Fis01500\\.rdmParamFiscal\\.GetImposto [0-9.]+ms ok")))) << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("call Server\\.Nada [0-9.]+ms error -32601 ")))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("senha-secreta-123")));
    EXPECT_FALSE(log.contains(QLatin1String("outra-senha-456")));
}

// A sign-in is logged with its login and outcome; neither the right nor a wrong password.
TEST_F(BadInputTest, SignInsAreLoggedWithoutThePassword)
{
    RawClient client(*server_, false);
    EXPECT_EQ(client.login(server_->adminLogin(), QStringLiteral("senha-errada-789")).value("error").toObject().value("code").toInt(), 5);
    EXPECT_TRUE(client.login(server_->adminLogin(), server_->adminPassword()).value("result").isObject());
    const QString log = waitForLog(*server_, QStringLiteral("sign-in of %1: ok(.|\\n)*call Server\\.Login [0-9.]+ms ok").arg(server_->adminLogin()));
    EXPECT_TRUE(log.contains(QStringLiteral("sign-in of %1: refused, wrong login or password").arg(server_->adminLogin())))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("sign-in of %1: ok, role fiscal-admin").arg(server_->adminLogin()))) << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("call Server\\.Login [0-9.]+ms error 5 ")))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("senha-errada-789")));
    EXPECT_FALSE(log.contains(server_->adminPassword()));
}

}  // namespace

namespace {

TEST_F(BadInputTest, LargeWholeIdsComeBackExactly)
{
    for (const QByteArray id : {QByteArray("9007199254740993"), QByteArray("-9223372036854775807")}) {
        SCOPED_TRACE(id.constData());
        RawClient client(*server_, false);
        for (const char* method : {"Server.Ping", "Server.Nada"}) {
            client.sendFrame(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":")" + method + R"("})");
            const QJsonObject reply = client.readReply();
            EXPECT_EQ(QJsonDocument(QJsonArray{reply.value("id")}).toJson(QJsonDocument::Compact), "[" + id + "]") << method;
        }
    }
}

TEST_F(BadInputTest, EveryLogLineCarriesItsTimeAndConnection)
{
    RawClient client(*server_, false);
    client.sendFrame(requestBody(QStringLiteral("Server.Modules"), QJsonArray{}));
    EXPECT_TRUE(client.readReply().value("result").isArray());
    const QString log = waitForLog(*server_, QStringLiteral("call Server\\.Modules "));
    const QRegularExpression linePattern(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[(\d+|-)\] \S)"));
    const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines) EXPECT_TRUE(linePattern.match(line).hasMatch()) << line.toStdString();
    // The call is logged under the number of the connection that made it.
    const QRegularExpressionMatch call =
        QRegularExpression(QStringLiteral(R"(\[(\d+)\] call Server\.Modules [0-9.]+ms ok)")).match(log);
    ASSERT_TRUE(call.hasMatch()) << log.toStdString();
    const QString number = call.captured(1);
    EXPECT_TRUE(log.contains(QStringLiteral("[%1] connection %1 (127.0.0.1:").arg(number))) << log.toStdString();
}

}  // namespace
