// TLS on the wire against the real server: a verified connection works, a plain client is
// refused with one plain error frame, a server the client cannot verify is refused before
// anything is sent, a stalled handshake ends at the read timeout and the cap still holds.
#include "raw_client.h"
#include "support/app_server.h"
#include "support/test_certificates.h"

#include "platform/lib/errors.h"
#include "platform/net/net_connection.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kInvalidRequest = -32600;
constexpr int kInvalidParams = -32602;
constexpr int kMethodNotFound = -32601;

// The extra arguments follow the certificate ones, so a test can add limits such as the read
// timeout to a server that speaks TLS.
AppServerProcess::Options tlsServer(const TestCertificates& certificates, const QStringList& more = {})
{
    AppServerProcess::Options options;
    options.extraArgs = certificates.serverArgs() + more;
    return options;
}

// Only fills in the fields. The connection is made later, by Open() or by the first call, so a
// test can still set its handlers in between.
void aim(TNetConnection& conn, const AppServerProcess& server, const net::TlsSettings& tls)
{
    conn.ServerName = QStringLiteral("Server");
    conn.Host = server.host();
    conn.Port = server.port();
    conn.Tls = tls;
}

QString ping(TNetConnection& conn)
{
    return CheckResultServ(conn.AppServer().Call(QStringLiteral("Ping")), true, 0).toString();
}

// The message of the EConnectionError that f raises; empty (and a failure) when none.
template <class F>
QString connectionError(F f)
{
    // Only EConnectionError is caught here. An exception of another type passes through and fails
    // the test under its own name.
    try {
        f();
    } catch (const EConnectionError& e) {
        return e.message();
    }
    // ADD_FAILURE does not stop the test, so the empty text still goes to the caller's own check.
    ADD_FAILURE() << "no EConnectionError";
    return {};
}

// One server and one set of certificates serve the whole suite, so each test must leave the server
// fit for the next. Tests that need other limits start their own server under TlsLimitsTest.
class TlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The certificates come first, because the server's arguments are taken from them.
        certificates_ = std::make_unique<TestCertificates>();
        server_ = std::make_unique<AppServerProcess>(tlsServer(*certificates_));
    }
    static void TearDownTestSuite()
    {
        // The reverse order of the setup: the server ends before the certificates it was started
        // with go away.
        server_.reset();
        certificates_.reset();
    }
    static inline std::unique_ptr<TestCertificates> certificates_;
    static inline std::unique_ptr<AppServerProcess> server_;
};

TEST_F(TlsTest, AVerifiedConnectionCarriesCallsOfAnySize)
{
    TNetConnection conn;
    aim(conn, *server_, net::TlsSettings{.caFile = certificates_->caFile()});
    int connects = 0;
    // Counts the connection attempts. The final check for 1 shows that the calls, the refused ones
    // included, all went over a single connection, with no silent reconnect in between.
    conn.OnBeforeConnect = [&connects](TNetConnection&) { ++connects; };
    EXPECT_EQ(ping(conn), QStringLiteral("pong"));
    const QJsonArray modules = CheckResultServ(conn.AppServer().Call(QStringLiteral("Modules")), true, 0).toArray();
    EXPECT_TRUE(modules.contains(QStringLiteral("Fis01500.rdmParamFiscal")));

    // A request of many TLS records is read whole (its refusal is about its argument), and a
    // reply of many records arrives whole (an unknown method is named in its refusal).
    const QJsonValue refused = conn.AppServer().Call(QStringLiteral("Ping"), {QString(300 * 1024, QLatin1Char('x'))});
    // The argument is 300 * 1024 = 307 200 characters and a TLS record carries at most 16 384
    // bytes, so the request takes at least 19 records. An error about the parameters means the
    // body was parsed to its end.
    EXPECT_EQ(refused.toObject().value("error").toObject().value("code").toInt(), kInvalidParams);
    // 102 400 characters need at least 7 records. Since the server repeats the name in its
    // message, the reply is as long as the request.
    const QString longName(100 * 1024, QLatin1Char('M'));
    const QJsonObject unknown = conn.AppServer().Call(longName).toObject().value("error").toObject();
    EXPECT_EQ(unknown.value("code").toInt(), kMethodNotFound);
    EXPECT_TRUE(unknown.value("message").toString().contains(longName));
    EXPECT_EQ(ping(conn), QStringLiteral("pong"));
    EXPECT_EQ(connects, 1);
}

