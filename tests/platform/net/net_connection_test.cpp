// TNetConnection and CheckResultServ against the real application server.
#include "support/shared_server.h"

#include "platform/lib/errors.h"
#include "platform/net/net_connection.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QTest>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The JSON-RPC code for a method that does not exist.
constexpr int kMethodNotFound = -32601;

// A connection to the server's built-in module, aimed at the server by its before-connect event.
struct ServerConnection {
    // The event handler keeps a reference to the server and a pointer to this object, so the
    // server must outlive it and the object must stay where it was built.
    explicit ServerConnection(AppServerProcess& server, const QString& module = QStringLiteral("Server"))
    {
        conn.ServerName = module;
        server.signIn(conn);
        conn.OnBeforeConnect = [&server, this](TNetConnection& c) {
            ++connects;
            // Read from the server at each connect and not stored once, so a server that came back
            // on another port is found.
            c.Host = server.host();
            c.Port = server.port();
        };
    }
    TNetConnection conn;
    // Counts attempts, not successes, because the event runs before the connect is tried.
    int connects = 0;
};

// Tests that only call methods use the shared server_. Those that stop a server start one of their
// own, so that the others are not disturbed.
class NetConnectionTest : public SharedServerTest<NetConnectionTest> {};

TEST_F(NetConnectionTest, CallsAMethodByNameAndYieldsItsPayload)
{
    ServerConnection s(*server_);
    s.conn.SetConnected(true);
    ASSERT_TRUE(s.conn.Connected());
    // CheckResultServ turns a reply into its payload; with true as its second argument it raises
    // an error reply as an exception.
    EXPECT_EQ(CheckResultServ(s.conn.AppServer().Call(QStringLiteral("Ping"), {}), true, 0).toString(), QStringLiteral("pong"));
    const QJsonArray modules = CheckResultServ(s.conn.AppServer().Call(QStringLiteral("Modules")), true, 0).toArray();
    EXPECT_TRUE(modules.contains(QStringLiteral("Server")));
    EXPECT_TRUE(modules.contains(QStringLiteral("Fis01500.rdmParamFiscal")));
    // Several calls share the one connection.
    EXPECT_EQ(s.connects, 1);
    s.conn.SetConnected(false);
    EXPECT_FALSE(s.conn.Connected());
}

TEST_F(NetConnectionTest, ServerErrorStaysInTheReplyUntilCheckedWhenThrowExceptionIsFalse)
{
    // An unknown method in two different modules and an unknown module. The three share one error
    // code, so the message must contain inMessage to tell what was not found.
    struct Case {
        const char* module;
        const char* method;
        const char* inMessage;
    };
    const Case cases[] = {
        {"Server", "Nada", "Nada"},
        {"Modulo.Inexistente", "Ping", "Modulo.Inexistente"},
        {"Fis01500.rdmParamFiscal", "Nada", "Nada"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + "." + c.method);
        ServerConnection s(*server_, QString::fromLatin1(c.module));
        // The test rests on false being the initial value, so that is checked before anything is
        // called.
        ASSERT_FALSE(s.conn.ThrowException);
        s.conn.Open();
        QJsonValue reply;
        ASSERT_NO_THROW(reply = s.conn.AppServer().Call(QString::fromLatin1(c.method)));
        // With false, the same error reply yields an undefined value and no exception. The reply
        // is not used up and can be checked again below.
        EXPECT_TRUE(CheckResultServ(reply, false, 0).isUndefined());
        try {
            CheckResultServ(reply, true, 0);
            ADD_FAILURE() << "CheckResultServ accepted an error reply";
        } catch (const EServerError& e) {
            EXPECT_EQ(e.code(), kMethodNotFound);
            EXPECT_TRUE(e.message().contains(QLatin1String(c.inMessage))) << e.message().toStdString();
        }
        // The connection is still good for the next call.
        EXPECT_TRUE(s.conn.Connected());
    }
}

