#include "sqlite_backend.h"

#include "writer_queue.h"

#include "platform/lib/errors.h"

#include <QList>
#include <QStringEncoder>

#include <sqlite3.h>

namespace {

// How long a writer waits for its turn, and for another process's lock.
constexpr int kBusyTimeoutMs = 10000;

SqlErrorKind kindOf(int extendedCode)
{
    switch (extendedCode) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE: return SqlErrorKind::Unique;
    case SQLITE_CONSTRAINT_NOTNULL: return SqlErrorKind::NotNull;
    case SQLITE_CONSTRAINT_FOREIGNKEY: return SqlErrorKind::ForeignKey;
    case SQLITE_CONSTRAINT_CHECK: return SqlErrorKind::Check;
    default: break;
    }
    switch (extendedCode & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return SqlErrorKind::Busy;
    default: return SqlErrorKind::Other;
    }
}

SqlError errorOf(sqlite3* db, int code)
{
    return SqlError{kindOf(sqlite3_extended_errcode(db) ? sqlite3_extended_errcode(db) : code),
                    QString::fromUtf8(sqlite3_errmsg(db))};
}

class SqliteStatement : public SqlStatement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
    ~SqliteStatement() override { sqlite3_finalize(st_); }

    // The first step runs here, so that an error of the statement shows at its run; its row
    // (if any) is the first one next() returns.
    bool exec(const QVariantList& binds) override
    {
        finish();
        error_ = {};
        reserveText(binds);
        for (int i = 0; i < binds.size(); ++i) {
            if (!bind(i + 1, binds[i])) {
                error_ = errorOf(db_, SQLITE_ERROR);
                sqlite3_clear_bindings(st_);
                return false;
            }
        }
        active_ = true;
        pending_ = step();
        return !error_.isValid();
    }

    bool next() override
    {
        if (pending_) {
            pending_ = false;
            return true;
        }
        return active_ && !done_ && step();
    }

    QVariant value(int column) const override
    {
        switch (sqlite3_column_type(st_, column)) {
        case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st_, column)));
        case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st_, column));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
            return QVariant(textFromUtf8(text, sqlite3_column_bytes(st_, column)));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(st_, column));
            return QVariant(QByteArray(data, sqlite3_column_bytes(st_, column)));
        }
        default: return QVariant();
        }
    }

    // Text columns are UTF-8 in the file: sqlite3_column_text hands over the stored bytes.
    bool utf8Text(int column, QByteArrayView* text) const override
    {
        // The column's value is looked up once, then read from (the column calls look it up each).
        sqlite3_value* v = sqlite3_column_value(st_, column);
        if (sqlite3_value_type(v) != SQLITE_TEXT) return false;
        const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(v));
        *text = QByteArrayView(data, sqlite3_value_bytes(v));
        return true;
    }

    int rowsAffected() const override { return changes_; }

    void finish() override
    {
        if (!active_) return;
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        active_ = pending_ = done_ = false;
    }

    bool isActive() const override { return active_; }

private:
    // The texts of one run are written as UTF-8 one after the other into a buffer of the
    // statement, made large enough for all of them first (it is not moved while they are bound)
    // and kept from run to run: no allocation per text, and SQLite reads the bytes where they
    // are (SQLITE_STATIC) until the bindings are cleared.
    void reserveText(const QVariantList& binds)
    {
        qsizetype units = 0;
        for (const QVariant& v : binds)
            if (v.metaType().id() == QMetaType::QString) units += static_cast<const QString*>(v.constData())->size();
        textUsed_ = 0;
        if (text_.size() < utf8Room(units)) text_.resize(utf8Room(units));  // never shrunk
    }

    // UTF-8 takes at most three bytes for a UTF-16 unit (four for a pair of them).
    static qsizetype utf8Room(qsizetype units) { return 3 * units; }

    bool bindText(sqlite3_stmt* st, int index, const QString& s)
    {
        if (utf8Room(s.size()) > text_.size() - textUsed_) {
            // A text the reservation did not count (a value converted to text): its own copy.
            const QByteArray utf8 = s.toUtf8();
            return sqlite3_bind_text64(st, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                       SQLITE_UTF8) == SQLITE_OK;
        }
        char* start = text_.data() + textUsed_;
        QStringEncoder utf8(QStringEncoder::Utf8);
        const char* end = utf8.appendToBuffer(start, s);
        textUsed_ += end - start;
        return sqlite3_bind_text64(st, index, start, sqlite3_uint64(end - start), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
    }

    bool bind(int index, const QVariant& v)
    {
        if (!v.isValid() || v.isNull()) return sqlite3_bind_null(st_, index) == SQLITE_OK;
        switch (v.metaType().id()) {
        case QMetaType::QString: return bindText(st_, index, v.toString());
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Bool: return sqlite3_bind_int64(st_, index, v.toLongLong()) == SQLITE_OK;
        case QMetaType::Double: return sqlite3_bind_double(st_, index, v.toDouble()) == SQLITE_OK;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            return sqlite3_bind_blob64(st_, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        }
        default: return bindText(st_, index, v.toString());
        }
    }

    // True on a row; false at the end (done_) or on an error (error_).
    bool step()
    {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        done_ = true;
        if (rc == SQLITE_DONE) {
            changes_ = sqlite3_changes(db_);
        } else {
            error_ = errorOf(db_, rc);
            sqlite3_reset(st_);
        }
        return false;
    }

    sqlite3* db_;
    sqlite3_stmt* st_;
    bool active_ = false;
    bool pending_ = false;  // the first row, stepped to by exec, not returned yet
    bool done_ = false;
    int changes_ = 0;
    QByteArray text_;        // the texts bound to the statement (SQLITE_STATIC), as UTF-8
    qsizetype textUsed_ = 0;
};