TEST_F(TlsTest, APlainClientGetsOnePlainRefusalAndIsClosed)
{
    RawClient raw(server_->host(), server_->port());
    ASSERT_TRUE(raw.connected());
    raw.sendFrame(requestBody(QStringLiteral("Server.Ping"), QJsonArray{}));
    const QJsonObject refusal = raw.readReply();
    // The request had the id 1. The null id shows that the refusal answers the connection and not
    // that request.
    EXPECT_TRUE(refusal.value("id").isNull());
    EXPECT_EQ(refusal.value("error").toObject().value("code").toInt(), kInvalidRequest);
    const QString message = refusal.value("error").toObject().value("message").toString();
    EXPECT_EQ(message, QStringLiteral("O servidor de aplicação aceita apenas conexões seguras (TLS) e recusou esta conexão sem "
                                      "criptografia. Configure o cliente para usar TLS."));
    EXPECT_TRUE(raw.closedByServer());
    waitForLog(*server_, QStringLiteral("refused: the client does not speak TLS"));

    // The screen's connection without TLS shows that text.
    TNetConnection plain;
    aim(plain, *server_, {});
    // Compared by its end, since the client may put words of its own before the server's text.
    EXPECT_TRUE(connectionError([&] { ping(plain); }).endsWith(message));
    EXPECT_FALSE(plain.Connected());
}

TEST_F(TlsTest, AServerTheClientCannotVerifyIsRefusedBeforeAnythingIsSent)
{
    // Valid only for a DNS name, while the client connects by the address 127.0.0.1.
    const TestCertificates otherName(QStringLiteral("DNS:outro.exemplo"));
    // Never given to a server. Its CA file serves as the wrong authority to trust.
    const TestCertificates otherAuthority;
    AppServerProcess otherNameServer(tlsServer(otherName));
    // The server is held by reference, so the cases must not outlive it. The reason has no full
    // stop, as the expected sentence adds it.
    struct Case {
        const char* name;
        AppServerProcess& server;
        net::TlsSettings tls;
        QString reason;
    };
    const QString untrusted = QStringLiteral("o certificado não foi emitido por uma autoridade certificadora confiável");
    // The first case trusts the right authority, so only the name can be at fault. The second
    // trusts a different one, and the third names no CA file, which leaves the decision to the
    // system's store.
    const Case cases[] = {
        {"a certificate for another name", otherNameServer, {.caFile = otherName.caFile()},
         QStringLiteral("o certificado não é do nome 127.0.0.1")},
        {"an authority the client does not trust", *server_, {.caFile = otherAuthority.caFile()}, untrusted},
        {"a throw-away authority against the system's", *server_, {.enabled = true}, untrusted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TNetConnection conn;
        aim(conn, c.server, c.tls);
        // Open() alone has to fail: the certificate is judged while connecting, before there is a
        // call to send.
        EXPECT_EQ(connectionError([&] { conn.Open(); }),
                  QStringLiteral("O certificado do servidor de aplicação em %1 não foi aceito e a conexão foi recusada: %2.")
                      .arg(c.server.address(), c.reason));
        EXPECT_FALSE(conn.Connected());
    }
    // Nothing reached either server as a call.
    waitForLog(otherNameServer, QStringLiteral("during the TLS handshake"));
    // This server was started for this test alone, so a call in its log could only come from here.
    // The shared server also gets calls from other tests.
    EXPECT_FALSE(otherNameServer.log().contains(QLatin1String(" call "))) << otherNameServer.log().toStdString();
}

TEST(TlsLimitsTest, AStalledHandshakeEndsAtTheReadTimeout)
{
    const TestCertificates certificates;
    AppServerProcess server(tlsServer(certificates, {QStringLiteral("--read-timeout"), QStringLiteral("1")}));
    // Silent, and a hello cut short: each holds its connection until the timeout, no longer.
    RawClient silent(server.host(), server.port());
    // Both clients connect before either is waited for, so the two timeouts run side by side.
    RawClient cutShort(server.host(), server.port());
    ASSERT_TRUE(silent.connected() && cutShort.connected());
    // A TLS record header has five bytes. These three look like the start of one, but never
    // complete a record.
    cutShort.send(QByteArray("\x16\x03\x01", 3));
    EXPECT_TRUE(silent.closedByServer(10000));
    EXPECT_TRUE(cutShort.closedByServer(10000));
    // (?s) lets the dot match line breaks, so the pattern is met only once two entries are in the
    // log, even on separate lines.
    const QString log = waitForLog(server, QStringLiteral("(?s)handshake stalled.*handshake stalled"));
    EXPECT_EQ(log.count(QStringLiteral("closed: the TLS handshake stalled for more than 1000 ms")), 2) << log.toStdString();
}

TEST(TlsLimitsTest, OneOverTheCapIsToldWhyOverTls)
{
    const TestCertificates certificates;
    AppServerProcess server(tlsServer(certificates, {QStringLiteral("--max-connections"), QStringLiteral("1")}));
    const net::TlsSettings tls{.caFile = certificates.caFile()};
    TNetConnection first;
    aim(first, server, tls);
    // This call opens the first connection, which then stays open and takes the only place under
    // the cap.
    EXPECT_EQ(ping(first), QStringLiteral("pong"));
    TNetConnection second;
    aim(second, server, tls);
    EXPECT_TRUE(connectionError([&] { ping(second); })
                    .contains(QStringLiteral("O servidor de aplicação já atende o número máximo de conexões (1).")));
    // Turning the second client away must not disturb the connection that holds the place.
    EXPECT_EQ(ping(first), QStringLiteral("pong"));
}

}  // namespace