TEST_F(NetConnectionTest, ThrowExceptionTrueRaisesTheServerErrorFromTheCall)
{
    ServerConnection s(*server_);
    s.conn.ThrowException = true;
    s.conn.Open();
    try {
        s.conn.AppServer().Call(QStringLiteral("Nada"));
        ADD_FAILURE() << "no EServerError";
    } catch (const EServerError& e) {
        EXPECT_EQ(e.code(), kMethodNotFound);
        EXPECT_TRUE(e.message().contains(QLatin1String("Nada")));
    }
    // A refusal by the server is not a fault of the connection, so it stays open after the
    // exception.
    EXPECT_TRUE(s.conn.Connected());
    EXPECT_EQ(CheckResultServ(s.conn.AppServer().Call(QStringLiteral("Ping")), true, 0).toString(), QStringLiteral("pong"));
}

TEST(NetConnectionEventsTest, BeforeConnectRunsBeforeEveryConnectAndItsAddressIsUsed)
{
    AppServerProcess first;
    AppServerProcess second;
    TNetConnection conn;
    conn.ServerName = QStringLiteral("Server");
    // An address that cannot work: names under .invalid never resolve. If the event's values were
    // ignored, the first Open would fail.
    conn.Host = QStringLiteral("nenhum.invalid");
    conn.Port = 1;
    const QList<int> ports{first.port(), second.port()};
    int connects = 0;
    conn.OnBeforeConnect = [&](TNetConnection& c) {
        c.Host = QStringLiteral("127.0.0.1");
        // The first connect takes index 0 and the second index 1. The list has two ports, so the
        // test must not connect a third time.
        c.Port = ports.at(connects++);
    };
    conn.Open();
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(CheckResultServ(conn.AppServer().Call(QStringLiteral("Ping")), true, 0).toString(), QStringLiteral("pong"));
    conn.Close();
    // With the first server gone, the second connect works only if it used the event's address.
    first.stop();
    conn.Open();
    EXPECT_EQ(connects, 2);
    // What the event writes stays in the connection's own fields after the connect.
    EXPECT_EQ(conn.Port, second.port());
    EXPECT_EQ(CheckResultServ(conn.AppServer().Call(QStringLiteral("Ping")), true, 0).toString(), QStringLiteral("pong"));
}

TEST_F(NetConnectionTest, StoppedServerRaisesConnectionErrorAndReconnectWorksAfterRestart)
{
    AppServerProcess server;
    ServerConnection s(server);
    s.conn.Open();
    // Taken before the stop, since the error messages are compared with the address the server had
    // while it ran.
    const QString address = server.address();
    server.stop();
    // The call on the dead connection, then a connect to nobody.
    try {
        s.conn.AppServer().Call(QStringLiteral("Ping"));
        ADD_FAILURE() << "call on a stopped server did not fail";
    } catch (const EConnectionError& e) {
        EXPECT_TRUE(e.message().contains(address)) << e.message().toStdString();
    }
    // The failed call itself must mark the connection as closed; nobody calls Close here.
    EXPECT_FALSE(s.conn.Connected());
    try {
        s.conn.Open();
        ADD_FAILURE() << "connect to a stopped server did not fail";
    } catch (const EConnectionError& e) {
        EXPECT_TRUE(e.message().contains(address)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QLatin1String("recusada"))) << e.message().toStdString();
    }
    EXPECT_FALSE(s.conn.Connected());
    // A call without a connection first tries to make one, so it fails with a connection error
    // that names the address, as Open does.
    try {
        s.conn.AppServer().Call(QStringLiteral("Ping"));
        ADD_FAILURE() << "call without a connection did not fail";
    } catch (const EConnectionError& e) {
        EXPECT_TRUE(e.message().contains(address)) << e.message().toStdString();
    }

    server.start();
    s.conn.Open();
    EXPECT_EQ(CheckResultServ(s.conn.AppServer().Call(QStringLiteral("Ping")), true, 0).toString(), QStringLiteral("pong"));
}

