#pragma once
// The database floors: the statements a call runs, sent to the engine through its own C
// client library, prepared once, with every value of every row read.
#include <QString>
#include <QStringList>

#include <memory>

namespace bench {

class DirectDb {
public:
    virtual ~DirectDb() = default;
    // Prepares the statements; runSelects runs them all, in order, in one read transaction.
    virtual void prepareSelects(const QStringList& selects) = 0;
    virtual void runSelects() = 0;
};

// SQLite as the server opens its file (WAL, synchronous=NORMAL).
class DirectSqlite : public DirectDb {
public:
    explicit DirectSqlite(const QString& path);
    ~DirectSqlite() override;
    void prepareSelects(const QStringList& selects) override;
    void runSelects() override;
    // UPDATE table SET column = ? WHERE key = ? AND column = ?, committed: the write of one
    // changed field with its optimistic check.
    void prepareUpdate(const QString& table, const QString& column, const QString& key);
    void updateCommit(const QString& keyValue, const QString& oldValue, const QString& newValue);
    void exec(const QString& sql);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// PostgreSQL through libpq; url as erp-appserver takes it, the password from ERP_DB_PASSWORD.
std::unique_ptr<DirectDb> openPostgres(const QString& url);
// Firebird through its client library (fbclient).
std::unique_ptr<DirectDb> openFirebird(const QString& url);

}  // namespace bench
