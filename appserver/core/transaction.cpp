#include "transaction.h"

#include "remote_module.h"
#include "sql_value.h"

#include "platform/lib/errors.h"
#include "platform/sql/database.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
[[noreturn]] void fail(const QString& what, const QSqlError& error)
{
    throw EServerError(QStringLiteral("%1: %2").arg(what, databaseErrorText(error)), rpc::kDatabaseError);
}
}  // namespace

Transaction::Transaction(QSqlDatabase& db) : db_(db)
{
    // SQLite: take the write lock at once. A deferred transaction that reads first and
    // writes later fails without waiting when another connection wrote in between.
    if (engineOf(db_) == DbEngine::SQLite) {
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) fail(QStringLiteral("Não foi possível iniciar a transação"), q.lastError());
        immediate_ = true;
    } else if (!db_.transaction()) {
        fail(QStringLiteral("Não foi possível iniciar a transação"), db_.lastError());
    }
    open_ = true;
}

Transaction::~Transaction()
{
    if (!open_) return;
    if (immediate_) {
        QSqlQuery q(db_);
        q.exec(QStringLiteral("ROLLBACK"));
    } else {
        db_.rollback();
    }
}

void Transaction::commit()
{
    if (immediate_) {
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("COMMIT"))) fail(QStringLiteral("Não foi possível confirmar a transação"), q.lastError());
    } else if (!db_.commit()) {
        fail(QStringLiteral("Não foi possível confirmar a transação"), db_.lastError());
    }
    open_ = false;
}