class SqliteBackend : public SqlBackend {
public:
    SqliteBackend(sqlite3* db, std::shared_ptr<WriterQueue> writers) : db_(db), writers_(std::move(writers)) {}
    ~SqliteBackend() override
    {
        rollback();
        endSnapshot();
        for (sqlite3_stmt* st : {begin_, commit_, rollback_, beginRead_}) sqlite3_finalize(st);
        sqlite3_close_v2(db_);
    }

    std::unique_ptr<SqlStatement> prepare(const QString& sql) override
    {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v3(db_, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK) {
            error_ = errorOf(db_, rc);
            sqlite3_finalize(st);
            return nullptr;
        }
        return std::make_unique<SqliteStatement>(db_, st);
    }

    bool begin() override
    {
        endSnapshot();
        // Take the write lock at once, in the writers' turn. A deferred transaction that reads
        // first and writes later would fail, without waiting, when another connection wrote
        // in between.
        if (!writers_->acquire(kBusyTimeoutMs)) {
            error_ = {SqlErrorKind::Busy, QStringLiteral("database is locked")};
            return false;
        }
        if (!control(begin_, "BEGIN IMMEDIATE")) {
            writers_->release();
            return false;
        }
        inTransaction_ = true;
        return true;
    }

    bool commit() override
    {
        if (!control(commit_, "COMMIT")) return false;
        endTransaction();
        return true;
    }

    void rollback() override
    {
        if (!inTransaction_) return;
        if (!sqlite3_get_autocommit(db_)) control(rollback_, "ROLLBACK");
        endTransaction();
    }

    bool keepsStatements() const override { return true; }

    // One read transaction for the statements, instead of one each: they see the same
    // commit, and the file is locked and checked once.
    bool beginSnapshot() override
    {
        if (inTransaction_ || inSnapshot_ || !sqlite3_get_autocommit(db_)) return false;
        inSnapshot_ = control(beginRead_, "BEGIN");
        return inSnapshot_;
    }

    void endSnapshot() override
    {
        if (!inSnapshot_) return;
        inSnapshot_ = false;
        if (sqlite3_get_autocommit(db_)) return;
        // Reads alone cannot fail to commit; should it happen, nothing is lost by a rollback.
        if (!control(commit_, "COMMIT") && !sqlite3_get_autocommit(db_)) control(rollback_, "ROLLBACK");
    }

private:
    // BEGIN, COMMIT and ROLLBACK run at every write (and a read of several statements):
    // each is prepared once and kept.
    bool control(sqlite3_stmt*& kept, const char* sql)
    {
        if (!kept) {
            const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &kept, nullptr);
            if (rc != SQLITE_OK) {
                error_ = errorOf(db_, rc);
                sqlite3_finalize(kept);
                kept = nullptr;
                return false;
            }
        }
        const int rc = sqlite3_step(kept);
        if (rc != SQLITE_DONE) error_ = errorOf(db_, rc);
        sqlite3_reset(kept);
        return rc == SQLITE_DONE;
    }

    void endTransaction()
    {
        inTransaction_ = false;
        writers_->release();
    }

    sqlite3* db_;
    std::shared_ptr<WriterQueue> writers_;
    bool inTransaction_ = false;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    bool inSnapshot_ = false;
    sqlite3_stmt* beginRead_ = nullptr;
};

}  // namespace

void configureSqlite()
{
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

std::unique_ptr<SqlBackend> openSqliteBackend(const QString& path)
{
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString err = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw EDatabaseError(QStringLiteral("Não foi possível abrir o banco de dados sqlite:%1: %2").arg(path, err));
    }
    sqlite3_extended_result_codes(db, 1);
    // Another process's lock (not a writer of this server) is still waited for.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    for (const char* pragma : {"PRAGMA foreign_keys=ON", "PRAGMA synchronous=NORMAL"}) {
        if (sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) {
            const QString err = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_close_v2(db);
            throw EDatabaseError(QStringLiteral("Erro ao preparar o banco de dados: %1").arg(err));
        }
    }
    return std::make_unique<SqliteBackend>(db, WriterQueue::of(path));
}
