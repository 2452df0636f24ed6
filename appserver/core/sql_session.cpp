#include "sql_session.h"

#include "remote_module.h"
#include "sql_value.h"

#include "platform/lib/errors.h"

SqlSession::SqlSession(QSqlDatabase db)
    : db_(std::move(db)), engine_(engineOf(db_)), keeps_(engine_ == DbEngine::SQLite || engine_ == DbEngine::PostgreSQL)
{
}

SqlSession::~SqlSession()
{
    retired_.clear();
    kept_.clear();
}

SqlSession::Statement SqlSession::run(const QString& sql, const QVariantList& binds, const QString& what)
{
    retired_.clear();
    ++runs_;
    Statement st;
    if (keeps_) {
        const auto it = kept_.find(sql);
        // One still being read (the same statement run again before its rows were all
        // read) is not disturbed: this run gets a statement of its own.
        if (it != kept_.end() && !it->statement->isActive()) {
            st = it->statement;
            it->lastRun = runs_;
        }
    }
    if (!st) {
        st = std::make_shared<QSqlQuery>(db_);
        st->setForwardOnly(true);
        if (!st->prepare(sql))
            throw EServerError(QStringLiteral("%1: %2").arg(what, databaseErrorText(st->lastError())), rpc::kDatabaseError);
        if (keeps_ && !kept_.contains(sql)) keep(sql, st);
    }
    for (int i = 0; i < binds.size(); ++i) st->bindValue(i, binds[i]);
    if (!st->exec()) fail(sql, st->lastError(), what);
    return st;
}

void SqlSession::fail(const QString& sql, const QSqlError& error, const QString& what)
{
    const QString text = databaseErrorText(error);
    forget(sql);
    throw EServerError(QStringLiteral("%1: %2").arg(what, text), rpc::kDatabaseError);
}

void SqlSession::keep(const QString& sql, const Statement& statement)
{
    if (kept_.size() >= kMaxKept) {
        auto oldest = kept_.begin();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->lastRun < oldest->lastRun) oldest = it;
        retired_.append(oldest->statement);
        kept_.erase(oldest);
    }
    kept_.insert(sql, Kept{statement, runs_});
}

void SqlSession::forget(const QString& sql)
{
    const auto it = kept_.find(sql);
    if (it == kept_.end()) return;
    retired_.append(it->statement);
    kept_.erase(it);
}