TEST_F(NetConnectionTest, TheNextCallAfterALostConnectionConnectsAgainAtTheAddressOfThatMoment)
{
    AppServerProcess server;
    ServerConnection s(server);  // asks the server's address of the moment at every connect
    s.conn.Open();
    server.stop();
    // The failure goes to the caller. Reconnecting is left to a later call.
    EXPECT_THROW(s.conn.AppServer().Call(QStringLiteral("Ping")), EConnectionError);
    EXPECT_FALSE(s.conn.Connected());
    // Taken after the failing call, which may have tried to connect too, so the count below
    // measures just the call that follows.
    const int connects = s.connects;

    server.start();  // back, on another port
    EXPECT_EQ(CheckResultServ(s.conn.AppServer().Call(QStringLiteral("Ping")), true, 0).toString(), QStringLiteral("pong"));
    // Exactly one more connect: the call opened the connection itself, with no Open in the test.
    EXPECT_EQ(s.connects, connects + 1);
    EXPECT_EQ(s.conn.Port, server.port());
    EXPECT_TRUE(s.conn.Connected());

    // A connection never made is made by the first call as well.
    ServerConnection fresh(server);
    // No Open comes before this call either, so the connect it makes is the first.
    EXPECT_EQ(CheckResultServ(fresh.conn.AppServer().Call(QStringLiteral("Ping")), true, 0).toString(), QStringLiteral("pong"));
    EXPECT_EQ(fresh.connects, 1);
}

TEST_F(NetConnectionTest, LargeRequestArrivesWhole)
{
    ServerConnection s(*server_, QStringLiteral("Fis01500.rdmParamFiscal"));
    s.conn.Open();
    // Just under the server's default frame limit: many segments on the wire.
    const QString big(1000 * 1024, QLatin1Char('7'));
    EXPECT_TRUE(CheckResultServ(s.conn.AppServer().Call(QStringLiteral("GetImposto"), {big}), true, 0).isObject());
    // A small call on the same connection shows that the large one left nothing behind in the
    // stream.
    EXPECT_TRUE(CheckResultServ(s.conn.AppServer().Call(QStringLiteral("GetImposto"), {QStringLiteral("01")}), true, 0).isObject());
}

// (A reply above the limit is among the transport faults of net_transport_faults_test.cpp.)
TEST_F(NetConnectionTest, RequestAboveTheFrameLimitIsRefusedBeforeSending)
{
    ServerConnection s(*server_, QStringLiteral("Fis01500.rdmParamFiscal"));
    // Lies between the two requests below: 500 digits exceed 400 before the rest of the request is
    // added, while 50 digits leave room for it.
    s.conn.MaxFrameSize = 400;
    s.conn.Open();
    try {
        s.conn.AppServer().Call(QStringLiteral("GetImposto"), {QString(500, QLatin1Char('7'))});
        ADD_FAILURE() << "oversize request sent";
    } catch (const EConnectionError& e) {
        EXPECT_TRUE(e.message().contains(server_->address())) << e.message().toStdString();
    }
    // Nothing left: the same connection serves the next call.
    EXPECT_TRUE(s.conn.Connected());
    // Had part of the refused request gone out, the server would read this one from the wrong
    // place.
    EXPECT_TRUE(CheckResultServ(s.conn.AppServer().Call(QStringLiteral("GetImposto"), {QString(50, QLatin1Char('7'))}), true, 0).isObject());
}

