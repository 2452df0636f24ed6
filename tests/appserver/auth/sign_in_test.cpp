// Server.Login on every engine: nothing but the health checks before it, one answer for a
// wrong login or password, the lock-out after failures in a row, and the reader's rights.
#include "../transport/raw_client.h"
#include "support/app_server.h"
#include "support/engines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Codes of the server's own refusals. The negative ones used below are those of JSON-RPC: -32601
// for an unknown method and -32602 for wrong parameters.
constexpr int kNotSignedIn = 3;
constexpr int kAccessDenied = 4;
constexpr int kBadCredentials = 5;
constexpr int kLoginLocked = 6;
const QString kModule = QStringLiteral("Fis01500.rdmParamFiscal.");

// A reply without an error gives 0 here and an empty text below, since Qt's JSON getters fall back
// to defaults. Expecting a nonzero code therefore also proves that an error came.
int errorCode(const QJsonObject& reply) { return reply.value("error").toObject().value("code").toInt(); }
QString errorMessage(const QJsonObject& reply) { return reply.value("error").toObject().value("message").toString(); }

// Sends one request and waits for its reply before returning, so the calls of a test reach the
// server in the order they are written.
QJsonObject call(RawClient& client, const QString& method, const QJsonArray& params = {})
{
    client.sendFrame(requestBody(method, params));
    return client.readReply();
}

class SignInTest : public ::testing::TestWithParam<std::string> {
protected:
    // Each test on each engine gets its own database and server process, so users added, logins
    // locked and rows renamed in one test do not reach the next.
    void SetUp() override
    {
        AppServerProcess::Options options;
        options.databaseUrl = freshDatabaseUrl(GetParam());
        server_ = std::make_unique<AppServerProcess>(options);
    }
    std::unique_ptr<AppServerProcess> server_;
};

TEST_P(SignInTest, OnlyTheHealthChecksAnswerBeforeASuccessfulSignIn)
{
    // false leaves the connection unsigned; without it the client is signed in as the
    // administrator from the start.
    RawClient client(*server_, false);
    EXPECT_EQ(call(client, "Server.Ping").value("result").toString(), "pong");
    EXPECT_TRUE(call(client, "Server.Modules").value("result").isArray());
    // The list ends with a method that does not exist. Before sign-in it must get the same refusal
    // as the real ones, so the reply does not reveal which methods there are.
    const auto expectRefused = [&](int code) {
        for (const char* method : {"GetParametro", "GetRelatUser", "SetParamFiscal", "GetDelRelatImpos", "Nada"}) {
            SCOPED_TRACE(method);
            const QJsonObject reply = call(client, kModule + method, {});
            EXPECT_FALSE(reply.contains("result"));
            EXPECT_EQ(errorCode(reply), code);
            if (code == kNotSignedIn) {
                EXPECT_TRUE(errorMessage(reply).contains("informe usuário e senha")) << errorMessage(reply).toStdString();
            }
        }
    };
    expectRefused(kNotSignedIn);

    // A wrong password and an unknown login get one and the same answer, and sign nobody in.
    const QJsonObject wrong = client.login(server_->adminLogin(), "nao-e-esta");
    // The unknown login is sent with a password that is right for somebody else, which must not
    // help it.
    const QJsonObject unknown = client.login("ninguem", server_->adminPassword());
    EXPECT_EQ(errorCode(wrong), kBadCredentials);
    EXPECT_EQ(errorCode(unknown), kBadCredentials);
    EXPECT_EQ(errorMessage(wrong), "Usuário ou senha inválidos.");
    EXPECT_EQ(errorMessage(unknown), errorMessage(wrong));
    // Empty texts are still a complete request and count as wrong credentials, while the next call
    // lacks the password and is refused for its parameters.
    EXPECT_EQ(errorCode(client.login("", "")), kBadCredentials);
    EXPECT_EQ(errorCode(call(client, "Server.Login", {server_->adminLogin()})), -32602);
    // Run again after the failed attempts, to show that none of them opened the connection.
    expectRefused(kNotSignedIn);

    const QJsonObject ok = client.login(server_->adminLogin(), server_->adminPassword());
    // The whole object is compared, so an extra field in the reply, for example one about the
    // password, would fail the test too.
    EXPECT_EQ(ok.value("result").toObject(),
              (QJsonObject{{"login", server_->adminLogin()}, {"name", server_->adminLogin()}, {"role", "fiscal-admin"}}));
    EXPECT_TRUE(call(client, kModule + "GetParametro").value("result").isArray());
    // Once signed in, the same unknown method gets the answer for a missing method instead of the
    // sign-in refusal.
    EXPECT_EQ(errorCode(call(client, kModule + "Nada")), -32601);

    // A failed attempt on a signed-in connection signs it out.
    EXPECT_EQ(errorCode(client.login(server_->adminLogin(), "outra")), kBadCredentials);
    // The earlier sign-in does not survive the failed one: a method that answered a moment ago is
    // refused again.
    EXPECT_EQ(errorCode(call(client, kModule + "GetParametro")), kNotSignedIn);
}

