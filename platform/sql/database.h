#pragma once
// Opening a database connection from a URL, for every engine the system runs on.
//   sqlite:PATH
//   postgresql://USER@HOST:PORT/DBNAME
//   firebird://USER@HOST:PORT/PATH   (empty HOST: the embedded engine)
// Passwords never travel in the URL shown to anyone: they come from the setting
// ERP_DB_PASSWORD (environment) or from DbSettings::password set by the caller.
// The dialect of the look-up queries on engines that run more than one comes from
// DbSettings::dialect, which parse fills from the setting ERP_SQL_DIALECT (environment).
#include <QSqlDatabase>
#include <QString>

enum class DbEngine { SQLite, PostgreSQL, Firebird, Oracle, SqlServer };

QString dbEngineName(DbEngine engine);

struct DbSettings {
    DbEngine engine = DbEngine::SQLite;
    QString database;  // file path (SQLite, Firebird) or database name (PostgreSQL)
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString dialect;  // "oracle", "mssql" or "ib"; empty: the engine's default (sql_dialect.h)

    static DbSettings parse(const QString& url);  // throws EDatabaseError
    QString displayUrl() const;                    // never contains the password
};

// Opens a new named connection on the calling thread and installs what the engine needs
// (SQLite: WAL, foreign keys, busy timeout; on every engine the compatibility objects
// of the look-up statements, sql_compat.h). Throws EDatabaseError.
QSqlDatabase openDatabase(const DbSettings& settings, const QString& connectionName);
DbEngine engineOf(const QSqlDatabase& db);
// Removes a connection opened by openDatabase (closing it first).
void closeDatabase(const QString& connectionName);
