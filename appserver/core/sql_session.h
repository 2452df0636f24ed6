#pragma once
// One client connection's database and the statements prepared on it. A module runs the
// same few statements on every call, and preparing one costs more than running it, so each
// is prepared once and kept for the life of the connection where the engine's client allows
// (SQLite, PostgreSQL, Firebird; not through Qt's drivers, qt_backend.h). Updates are written
// for the columns they change, so the texts vary: the statements used least recently make
// room beyond a limit.
//
// A connection the database dropped (a restart of the server engine) is opened again: a
// read, or the start of a transaction, runs again at once on the new connection; anything
// else fails with a clear message and the next call finds the new connection. Only while the
// database stays out of reach do calls fail, saying so.
#include "sql_backend.h"

#include "platform/lib/errors.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <array>
#include <functional>
#include <memory>

// A statement the database refused; kind() tells the cases a caller turns into a refusal
// of its own. Code rpc::kDatabaseError.
class ESqlFailure : public EServerError {
public:
    ESqlFailure(QString message, SqlErrorKind kind);
    SqlErrorKind kind() const noexcept { return kind_; }

private:
    SqlErrorKind kind_;
};

class SqlSession {
public:
    // The handle tells which database to reach; SQLite, PostgreSQL and Firebird are then reached
    // through a connection of the session's own (sql_backend.h), opened at the first statement.
    explicit SqlSession(QSqlDatabase db);
    ~SqlSession();  // releases the statements before the connection
    SqlSession(const SqlSession&) = delete;
    SqlSession& operator=(const SqlSession&) = delete;

    DbEngine engine() const { return engine_; }

    using Statement = std::shared_ptr<SqlStatement>;

    // Runs a parameterised statement and returns it positioned before its first row. It may
    // be a kept one: the caller finishes it when done, so that its rows (and, on SQLite, its
    // read snapshot) are released.
    // Throws ESqlFailure "what: the database's text"; a statement that failed is not kept.
    // A text no engine stores as written (U+0000, a lone surrogate) is refused before it
    // reaches the database (EServerError, rpc::kApplicationError).
    Statement run(const QString& sql, const QVariantList& binds, const QString& what);

    // For an error met after run, while reading the rows of `sql`: the statement is no
    // longer kept, and the error is thrown as run throws it.
    [[noreturn]] void fail(const QString& sql, const SqlError& error, const QString& what);

    // The transaction of the connection (transaction.h). Throw ESqlFailure.
    void begin();
    void commit();
    void rollback() noexcept;
    bool inTransaction() const { return inTransaction_; }

    // A check that the next transaction runs first, inside it, before anything is written: a
    // condition the writes depend on (the caller may still write) is then read in the state
    // they are applied to, and on SQLite, whose transaction takes the write lock, nothing can
    // change it before the commit. Run once, then dropped; an empty one drops a pending check.
    // When it throws, the transaction is rolled back and begin throws that.
    void checkAtNextBegin(std::function<void()> check) { check_ = std::move(check); }

    static constexpr int kMaxKept = 64;

    // While it lives, the session's reads see one state of the database where the engine
    // gives that for less than reading statement by statement (SQLite); elsewhere, and inside
    // a transaction, each statement reads as it would without it.
    class Snapshot {
    public:
        explicit Snapshot(SqlSession& session);
        ~Snapshot();
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

    private:
        SqlSession& session_;
        bool open_;
    };

private:
    struct Kept {
        Statement statement;
        quint64 lastRun = 0;
    };
    SqlBackend& connection();
    void lose();
    Statement statementFor(const QString& sql, const QString& what);
    [[noreturn]] void raise(const SqlError& error, const QString& what);
    void keep(const QString& sql, const Statement& statement);
    void forget(const QString& sql);
    // The kept statements last found for texts held as the same data as the caller's: found
    // again without hashing a long text. Valid until kept_ changes, which clears them.
    struct Recent {
        QString sql;
        Kept* kept = nullptr;
    };
    Kept* recentlyKept(const QString& sql);
    void rememberRecent(const QString& sql, Kept* kept);
    void forgetRecent();

    QSqlDatabase db_;
    DbEngine engine_;
    std::unique_ptr<SqlBackend> backend_;
    bool opened_ = false;  // a connection was opened before (the next one is a reconnection)
    bool inTransaction_ = false;
    bool inSnapshot_ = false;
    std::function<void()> check_;
    QHash<QString, Kept> kept_;
    std::array<Recent, 4> recent_;
    int nextRecent_ = 0;
    quint64 runs_ = 0;
    // Failed statements, released at the next run: inside the failed transaction PostgreSQL
    // would refuse to free them.
    QList<Statement> retired_;
};