TEST_P(SignInTest, FiveFailuresInARowLockTheLoginEvenForTheRightPassword)
{
    server_->addUser("leitor", "fiscal-reader", "senha-do-leitor");
    RawClient client(*server_, false);
    // A success clears the count: four failures, a success, four more stay below the limit.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(errorCode(client.login(server_->adminLogin(), "errada")), kBadCredentials);
    // The four failures and four more make eight, well above five; this success in between is what
    // keeps the login open.
    ASSERT_TRUE(client.login(server_->adminLogin(), server_->adminPassword()).contains("result"));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(errorCode(client.login(server_->adminLogin(), "errada")), kBadCredentials);
    ASSERT_TRUE(client.login(server_->adminLogin(), server_->adminPassword()).contains("result"));

    // The fifth failure is still answered as wrong credentials. The lock shows from the sixth
    // attempt on, which here carries the right password.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(errorCode(client.login(server_->adminLogin(), "errada")), kBadCredentials) << i;
    const QJsonObject locked = client.login(server_->adminLogin(), server_->adminPassword());
    EXPECT_EQ(errorCode(locked), kLoginLocked);
    EXPECT_TRUE(errorMessage(locked).contains(server_->adminLogin())) << errorMessage(locked).toStdString();
    EXPECT_TRUE(errorMessage(locked).contains("5 minutos")) << errorMessage(locked).toStdString();
    // A new connection meets the same lock, so the count belongs to the login and not to the
    // connection that failed.
    RawClient other(*server_, false);
    EXPECT_EQ(errorCode(other.login(server_->adminLogin(), server_->adminPassword())), kLoginLocked);
    // The refused attempt has not signed this connection in either.
    EXPECT_EQ(errorCode(call(other, kModule + "GetParametro")), kNotSignedIn);

    // Other logins are not held up; an unknown login is locked alike, so locking tells nothing.
    EXPECT_EQ(other.login("leitor", "senha-do-leitor").value("result").toObject().value("role").toString(), "fiscal-reader");
    // The same five failures, then the lock on the sixth, for a login that does not exist.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(errorCode(client.login("ninguem", "errada")), kBadCredentials);
    EXPECT_EQ(errorCode(client.login("ninguem", "errada")), kLoginLocked);

    // The log comes from another process and may lag behind the replies, so the test waits for the
    // text before it looks for the rest.
    const QString log = waitForLog(*server_, "the login is locked for");
    EXPECT_TRUE(log.contains(QStringLiteral("sign-in of %1: refused, the login is locked for").arg(server_->adminLogin()))) << log.toStdString();
    // Both passwords were sent to the server in this test, so their absence shows that sign-in
    // attempts are logged without them.
    EXPECT_FALSE(log.contains(server_->adminPassword()));
    EXPECT_FALSE(log.contains("senha-do-leitor"));
}

