#pragma once
// One client connection's database and the statements prepared on it. A module runs the
// same few statements on every call, and preparing one costs more than running it, so each
// is prepared once and kept for the life of the connection. Kept only where the driver's
// prepared statement does not depend on the transaction it first ran in (SQLite,
// PostgreSQL); Firebird's driver holds on to that transaction, so there each run prepares
// its statement afresh, as any other engine does. Updates are written for the columns they
// change, so the texts vary: the statements used least recently make room beyond a limit.
#include "platform/sql/database.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <memory>

class SqlSession {
public:
    explicit SqlSession(QSqlDatabase db);
    ~SqlSession();  // releases the statements while the database handle is still open
    SqlSession(const SqlSession&) = delete;
    SqlSession& operator=(const SqlSession&) = delete;

    QSqlDatabase& database() { return db_; }
    DbEngine engine() const { return engine_; }

    using Statement = std::shared_ptr<QSqlQuery>;

    // Runs a parameterised statement (forward-only) and returns it positioned before its
    // first row. It may be a kept one: the caller finishes it when done, so that its cursor
    // (and, on SQLite, its read snapshot) is released.
    // Throws EServerError(kDatabaseError) "what: the database's text"; a statement that
    // failed is not kept.
    Statement run(const QString& sql, const QVariantList& binds, const QString& what);

    // For an error met after run, while reading the rows of `sql`: the statement is no
    // longer kept, and the error is thrown as run throws it.
    [[noreturn]] void fail(const QString& sql, const QSqlError& error, const QString& what);

    static constexpr int kMaxKept = 64;

private:
    struct Kept {
        Statement statement;
        quint64 lastRun = 0;
    };
    void keep(const QString& sql, const Statement& statement);
    void forget(const QString& sql);

    QSqlDatabase db_;
    DbEngine engine_;
    bool keeps_;
    QHash<QString, Kept> kept_;
    quint64 runs_ = 0;
    // Failed statements, released at the next run: inside the failed transaction PostgreSQL
    // would refuse to free them.
    QList<Statement> retired_;
};
