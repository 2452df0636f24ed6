#include "platform/sql/database.h"

#include "platform/lib/errors.h"
#include "platform/sql/sql_compat.h"

#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>

QString dbEngineName(DbEngine engine)
{
    switch (engine) {
    case DbEngine::SQLite: return QStringLiteral("sqlite");
    case DbEngine::PostgreSQL: return QStringLiteral("postgresql");
    case DbEngine::Firebird: return QStringLiteral("firebird");
    case DbEngine::Oracle: return QStringLiteral("oracle");
    case DbEngine::SqlServer: return QStringLiteral("mssql");
    }
    return QString();
}

DbSettings DbSettings::parse(const QString& url)
{
    DbSettings s;
    if (url.startsWith(QLatin1String("sqlite:"))) {
        s.engine = DbEngine::SQLite;
        s.database = url.mid(7);
        if (s.database.startsWith(QLatin1String("//"))) s.database = s.database.mid(2);
        if (s.database.isEmpty()) throw EDatabaseError(QStringLiteral("Banco de dados SQLite sem caminho: %1").arg(url));
        s.dialect = qEnvironmentVariable("ERP_SQL_DIALECT");
        return s;
    }
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("postgresql") || scheme == QLatin1String("postgres"))
        s.engine = DbEngine::PostgreSQL;
    else if (scheme == QLatin1String("firebird"))
        s.engine = DbEngine::Firebird;
    else
        throw EDatabaseError(QStringLiteral("Endereço de banco de dados não reconhecido: %1").arg(url));
    if (!u.isValid()) throw EDatabaseError(QStringLiteral("Endereço de banco de dados inválido: %1").arg(url));
    s.host = u.host();
    // 0 stands for no port given; displayUrl and openDatabase then leave the port out.
    s.port = u.port(0);
    s.user = u.userName();
    s.password = u.password();
    s.database = u.path();
    // The path arrives as "/erp", but PostgreSQL wants the bare name "erp". For Firebird the slash
    // belongs to the file path and stays, which is why displayUrl puts one back for PostgreSQL
    // only.
    if (s.engine == DbEngine::PostgreSQL && s.database.startsWith('/')) s.database = s.database.mid(1);
    if (s.database.isEmpty()) throw EDatabaseError(QStringLiteral("Endereço de banco de dados sem nome do banco: %1").arg(s.displayUrl()));
    // A password in the URL wins; the environment is asked only when there is none.
    if (s.password.isEmpty()) s.password = qEnvironmentVariable("ERP_DB_PASSWORD");
    s.dialect = qEnvironmentVariable("ERP_SQL_DIALECT");
    return s;
}

QString DbSettings::displayUrl() const
{
    switch (engine) {
    case DbEngine::SQLite: return QStringLiteral("sqlite:%1").arg(database);
    default: break;
    }
    QString auth = user.isEmpty() ? QString() : user + QLatin1Char('@');
    QString hostPort = host + (port > 0 ? QStringLiteral(":%1").arg(port) : QString());
    QString path = engine == DbEngine::PostgreSQL ? QLatin1Char('/') + database : database;
    // One call with all four values fills the markers in a single pass, so a "%1" inside a path is
    // not replaced in its turn.
    return QStringLiteral("%1://%2%3%4").arg(dbEngineName(engine), auth, hostPort, path);
}

namespace {

void exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw EDatabaseError(QStringLiteral("Erro ao preparar o banco de dados: %1").arg(q.lastError().text()));
}

// WAL is a property of the file: the first connection switches it, the others find it set.
// Switching needs the file to itself and SQLite does not wait for that, so connections
// opening at the same moment retry for a while instead of failing.
void setWalMode(QSqlDatabase& db)
{
    QDeadlineTimer deadline(10000);
    for (;;) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) return;
        const QString err = q.lastError().text();
        // 5 is SQLITE_BUSY and 6 is SQLITE_LOCKED. Any failure not recognised here is thrown at
        // once, without waiting for the deadline.
        const bool busy = q.lastError().nativeErrorCode() == QLatin1String("5") ||
                          q.lastError().nativeErrorCode() == QLatin1String("6") ||
                          err.contains(QLatin1String("locked"), Qt::CaseInsensitive);
        if (!busy || deadline.hasExpired())
            throw EDatabaseError(QStringLiteral("Erro ao preparar o banco de dados: %1").arg(err));
        QThread::msleep(10);
    }
}

}  // namespace

QSqlDatabase openDatabase(const DbSettings& s, const QString& connectionName)
{
    QString driver;
    switch (s.engine) {
    case DbEngine::SQLite: driver = QStringLiteral("QSQLITE"); break;
    case DbEngine::PostgreSQL: driver = QStringLiteral("QPSQL"); break;
    case DbEngine::Firebird: driver = QStringLiteral("QIBASE"); break;
    case DbEngine::Oracle: driver = QStringLiteral("QOCI"); break;
    case DbEngine::SqlServer: driver = QStringLiteral("QODBC"); break;
    }
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw EDatabaseError(QStringLiteral("O driver de banco de dados %1 não está instalado.").arg(driver));
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connectionName);
    db.setDatabaseName(s.database);
    // Firebird takes host and port inside the database name: host srv, port 3050 and path
    // /data/erp.fdb give "srv/3050:/data/erp.fdb". Without a host the plain path set above stays.
    if (s.engine == DbEngine::Firebird && !s.host.isEmpty())
        db.setDatabaseName(s.host + (s.port > 0 ? QStringLiteral("/%1").arg(s.port) : QString()) + QLatin1Char(':') + s.database);
    else if (!s.host.isEmpty()) {
        db.setHostName(s.host);
        if (s.port > 0) db.setPort(s.port);
    }
    if (!s.user.isEmpty()) db.setUserName(s.user);
    if (!s.password.isEmpty()) db.setPassword(s.password);
    if (s.engine == DbEngine::SQLite) db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    // Texts travel as UTF-8 whatever the database's default character set.
    if (s.engine == DbEngine::Firebird) db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db.open()) {
        const QString err = db.lastError().text();
        // The handle must let go before removeDatabase, which otherwise warns that the connection
        // is still in use. The error text is copied first because it goes with the handle.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw EDatabaseError(QStringLiteral("Não foi possível abrir o banco de dados %1: %2").arg(s.displayUrl(), err));
    }
    try {
        if (s.engine == DbEngine::SQLite) {
            setWalMode(db);
            // SQLite keeps this setting per connection, not in the file, so it is repeated at
            // every open.
            exec(db, QStringLiteral("PRAGMA foreign_keys=ON"));
            // Under WAL, NORMAL syncs at checkpoints rather than at each commit: a power cut may
            // lose the last commits but does not corrupt the file.
            exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
        }
        installCompatibility(db, s.engine);
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
    return db;
}

DbEngine engineOf(const QSqlDatabase& db)
{
    const QString d = db.driverName();
    if (d == QLatin1String("QPSQL")) return DbEngine::PostgreSQL;
    if (d == QLatin1String("QIBASE")) return DbEngine::Firebird;
    if (d == QLatin1String("QOCI")) return DbEngine::Oracle;
    if (d == QLatin1String("QODBC")) return DbEngine::SqlServer;
    // QSQLITE ends here, and so does any driver name not listed above.
    return DbEngine::SQLite;
}

void closeDatabase(const QString& connectionName)
{
    {
        // The false keeps the look-up from reopening a closed connection, and an unknown name
        // yields an invalid handle. The inner block destroys this copy before removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}
