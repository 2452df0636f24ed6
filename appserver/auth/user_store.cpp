/*
 * Reads and changes the rows of USUARIOERP through the session it is given, with values always
 * bound and never put into the SQL text. Lookups of one login share rowOfLogin, which tells a
 * missing row from a failed read. Changes go through write, one transaction each, and the number
 * of rows touched tells setPassword, setRole and remove whether the login was there.
 */
#include "user_store.h"

#include "core/packet_query.h"
#include "core/transaction.h"

#include <QRegularExpression>
#include <QScopeGuard>

namespace {
const QString kRead = QStringLiteral("Erro ao ler os usuários");

// The row of one login, as `read` takes it from the statement; none when no user has it.
template <typename Read>
auto rowOfLogin(SqlSession& session, const QString& sql, const QString& login, Read read)
    -> std::optional<decltype(read(std::declval<SqlStatement&>()))>
{
    // The guard below finishes the statement on every way out, an exception included. It is
    // declared after st so that it runs while st still exists.
    const SqlSession::Statement st = session.run(sql, {login}, kRead);
    const auto done = qScopeGuard([&st] { st->finish(); });
    if (!st->next()) {
        // next is false both at the end of the rows and on an error; without this test a failed
        // read would pass for an unknown login.
        if (st->error().isValid()) session.fail(sql, st->error(), kRead);
        return std::nullopt;
    }
    // The values are copied out while the statement stands on the row, before the guard finishes
    // it.
    return read(*st);
}
}  // namespace

// Only unaccented letters count: maria.2 is accepted, joão is not.
bool isValidLogin(const QString& login)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._@-]{1,40}$"));
    return pattern.match(login).hasMatch();
}

std::optional<UserRecord> UserStore::find(const QString& login)
{
    // A login that could not have been stored through the user command is answered without a
    // query. roleOf has no such test and asks the database.
    if (!isValidLogin(login)) return std::nullopt;
    static const QString sql = QStringLiteral("SELECT CDLOGIN, NMUSUARIO, IDPAPEL, DSSENHAHASH FROM USUARIOERP WHERE CDLOGIN = ?");
    return rowOfLogin(session_, sql, login, [](SqlStatement& st) {
        return UserRecord{.login = st.value(0).toString(),
                          .name = st.value(1).toString(),
                          .role = st.value(2).toString(),
                          .passwordHash = st.value(3).toString()};
    });
}

std::optional<QString> UserStore::roleOf(const QString& login)
{
    static const QString sql = QStringLiteral("SELECT IDPAPEL FROM USUARIOERP WHERE CDLOGIN = ?");
    return rowOfLogin(session_, sql, login, [](SqlStatement& st) { return st.value(0).toString(); });
}

QList<UserRecord> UserStore::list()
{
    static const QString sql = QStringLiteral("SELECT CDLOGIN, NMUSUARIO, IDPAPEL FROM USUARIOERP ORDER BY CDLOGIN");
    const SqlSession::Statement st = session_.run(sql, {}, kRead);
    const auto done = qScopeGuard([&st] { st->finish(); });
    QList<UserRecord> users;
    while (st->next())
        users << UserRecord{.login = st->value(0).toString(), .name = st->value(1).toString(), .role = st->value(2).toString(), .passwordHash = {}};
    // An error in the middle of the rows also ends the loop, and the list would look complete but
    // be short.
    if (st->error().isValid()) session_.fail(sql, st->error(), kRead);
    return users;
}

// Commits only when the statement did not throw, and returns the rows it changed. Each call is a
// transaction of its own, so two calls are not undone together.
int UserStore::write(const QString& sql, const QVariantList& binds, const QString& what)
{
    Transaction tx(session_);
    const int rows = execStatement(session_, sql, binds, what);
    tx.commit();
    return rows;
}

// Expects a login that isValidLogin accepts: find answers none for any other, so the test here
// would not stop it.
bool UserStore::add(const UserRecord& user)
{
    // Checked first so that an existing login is told apart from any other refusal; the key
    // still refuses a login added by someone else in between.
    if (find(user.login)) return false;
    write(QStringLiteral("INSERT INTO USUARIOERP (CDLOGIN, NMUSUARIO, IDPAPEL, DSSENHAHASH) VALUES (?, ?, ?, ?)"),
          {user.login, user.name, user.role, user.passwordHash}, QStringLiteral("Erro ao incluir o usuário"));
    return true;
}

// True when exactly one row changed. The values are bound in the order of the question marks, the
// new one before the login, as in setRole.
bool UserStore::setPassword(const QString& login, const QString& passwordHash)
{
    return write(QStringLiteral("UPDATE USUARIOERP SET DSSENHAHASH = ? WHERE CDLOGIN = ?"), {passwordHash, login},
                 QStringLiteral("Erro ao alterar a senha do usuário")) == 1;
}

bool UserStore::setRole(const QString& login, const QString& role)
{
    return write(QStringLiteral("UPDATE USUARIOERP SET IDPAPEL = ? WHERE CDLOGIN = ?"), {role, login},
                 QStringLiteral("Erro ao alterar o papel do usuário")) == 1;
}

bool UserStore::remove(const QString& login)
{
    return write(QStringLiteral("DELETE FROM USUARIOERP WHERE CDLOGIN = ?"), {login}, QStringLiteral("Erro ao excluir o usuário")) == 1;
}
