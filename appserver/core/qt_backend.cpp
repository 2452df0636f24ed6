/*
 * Runs statements through a QSqlDatabase handle with Qt's own query class. The backend keeps a
 * copy of the handle, each statement owns the query made on it, and Qt's errors are turned into
 * SqlError. A flag set by begin and cleared by commit or rollback tells whether a transaction is
 * open, so that destroying the backend undoes an unfinished one.
 */
#include "qt_backend.h"

#include "platform/lib/errors.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// The drivers tell a lost connection apart; the engines' codes of the other cases differ by
// driver, and are left as they are.
SqlErrorKind kindOf(const QSqlError& e)
{
    return e.type() == QSqlError::ConnectionError ? SqlErrorKind::ConnectionLost : SqlErrorKind::Other;
}

SqlError errorOf(const QSqlError& e)
{
    const QString db = e.databaseText().trimmed();
    return SqlError{kindOf(e), db.isEmpty() ? e.driverText().trimmed() : db};
}

class QtStatement : public SqlStatement {
public:
    QtStatement(std::unique_ptr<QSqlQuery> q) : q_(std::move(q)) {}

    bool exec(const QVariantList& binds) override
    {
        error_ = {};
        for (int i = 0; i < binds.size(); ++i) q_->bindValue(i, binds[i]);
        if (q_->exec()) return true;
        error_ = errorOf(q_->lastError());
        return false;
    }

    bool next() override
    {
        if (q_->next()) return true;
        // error_ was cleared by exec, so it stays None when the rows simply ended.
        if (q_->lastError().isValid()) error_ = errorOf(q_->lastError());
        return false;
    }

    QVariant value(int column) const override { return q_->value(column); }
    int rowsAffected() const override { return q_->numRowsAffected(); }
    void finish() override { q_->finish(); }
    bool isActive() const override { return q_->isActive(); }

private:
    std::unique_ptr<QSqlQuery> q_;
};

class QtBackend : public SqlBackend {
public:
    explicit QtBackend(QSqlDatabase db) : db_(std::move(db)) {}
    ~QtBackend() override { rollback(); }

    std::unique_ptr<SqlStatement> prepare(const QString& sql) override
    {
        auto q = std::make_unique<QSqlQuery>(db_);
        // Set before the query runs: rows are read once and in order, so the driver need not keep
        // those already passed.
        q->setForwardOnly(true);
        if (!q->prepare(sql)) {
            error_ = errorOf(q->lastError());
            return nullptr;
        }
        return std::make_unique<QtStatement>(std::move(q));
    }

    bool begin() override
    {
        if (db_.transaction()) {
            open_ = true;
            return true;
        }
        error_ = errorOf(db_.lastError());
        return false;
    }

    bool commit() override
    {
        // After a failed commit open_ stays true, so a later rollback, or the destructor's, still
        // reaches the driver.
        if (!db_.commit()) {
            error_ = errorOf(db_.lastError());
            return false;
        }
        open_ = false;
        return true;
    }

    void rollback() override
    {
        if (!open_) return;
        db_.rollback();
        open_ = false;
    }

    bool keepsStatements() const override { return false; }

private:
    QSqlDatabase db_;
    bool open_ = false;
};

}  // namespace

std::unique_ptr<SqlBackend> openQtBackend(QSqlDatabase db, bool reopen)
{
    // Copies of a QSqlDatabase share one connection, so this closes it for the caller's handle
    // too.
    if (reopen) db.close();
    if (!db.isOpen() && !db.open()) throw EDatabaseError(db.lastError().text());
    return std::make_unique<QtBackend>(std::move(db));
}

