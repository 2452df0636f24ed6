#include "transaction.h"

#include "remote_module.h"
#include "sql_value.h"

#include "platform/lib/errors.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
[[noreturn]] void fail(const QString& what, const QSqlError& error)
{
    throw EServerError(QStringLiteral("%1: %2").arg(what, databaseErrorText(error)), rpc::kDatabaseError);
}

// A statement of the transaction's own, run through the session so that it is prepared once.
void runControl(SqlSession& session, const QString& sql, const QString& what)
{
    session.run(sql, {}, what)->finish();
}
}  // namespace

Transaction::Transaction(SqlSession& session) : session_(session)
{
    // SQLite: take the write lock at once. A deferred transaction that reads first and
    // writes later fails without waiting when another connection wrote in between.
    if (session_.engine() == DbEngine::SQLite) {
        runControl(session_, QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("Não foi possível iniciar a transação"));
        immediate_ = true;
    } else if (!session_.database().transaction()) {
        fail(QStringLiteral("Não foi possível iniciar a transação"), session_.database().lastError());
    }
    open_ = true;
}

Transaction::~Transaction()
{
    if (!open_) return;
    if (immediate_) {
        QSqlQuery q(session_.database());
        q.exec(QStringLiteral("ROLLBACK"));
    } else {
        session_.database().rollback();
    }
}

void Transaction::commit()
{
    if (immediate_)
        runControl(session_, QStringLiteral("COMMIT"), QStringLiteral("Não foi possível confirmar a transação"));
    else if (!session_.database().commit())
        fail(QStringLiteral("Não foi possível confirmar a transação"), session_.database().lastError());
    open_ = false;
}
