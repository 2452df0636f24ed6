/*
 * Builds a throwaway database under a connection name of its own, so that several can be open at
 * once, and fills T before a test sees it. A failed setup statement ends that exec alone; the
 * constructor carries on.
 */
#include "sql_test_db.h"

#include "support/engines.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>

SqlTestDb::SqlTestDb(const std::string& engine)
    : url_(freshDatabaseUrl(engine)), name_(QStringLiteral("sqltest_") + QUuid::createUuid().toString(QUuid::Id128))
{
    db_ = openDatabase(DbSettings::parse(url_), name_);
    exec(QStringLiteral("CREATE TABLE T (CD VARCHAR(5) NOT NULL PRIMARY KEY, NM VARCHAR(20))"));
    exec(QStringLiteral("INSERT INTO T (CD, NM) VALUES ('01', 'um')"));
    exec(QStringLiteral("INSERT INTO T (CD, NM) VALUES ('02', 'dois')"));
    exec(QStringLiteral("INSERT INTO T (CD, NM) VALUES ('1', NULL)"));
}

SqlTestDb::~SqlTestDb()
{
    // The member lets go of its handle first, since Qt expects no live QSqlDatabase copy when a
    // connection is removed.
    db_ = QSqlDatabase();
    closeDatabase(name_);
}

void SqlTestDb::exec(const QString& sql)
{
    QSqlQuery q(db_);
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}
