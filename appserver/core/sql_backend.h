#pragma once
// The connection of a session to its database, through the engine's own client library:
// statements prepared once and run many times with bound parameters, and transactions.
// One backend per engine; the session above them keeps statements, reconnects and turns
// failures into the messages the user reads.
#include "platform/sql/database.h"

#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

// A UTF-8 text of the database as a string, a leading U+FEFF included (QString::fromUtf8
// would take it for a byte-order mark and drop it).
QString textFromUtf8(const char* data, qsizetype size);

// What went wrong, as far as the caller needs to tell cases apart.
enum class SqlErrorKind {
    None,
    Other,
    ConnectionLost,  // the connection is gone; it has to be opened again
    Unique,          // a key or unique value that another row already holds
    NotNull,
    ForeignKey,
    Check,
    Conflict,        // another transaction changed the row at the same time
    Busy,            // the database stayed locked by another writer too long
};

struct SqlError {
    SqlErrorKind kind = SqlErrorKind::None;
    QString text;  // the database's own text

    bool isValid() const { return kind != SqlErrorKind::None; }
};

// One prepared statement and, once run, its rows.
class SqlStatement {
public:
    virtual ~SqlStatement() = default;
    // Runs with the parameters in order (null QVariant: SQL null). False: see error().
    virtual bool exec(const QVariantList& binds) = 0;
    // The next row; false at the end or on an error met while fetching (error() is set).
    virtual bool next() = 0;
    virtual QVariant value(int column) const = 0;
    // The column's value when the engine holds it as UTF-8 text that value() gives as it is
    // (textFromUtf8), seen where the engine keeps it until the next row: no copy is made.
    // False for null and every other kind, which only value() gives.
    virtual bool utf8Text(int column, QByteArrayView* text) const;
    virtual int rowsAffected() const = 0;
    // Releases the rows (and on SQLite the read snapshot); the statement can run again.
    virtual void finish() = 0;
    // Ran and not finished yet.
    virtual bool isActive() const = 0;

    const SqlError& error() const { return error_; }

protected:
    SqlError error_;
};

class SqlBackend {
public:
    virtual ~SqlBackend() = default;
    // Null when the statement cannot be prepared (see error()).
    virtual std::unique_ptr<SqlStatement> prepare(const QString& sql) = 0;
    virtual bool begin() = 0;
    virtual bool commit() = 0;
    virtual void rollback() = 0;
    // Whether a statement prepared now keeps working, and a kept one may run now.
    virtual bool keepsStatements() const = 0;
    // Reads that see one state of the database until endSnapshot, where the engine gives
    // that for less than reading statement by statement. False: each statement reads alone.
    virtual bool beginSnapshot() { return false; }
    virtual void endSnapshot() {}

    const SqlError& error() const { return error_; }

protected:
    SqlError error_;
};

// Opens a backend on the database that the handle describes (engine, file or server, user,
// password). SQLite, PostgreSQL and Firebird get a connection of their own and the handle is
// closed; other engines run through the handle (Qt's driver), opened again when `reopen`.
// Throws EDatabaseError with the client library's reason when the database is out of reach.
std::unique_ptr<SqlBackend> openBackend(QSqlDatabase& db, bool reopen = false);
