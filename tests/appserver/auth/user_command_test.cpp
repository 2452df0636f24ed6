// erp-appserver user add|passwd|role|remove|list on every engine: what it stores, what a
// sign-in then meets, and the password kept off the command line and out of the database.
#include "../transport/raw_client.h"
#include "support/app_server.h"
#include "support/engines.h"

#include "platform/sql/database.h"

#include <QFile>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Qt gives an empty object or a zero for a member that is absent, so a reply without an error
// reads as 0 here, and one without a result gives an empty role below. A test expecting code 5
// thus fails when the sign-in passes.
int errorCode(const QJsonObject& reply) { return reply.value("error").toObject().value("code").toInt(); }
QString roleOf(const QJsonObject& reply) { return reply.value("result").toObject().value("role").toString(); }

class UserCommandTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // Each test gets its own fresh database on the engine under test. No administrator is
        // created, because the tests expect the first list to be empty.
        AppServerProcess::Options options;
        options.databaseUrl = freshDatabaseUrl(GetParam());
        options.createAdmin = false;
        server_ = std::make_unique<AppServerProcess>(options);
    }
    // Runs erp-appserver user ARGS with the password, if any, in ERP_USER_PASSWORD.
    int user(const QStringList& args, const QString& password = {}, QString* out = nullptr, QString* err = nullptr)
    {
        // The variable is set even when no password is given, then with an empty value; the "no
        // password" case below rests on that being refused.
        QStringList env{QStringLiteral("ERP_USER_PASSWORD=") + password};
        return server_->runTool(QStringList{"user"} + args, env, out, err);
    }
    QString storedHash(const QString& login)
    {
        // Qt keeps connections by name for the whole process, so each call takes a new one and
        // cannot replace a connection still in use.
        const QString name = QStringLiteral("users-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        QString hash;
        {
            // The inner block destroys the query and the database handle before the connection is
            // closed by name; Qt warns about a connection removed while handles to it live.
            QSqlDatabase db = openDatabase(DbSettings::parse(server_->databaseUrl()), name);
            QSqlQuery q(db);
            q.prepare("SELECT DSSENHAHASH FROM USUARIOERP WHERE CDLOGIN = ?");
            q.addBindValue(login);
            if (q.exec() && q.next()) hash = q.value(0).toString();
        }
        closeDatabase(name);
        return hash;
    }
    std::unique_ptr<AppServerProcess> server_;
};

TEST_P(UserCommandTest, ManagesTheUsersThatSignIn)
{
    // The sample brings no user with a known password: none at all.
    QString out, err;
    ASSERT_EQ(user({"list"}, {}, &out, &err), 0) << err.toStdString();
    EXPECT_EQ(out, "");

    ASSERT_EQ(user({"add", "maria", "--name", "Maria Souza", "--role", "fiscal-admin"}, "primeira-senha", &out, &err), 0) << err.toStdString();
    EXPECT_EQ(out.trimmed(), "user maria added, role fiscal-admin");
    ASSERT_EQ(user({"add", "joao"}, "senha-do-joao"), 0);
    EXPECT_NE(user({"add", "maria"}, "outra", nullptr, &err), 0);
    EXPECT_TRUE(err.contains("exists already")) << err.toStdString();
    ASSERT_EQ(user({"list"}, {}, &out), 0);
    // The columns are login, role and name. Joao was added second without options, so this line
    // also checks the order by login, the default role and the login standing in for the name.
    EXPECT_EQ(out, "joao\tfiscal-reader\tjoao\nmaria\tfiscal-admin\tMaria Souza\n");

    // Only a salted Argon2id hash is stored.
    const QString hash = storedHash("maria");
    EXPECT_TRUE(hash.startsWith("$argon2id$")) << hash.toStdString();
    EXPECT_FALSE(hash.contains("primeira-senha"));

    RawClient client(*server_, false);
    EXPECT_EQ(roleOf(client.login("maria", "primeira-senha")), "fiscal-admin");
    ASSERT_EQ(user({"passwd", "maria"}, "segunda-senha"), 0);
    // Code 5 is expected for an outdated password here and for a removed user further down, so the
    // reply does not tell the two apart.
    EXPECT_EQ(errorCode(client.login("maria", "primeira-senha")), 5);
    EXPECT_EQ(roleOf(client.login("maria", "segunda-senha")), "fiscal-admin");
    EXPECT_NE(storedHash("maria"), hash);

    ASSERT_EQ(user({"role", "maria", "fiscal-reader"}), 0);
    // A change of role must leave the password as it was.
    EXPECT_EQ(roleOf(client.login("maria", "segunda-senha")), "fiscal-reader");
    ASSERT_EQ(user({"remove", "maria"}), 0);
    EXPECT_EQ(errorCode(client.login("maria", "segunda-senha")), 5);
    EXPECT_NE(user({"remove", "maria"}, {}, nullptr, &err), 0);
    EXPECT_TRUE(err.contains("no user maria")) << err.toStdString();
}

TEST_P(UserCommandTest, RefusesWrongUsageAndAnEmptyPassword)
{
    // Status 2 stands for a command that is written wrongly, status 1 for a well-formed one that
    // lacks its password.
    const struct {
        QStringList args;
        int status;
        const char* inError;
    } cases[] = {
        {{"add", "ana"}, 1, "no password"},  // nothing on standard input, no ERP_USER_PASSWORD
        {{"add", "ana", "--role", "chefe"}, 2, "unknown role"},
        {{"add", "ana e bia"}, 2, "invalid login"},
        {{"add", "ana", "senha"}, 2, "expected: user add"},
        {{"role", "ana"}, 2, "expected: user role"},
        {{"apaga", "ana"}, 2, "unknown user command"},
        {{"list", "--role", "fiscal-admin"}, 2, "--name and --role belong to 'user add'"},
        {{}, 2, "add, passwd, role, remove or list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QString err;
        EXPECT_EQ(user(c.args, {}, nullptr, &err), c.status);
        EXPECT_TRUE(err.contains(c.inError)) << err.toStdString();
    }
    // None of the refused commands may have left a user behind.
    QString out;
    ASSERT_EQ(user({"list"}, {}, &out), 0);
    EXPECT_EQ(out, "");

    // A mistake is told before any database is opened: no SQLite file is made for it.
    if (GetParam() == "sqlite") {
        const QString missing = server_->sqlitePath() + QStringLiteral(".nenhum");
        QString err;
        // This calls runTool directly because user() puts "user" first, while the database option
        // has to come before it here.
        EXPECT_EQ(server_->runTool({"--database", "sqlite:" + missing, "user", "apaga", "ana"}, {}, nullptr, &err), 2);
        EXPECT_FALSE(QFile::exists(missing));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, UserCommandTest, ::testing::ValuesIn(testEngines()), EngineParamName());

}  // namespace
