/*
 * Picks the backend that fits a handle's engine, and holds what backends share: reading database
 * text as UTF-8, and the default answer that a statement has no such text to lend.
 */
#include "sql_backend.h"

#include "fb_backend.h"
#include "pg_backend.h"
#include "qt_backend.h"
#include "sqlite_backend.h"

#include <QStringDecoder>

QString textFromUtf8(const char* data, qsizetype size)
{
    // EF BB BF is U+FEFF in UTF-8; only text starting with it needs the decoder that keeps it.
    if (size < 3 || uchar(data[0]) != 0xEF || uchar(data[1]) != 0xBB || uchar(data[2]) != 0xBF)
        return QString::fromUtf8(data, size);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(data, size));
}

bool SqlStatement::utf8Text(int, QByteArrayView*) const
{
    return false;
}

std::unique_ptr<SqlBackend> openBackend(QSqlDatabase& db, bool reopen)
{
    switch (engineOf(db)) {
    case DbEngine::SQLite: {
        // The settings are read and the new connection opened before the handle closes; if opening
        // throws, the handle stays as it was.
        auto backend = openSqliteBackend(db.databaseName());
        db.close();
        return backend;
    }
    case DbEngine::PostgreSQL: {
        auto backend = openPgBackend(PgAddress{db.hostName(), db.port(), db.databaseName(), db.userName(), db.password()});
        db.close();
        return backend;
    }
    case DbEngine::Firebird: {
        auto backend = openFbBackend(FbAddress{.database = db.databaseName(), .user = db.userName(), .password = db.password()});
        db.close();
        return backend;
    }
    default: return openQtBackend(db, reopen);
    }
}
