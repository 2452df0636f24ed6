/*
 * Carries out the user commands by running the same function twice: once without a session, to
 * check the words and options, and once with the database open, to do the work. Mistakes of usage
 * and refusals travel as CommandError, database and other program errors as EErp. runUserCommand
 * turns both into an exit status and one message on stderr, after the connection is closed.
 */
#include "user_command.h"

#include "password_hash.h"
#include "roles.h"
#include "user_store.h"

#include "schema/schema.h"

#include "platform/lib/errors.h"
#include "platform/lib/secret_input.h"

#include <QProcessEnvironment>

#include <cstdio>
#include <optional>

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Thrown by usage and failed and caught in runUserCommand. It is separate from EErp because it
// carries the exit status with it.
struct CommandError {
    int status;
    QString message;
};

[[noreturn]] void usage(const QString& message) { throw CommandError{kUsage, message}; }
[[noreturn]] void failed(const QString& message) { throw CommandError{kFailed, message}; }

void out(const QString& line) { std::printf("%s\n", line.toLocal8Bit().constData()); }

// Like checkedRole, hands back its argument or throws, so the result can be used without another
// test.
QString checkedLogin(const QString& login)
{
    if (!isValidLogin(login)) usage(QStringLiteral("invalid login '%1': 1 to 40 letters, digits or . _ @ -").arg(login));
    return login;
}

QString checkedRole(const QString& role)
{
    if (!isRole(role)) usage(QStringLiteral("unknown role '%1' (expected %2)").arg(role, allRoles().join(QLatin1String(" or "))));
    return role;
}

// From ERP_USER_PASSWORD, else standard input (asked twice on a terminal).
QString newPassword(const QString& login)
{
    // A variable that is set but empty counts as absent, and the password is then read from the
    // input.
    const QString fromEnvironment = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ERP_USER_PASSWORD"));
    QString password = fromEnvironment;
    if (password.isEmpty()) {
        const std::optional<QString> typed = readSecret(QStringLiteral("Password for %1: ").arg(login));
        if (!typed) failed(QStringLiteral("no password: set ERP_USER_PASSWORD or give it on standard input"));
        password = *typed;
        // Piped input is read once, since the second read happens only on a terminal. Input that
        // ends before the repetition counts as an empty text, which differs from any password
        // typed before.
        if (inputIsTerminal() && readSecret(QStringLiteral("Repeat the password: ")).value_or(QString()) != password)
            failed(QStringLiteral("the passwords differ"));
    }
    // Catches an empty line from a pipe, or two empty answers on a terminal.
    if (password.isEmpty()) failed(QStringLiteral("the password must not be empty"));
    return password;
}

// The count includes the verb: 'passwd LOGIN' is 2. Each branch calls this before reading
// words.at(1) or at(2), which must not go past the end of the list.
void expectWords(const QStringList& words, qsizetype count, const QString& form)
{
    if (words.size() != count) usage(QStringLiteral("expected: user %1").arg(form));
}