TEST_P(SignInTest, AReaderReadsButIsRefusedEveryMethodThatChangesData)
{
    server_->addUser("leitor", "fiscal-reader", "senha-do-leitor");
    RawClient admin(*server_);
    const QJsonValue choicesBefore = call(admin, kModule + "GetRelatImpos", {"01"}).value("result");
    // Without a real result here, the comparisons at the end could pass by matching one missing
    // value with another.
    ASSERT_TRUE(choicesBefore.isObject());
    const QJsonValue parametersBefore = call(admin, kModule + "GetParametro").value("result");

    RawClient reader(*server_, false);
    ASSERT_TRUE(reader.login("leitor", "senha-do-leitor").contains("result"));
    // A delta without rows has nothing in it to object to on behalf of the data, so an access
    // refusal can only come from the role.
    const QJsonObject emptyDelta{{"format", "erp.delta/1"}, {"rows", QJsonArray{}}};
    // GetDelRelatImpos stands among the Set methods in spite of its name: the server treats it as
    // a change and refuses it to a reader.
    const struct {
        const char* method;
        QJsonArray params;
    } changes[] = {
        {"SetRelatUser", {emptyDelta}},           {"SetRelatImpos", {emptyDelta, "01"}}, {"GetDelRelatImpos", {"01"}},
        {"SetParamGeral", {emptyDelta}},          {"SetParamFiscal", {emptyDelta}},      {"SetTpOperFat", {emptyDelta}},
        {"SetBxOperComp", {emptyDelta}},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.method);
        const QJsonObject reply = call(reader, kModule + c.method, c.params);
        EXPECT_EQ(errorCode(reply), kAccessDenied);
        EXPECT_TRUE(errorMessage(reply).contains("leitor")) << errorMessage(reply).toStdString();
        EXPECT_TRUE(errorMessage(reply).contains(c.method)) << errorMessage(reply).toStdString();
    }
    // The other side of the rule: reading stays open to this role. GetImposto is given an empty
    // text because it takes one parameter, the others none.
    for (const char* method : {"GetRelatUser", "GetParametro", "GetImposto"}) {
        SCOPED_TRACE(method);
        EXPECT_TRUE(call(reader, kModule + method, QString(method) == "GetImposto" ? QJsonArray{""} : QJsonArray{}).contains("result"));
    }
    // Read through the reader's own connection, and then again through the administrator's, so
    // both must see the data as it was.
    EXPECT_EQ(call(reader, kModule + "GetRelatImpos", {"01"}).value("result"), choicesBefore);
    // Nothing was changed or deleted.
    EXPECT_EQ(call(admin, kModule + "GetRelatImpos", {"01"}).value("result"), choicesBefore);
    EXPECT_EQ(call(admin, kModule + "GetParametro").value("result"), parametersBefore);
}

// A screen keeps its connection for hours: a role taken away, or a user removed, stops the
// changes of a connection signed in before, at its next change.
TEST_P(SignInTest, ARoleTakenAwayStopsTheChangesOfAConnectionAlreadySignedIn)
{
    server_->addUser("maria", "fiscal-admin", "senha-da-maria");
    RawClient client(*server_, false);
    ASSERT_TRUE(client.login("maria", "senha-da-maria").contains("result"));
    const QJsonArray tax{"01"};
    // The call has to succeed first, so that the refusal further down can be put down to the role
    // and not to the call.
    const QJsonObject before = call(client, kModule + "GetDelRelatImpos", tax);
    ASSERT_TRUE(before.contains("result")) << QJsonDocument(before).toJson().toStdString();

    // The role is changed by the server's command-line tool, outside the open connection, which
    // does not sign in again at any point of this test.
    ASSERT_EQ(server_->runTool({"user", "role", "maria", "fiscal-reader"}, {}), 0);
    const QJsonObject demoted = call(client, kModule + "GetDelRelatImpos", tax);
    EXPECT_EQ(errorCode(demoted), kAccessDenied);
    EXPECT_TRUE(errorMessage(demoted).contains("fiscal-reader")) << errorMessage(demoted).toStdString();
    // Only changes are stopped. The connection is still signed in and goes on reading.
    EXPECT_TRUE(call(client, kModule + "GetRelatUser").contains("result"));

    ASSERT_EQ(server_->runTool({"user", "role", "maria", "fiscal-admin"}, {}), 0);
    // The role works again at once and without a new sign-in, so it is looked up at each change
    // and not kept from the login.
    EXPECT_TRUE(call(client, kModule + "GetDelRelatImpos", tax).contains("result"));
    ASSERT_EQ(server_->runTool({"user", "remove", "maria"}, {}), 0);
    const QJsonObject removed = call(client, kModule + "GetDelRelatImpos", tax);
    // A removed user gets the access refusal and not the one for a missing sign-in; the message
    // tells the two cases apart.
    EXPECT_EQ(errorCode(removed), kAccessDenied);
    EXPECT_TRUE(errorMessage(removed).contains("não está mais cadastrado")) << errorMessage(removed).toStdString();
}

