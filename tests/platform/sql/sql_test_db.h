#pragma once
// A fresh database of one engine with a small table T (CD, NM) for the query tests.
#include "platform/sql/database.h"

#include <QSqlDatabase>
#include <QString>
#include <string>

class SqlTestDb {
public:
    explicit SqlTestDb(const std::string& engine);
    ~SqlTestDb();
    SqlTestDb(const SqlTestDb&) = delete;
    SqlTestDb& operator=(const SqlTestDb&) = delete;

    QSqlDatabase& db() { return db_; }
    const QString& url() const { return url_; }
    DbEngine engine() const { return engineOf(db_); }
    // Runs a statement; fails the test with the database's text when it fails.
    void exec(const QString& sql);

private:
    QString url_;
    QString name_;
    QSqlDatabase db_;
};