// Without a session it only checks the usage, so that a mistake is told before any database
// is opened (or a SQLite file created).
void run(SqlSession* session, const UserCommand& c)
{
    // Stays empty in the checking pass. A branch has to finish its usage checks, then return when
    // there is no store, and only after that touch the users; a new verb needs the same order.
    std::optional<UserStore> store;
    if (session) store.emplace(*session);
    // With no words at all this is an empty text, which reaches the last branch and gets the list
    // of commands.
    const QString verb = c.words.value(0);
    // Tested before the verb itself, so an unknown verb with --role is answered with this message.
    if (verb != QLatin1String("add") && (!c.name.isEmpty() || !c.role.isEmpty()))
        usage(QStringLiteral("--name and --role belong to 'user add'"));
    if (verb == QLatin1String("add")) {
        expectWords(c.words, 2, QStringLiteral("add LOGIN [--name NAME] [--role ROLE]"));
        const QString login = checkedLogin(c.words.at(1));
        // Without --role the user gets the reading role; a default goes through the same check as
        // a given value.
        const QString role = checkedRole(c.role.isEmpty() ? kRoleReader : c.role);
        const QString name = c.name.isEmpty() ? login : c.name;
        if (name.size() > kMaxUserNameLength) usage(QStringLiteral("the name has more than %1 characters").arg(kMaxUserNameLength));
        if (!store) return;
        UserStore& users = *store;
        // Asked before the password, so nobody types one for a login that is already taken. The
        // result of add is still tested below, as the login may be taken while the password is
        // being typed.
        if (users.find(login)) failed(QStringLiteral("the user %1 exists already").arg(login));
        const UserRecord user{.login = login, .name = name, .role = role, .passwordHash = hashPassword(newPassword(login))};
        if (!users.add(user)) failed(QStringLiteral("the user %1 exists already").arg(login));
        out(QStringLiteral("user %1 added, role %2").arg(login, role));
    } else if (verb == QLatin1String("passwd")) {
        expectWords(c.words, 2, QStringLiteral("passwd LOGIN"));
        const QString login = checkedLogin(c.words.at(1));
        if (!store) return;
        UserStore& users = *store;
        if (!users.find(login)) failed(QStringLiteral("no user %1").arg(login));
        // The user was found above but may have been removed during the typing; the update then
        // changes no row and the command fails.
        if (!users.setPassword(login, hashPassword(newPassword(login)))) failed(QStringLiteral("no user %1").arg(login));
        out(QStringLiteral("password of %1 changed").arg(login));
    } else if (verb == QLatin1String("role")) {
        expectWords(c.words, 3, QStringLiteral("role LOGIN ROLE"));
        const QString login = checkedLogin(c.words.at(1));
        const QString role = checkedRole(c.words.at(2));
        if (!store) return;
        if (!store->setRole(login, role)) failed(QStringLiteral("no user %1").arg(login));
        out(QStringLiteral("user %1 has the role %2").arg(login, role));
    } else if (verb == QLatin1String("remove")) {
        expectWords(c.words, 2, QStringLiteral("remove LOGIN"));
        const QString login = checkedLogin(c.words.at(1));
        if (!store) return;
        if (!store->remove(login)) failed(QStringLiteral("no user %1").arg(login));
        out(QStringLiteral("user %1 removed").arg(login));
    } else if (verb == QLatin1String("list")) {
        expectWords(c.words, 1, QStringLiteral("list"));
        if (!store) return;
        // One line per user, separated by tabs. The record's passwordHash is empty here, as list
        // does not read it.
        for (const UserRecord& u : store->list()) out(QStringLiteral("%1\t%2\t%3").arg(u.login, u.role, u.name));
    } else {
        usage(verb.isEmpty() ? QStringLiteral("user needs a command: add, passwd, role, remove or list")
                             : QStringLiteral("unknown user command '%1' (add, passwd, role, remove or list)").arg(verb));
    }
}

}  // namespace

// The verbs, roles and default are written out by hand here and have to follow changes in run and
// in roles.h.
QString userCommandHelp()
{
    return QStringLiteral(
        "Users (the password comes from ERP_USER_PASSWORD or standard input, never the command line):\n"
        "  user add LOGIN [--name NAME] [--role ROLE]   add a user; ROLE fiscal-admin (reads and\n"
        "                          writes) or fiscal-reader (reads only, the default)\n"
        "  user passwd LOGIN       set a new password\n"
        "  user role LOGIN ROLE    change the role\n"
        "  user remove LOGIN       remove the user\n"
        "  user list               list the users: login, role, name\n");
}

int runUserCommand(const DbSettings& database, const UserCommand& command, const QString& program)
{
    const QString connection = QStringLiteral("erp-users");
    int status = kDone;
    QString message;
    try {
        // The checking pass. It throws on wrong usage, before openDatabase is reached.
        run(nullptr, command);
        {
            // The inner block ends the life of db and session before closeDatabase runs below; Qt
            // does not cleanly remove a connection that a QSqlDatabase object still refers to.
            QSqlDatabase db = openDatabase(database, connection);
            ensureSchema(db);
            SqlSession session(db);
            run(&session, command);
        }
    } catch (const CommandError& e) {
        status = e.status;
        message = e.message;
    } catch (const EErp& e) {
        status = kFailed;
        message = e.message();
    }
    // Reached after success and after the errors caught above. The connection does not exist when
    // the checking pass failed, hence the test.
    if (QSqlDatabase::contains(connection)) closeDatabase(connection);
    // An empty message means success; only wrong usage adds the hint about --help.
    if (!message.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", program.toLocal8Bit().constData(), message.toLocal8Bit().constData());
        if (status == kUsage) std::fprintf(stderr, "Try '%s --help' for more information.\n", program.toLocal8Bit().constData());
    }
    return status;
}