// The stored role stops a change whatever the change: one that would write, one that is
// refused for its own content and one that changes nothing all get the role's refusal, and a
// role given back lets the same change through.
TEST_P(SignInTest, ARoleTakenAwayStopsEveryKindOfDeltaFirst)
{
    server_->addUser("joana", "fiscal-admin", "senha-da-joana");
    RawClient client(*server_, false);
    ASSERT_TRUE(client.login("joana", "senha-da-joana").contains("result"));
    // The real fields and first row are used, so that the rename is a valid change and can be
    // applied at the end.
    const QJsonObject reports = call(client, kModule + "GetRelatUser").value("result").toObject();
    const QJsonArray fields = reports.value("fields").toArray();
    const QJsonArray first = reports.value("rows").toArray().at(0).toArray();
    // Names and values are paired by position below, which works only if the row has one value per
    // field.
    ASSERT_EQ(fields.size(), first.size());
    QJsonObject before;
    // Rows arrive as plain arrays, but a change names its columns, so the row is turned into an
    // object keyed by field name.
    for (int i = 0; i < fields.size(); ++i) before.insert(fields[i].toObject().value("name").toString(), first[i]);
    QJsonObject after = before;
    // Only this column differs between old and new; everything else still describes the stored
    // row.
    after.insert("DSRELATORIO", "Renomeado por quem não pode mais");
    // Wraps a list of changes in the envelope the server expects. An empty list gives a valid
    // delta that changes nothing.
    const auto delta = [&](const QJsonArray& changes) {
        return QJsonObject{{"format", "erp.delta/1"}, {"table", "RELATUSER"}, {"fields", fields}, {"changes", changes}};
    };
    const QJsonObject rename = delta({QJsonObject{{"kind", "update"}, {"old", before}, {"new", after}}});
    // From a delta that would be applied to one that lacks table, fields and changes. If the
    // content were checked before the role, the last ones would get another error code.
    const struct {
        const char* name;
        QJsonObject delta;
    } cases[] = {
        {"a change", rename},
        {"nothing to change", delta({})},
        {"an unknown kind of change", delta({QJsonObject{{"kind", "renomear"}, {"old", before}, {"new", after}}})},
        {"not a delta", QJsonObject{{"format", "erp.delta/1"}}},
    };
    // The role is taken away after the rows were read, while the connection stays open, so the
    // refusals cannot come from the sign-in.
    ASSERT_EQ(server_->runTool({"user", "role", "joana", "fiscal-reader"}, {}), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject reply = call(client, kModule + "SetRelatUser", {c.delta});
        EXPECT_EQ(errorCode(reply), kAccessDenied);
        EXPECT_TRUE(errorMessage(reply).contains("fiscal-reader")) << errorMessage(reply).toStdString();
    }
    // The full reply is compared with the one read at the start, so not even the valid rename may
    // have slipped through.
    EXPECT_EQ(call(client, kModule + "GetRelatUser").value("result").toObject(), reports);

    ASSERT_EQ(server_->runTool({"user", "role", "joana", "fiscal-admin"}, {}), 0);
    // The very delta refused above now applies one change. Its old values still fit the row
    // because nothing was written in between.
    EXPECT_EQ(call(client, kModule + "SetRelatUser", {rename}).value("result").toObject(), QJsonObject({{"applied", 1}}));
    // The count alone could be wrong, so the reports are read once more and must differ from the
    // first reading.
    EXPECT_NE(call(client, kModule + "GetRelatUser").value("result").toObject(), reports);
}

// The whole suite runs once for each engine that testEngines() returns, and GetParam() carries
// that engine into SetUp.
INSTANTIATE_TEST_SUITE_P(Engines, SignInTest, ::testing::ValuesIn(testEngines()), EngineParamName());

}  // namespace