TEST(NetConnectionSignInTest, SignsInAfterEveryConnectBeforeTheFirstCall)
{
    // A server of its own, because the test stops it and counts lines in its log.
    AppServerProcess server;
    ServerConnection s(server, QStringLiteral("Fis01500.rdmParamFiscal"));
    s.conn.Open();
    // Signing in is part of connecting: the identity is known after Open, before any method is
    // called.
    EXPECT_EQ(s.conn.SignedInAs().login, server.adminLogin());
    EXPECT_EQ(s.conn.SignedInAs().role, QStringLiteral("fiscal-admin"));
    EXPECT_TRUE(CheckResultServ(s.conn.AppServer().Call(QStringLiteral("GetParametro")), true, 0).isArray());

    // Back on another port: the next call connects and signs in again before it is sent.
    server.stop();
    EXPECT_THROW(s.conn.AppServer().Call(QStringLiteral("GetParametro")), EConnectionError);
    server.start();
    EXPECT_TRUE(CheckResultServ(s.conn.AppServer().Call(QStringLiteral("GetParametro")), true, 0).isArray());
    EXPECT_EQ(s.connects, 3);  // the first, the one refused while the server was away, the one after
    // One such line is expected per successful sign-in: the first connect and the one after the
    // restart. The attempt made while the server was away adds none.
    const QString signedIn = QStringLiteral("sign-in of %1: ok").arg(server.adminLogin());
    // Log lines from the other process may arrive late, so the test polls for them. Both waits
    // share these ten seconds.
    QDeadlineTimer deadline(10000);
    while (server.log().count(signedIn) < 2 && !deadline.hasExpired()) QTest::qWait(20);
    EXPECT_EQ(server.log().count(signedIn), 2) << server.log().toStdString();

    // A refused sign-in raises the server's refusal, whatever ThrowException says, and leaves
    // the connection closed: no call goes out unsigned.
    ServerConnection wrong(server, QStringLiteral("Fis01500.rdmParamFiscal"));
    // Replaces the password given by the constructor. It works because no connection has been made
    // yet.
    wrong.conn.Password = QStringLiteral("nao-e-esta");
    ASSERT_FALSE(wrong.conn.ThrowException);
    try {
        wrong.conn.AppServer().Call(QStringLiteral("GetParametro"));
        ADD_FAILURE() << "a wrong password was taken";
    } catch (const EServerError& e) {
        // The server's code and text arrive unchanged, as an EServerError and not as a connection
        // error, since the server was reached and answered.
        EXPECT_EQ(e.code(), 5);
        EXPECT_EQ(e.message(), QStringLiteral("Usuário ou senha inválidos."));
    }
    EXPECT_FALSE(wrong.conn.Connected());
    // The refused connection sent nothing: the server saw the two calls made signed in only.
    const QString call = QStringLiteral("call Fis01500.rdmParamFiscal.GetParametro");
    while (server.log().count(call) < 2 && !deadline.hasExpired()) QTest::qWait(20);
    // Two is the exact count: the call made while the server was stopped did not reach it either.
    EXPECT_EQ(server.log().count(call), 2) << server.log().toStdString();
}

// Feeds replies made by hand to the function, so its rules are tested without a server.
TEST(CheckResultServTest, YieldsThePayloadOrRaisesTheServerError)
{
    const QJsonObject ok{{"jsonrpc", "2.0"}, {"id", 1}, {"result", QJsonArray{1, 2}}};
    EXPECT_EQ(CheckResultServ(ok, true, 0), QJsonValue(QJsonArray{1, 2}));
    const QJsonObject nullResult{{"jsonrpc", "2.0"}, {"id", 1}, {"result", QJsonValue::Null}};
    // A null result is a valid payload and comes back as null, unlike the undefined value an error
    // reply gives when exceptions are not asked for.
    EXPECT_TRUE(CheckResultServ(nullResult, true, 0).isNull());

    const QJsonObject refused{{"jsonrpc", "2.0"}, {"id", 1}, {"error", QJsonObject{{"code", 1}, {"message", "Registro alterado por outro usuário."}}}};
    try {
        CheckResultServ(refused, true, 0);
        ADD_FAILURE() << "no EServerError";
    } catch (const EServerError& e) {
        // Code and message are carried into the exception as they stand in the error object.
        EXPECT_EQ(e.code(), 1);
        EXPECT_EQ(e.message(), QStringLiteral("Registro alterado por outro usuário."));
    }
    // Neither a payload nor an error: refused as well, never taken as success.
    EXPECT_THROW(CheckResultServ(QJsonValue(QStringLiteral("pong")), true, 0), EServerError);
    // An object with neither result nor error is refused like the bare string above, which is not
    // an object at all.
    EXPECT_THROW(CheckResultServ(QJsonObject{}, true, 0), EServerError);
}

}  // namespace
