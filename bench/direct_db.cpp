/*
 * Replays a fixed list of SELECTs against SQLite, PostgreSQL or Firebird with no layer above the
 * engine's C library, so the cost measured is the engine's own. Constructing an object opens its
 * connection, prepareSelects compiles the statements and stores their handles, and runSelects
 * executes the stored list and sums the sizes of the values it fetches. Calling runSelects before
 * prepareSelects therefore reads nothing. The SQLite class can also write one field, where
 * prepareUpdate has to come before updateCommit. An object keeps its connection and handles until
 * its destructor releases them, and errors go to fail with the library's message.
 */
#include "direct_db.h"

#include "support.h"

#include <QUrl>

#include <ibase.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <vector>

namespace bench {

// ---- SQLite --------------------------------------------------------------------------------------

struct DirectSqlite::Impl {
    sqlite3* db = nullptr;
    std::vector<sqlite3_stmt*> selects;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* update = nullptr;

    sqlite3_stmt* prepare(const QString& sql)
    {
        sqlite3_stmt* s = nullptr;
        // The persistent flag tells SQLite that the statement will be kept and reused. The null
        // tail pointer means that only the first statement in sql is compiled.
        if (sqlite3_prepare_v3(db, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            fail("sqlite: " + sql.toStdString() + ": " + sqlite3_errmsg(db));
        return s;
    }
    void step(sqlite3_stmt* s, const char* what)
    {
        // Only for statements that return no rows: a row would arrive as SQLITE_ROW and count as a
        // failure. The reset afterwards makes the handle ready for its next run.
        if (sqlite3_step(s) != SQLITE_DONE) fail(std::string("sqlite: ") + what + ": " + sqlite3_errmsg(db));
        sqlite3_reset(s);
    }
};

DirectSqlite::DirectSqlite(const QString& path) : d_(std::make_unique<Impl>())
{
    // Without the create flag, a missing file is an error instead of a new empty database.
    if (sqlite3_open_v2(path.toUtf8().constData(), &d_->db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail("sqlite: cannot open " + path.toStdString());
    // Waits up to 10,000 ms for a lock held by another connection before giving up with a busy
    // error.
    sqlite3_busy_timeout(d_->db, 10000);
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    d_->begin = d_->prepare(QStringLiteral("BEGIN"));
    d_->commit = d_->prepare(QStringLiteral("COMMIT"));
}

DirectSqlite::~DirectSqlite()
{
    // Statements go first because sqlite3_close refuses to close a connection that still has some.
    // Finalizing a null handle does nothing, so update may never have been prepared.
    for (sqlite3_stmt* s : d_->selects) sqlite3_finalize(s);
    sqlite3_finalize(d_->begin);
    sqlite3_finalize(d_->commit);
    sqlite3_finalize(d_->update);
    sqlite3_close(d_->db);
}

void DirectSqlite::exec(const QString& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(d_->db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The message is memory allocated by SQLite, so it is copied before being freed.
        const std::string why = err ? err : "?";
        sqlite3_free(err);
        fail("sqlite: " + sql.left(200).toStdString() + ": " + why);
    }
}

void DirectSqlite::prepareSelects(const QStringList& selects)
{
    for (const QString& sql : selects) d_->selects.push_back(d_->prepare(sql));
}

void DirectSqlite::runSelects()
{
    // One transaction around the loop gives all the SELECTs the same snapshot.
    d_->step(d_->begin, "BEGIN");
    size_t bytes = 0;
    for (sqlite3_stmt* s : d_->selects) {
        const int columns = sqlite3_column_count(s);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            for (int c = 0; c < columns; ++c) {
                // Asking for the text first makes the byte count that of the UTF-8 form: the
                // integer 1234 adds 4, and a NULL adds 0.
                sqlite3_column_text(s, c);
                bytes += size_t(sqlite3_column_bytes(s, c));
            }
        if (rc != SQLITE_DONE) fail(std::string("sqlite: select: ") + sqlite3_errmsg(d_->db));
        sqlite3_reset(s);
    }
    d_->step(d_->commit, "COMMIT");
    if (bytes == size_t(-1)) fail("impossible");
}

void DirectSqlite::prepareUpdate(const QString& table, const QString& column, const QString& key)
{
    // Names are put into the text because SQL cannot bind identifiers. With T, C and K this gives
    // "UPDATE T SET C = ? WHERE K = ? AND C = ?", so parameter 1 is the new value, 2 the key and 3
    // the old value.
    d_->update = d_->prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? AND %2 = ?").arg(table, column, key));
}

void DirectSqlite::updateCommit(const QString& keyValue, const QString& oldValue, const QString& newValue)
{
    // SQLITE_STATIC makes SQLite keep the pointers without copying, so these arrays must live
    // until the UPDATE has been stepped.
    const QByteArray k = keyValue.toUtf8(), o = oldValue.toUtf8(), n = newValue.toUtf8();
    d_->step(d_->begin, "BEGIN");
    sqlite3_bind_text(d_->update, 1, n.constData(), int(n.size()), SQLITE_STATIC);
    sqlite3_bind_text(d_->update, 2, k.constData(), int(k.size()), SQLITE_STATIC);
    sqlite3_bind_text(d_->update, 3, o.constData(), int(o.size()), SQLITE_STATIC);
    d_->step(d_->update, "UPDATE");
    // Zero means that no row has this key with the old value still in place; a NULL column never
    // matches. More than one means that the key is not unique. The check comes before COMMIT.
    if (sqlite3_changes(d_->db) != 1) fail("sqlite: the update did not change one row");
    d_->step(d_->commit, "COMMIT");
}

// ---- PostgreSQL ----------------------------------------------------------------------------------

namespace {

class DirectPostgres : public DirectDb {
public:
    explicit DirectPostgres(const QString& url)
    {
        const QUrl u(url, QUrl::StrictMode);
        const QByteArray host = u.host().toUtf8(), port = QByteArray::number(u.port(5432)), db = u.path().mid(1).toUtf8(),
                         user = u.userName().toUtf8(), password = qgetenv("ERP_DB_PASSWORD");
        const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
        const char* values[] = {host.constData(), port.constData(), db.constData(), user.constData(), password.constData(), nullptr};
        conn_ = PQconnectdbParams(keys, values, 0);
        if (PQstatus(conn_) != CONNECTION_OK) fail(std::string("libpq: ") + PQerrorMessage(conn_));
    }
    ~DirectPostgres() override { PQfinish(conn_); }

    void prepareSelects(const QStringList& selects) override
    {
        for (const QString& sql : selects) {
            // Names follow the count so far, s0, s1 and so on, so a second call to prepareSelects
            // continues the numbering without a clash.
            const std::string name = "s" + std::to_string(names_.size());
            PGresult* r = PQprepare(conn_, name.c_str(), sql.toUtf8().constData(), 0, nullptr);
            if (PQresultStatus(r) != PGRES_COMMAND_OK) fail(std::string("libpq: prepare: ") + PQerrorMessage(conn_));
            PQclear(r);
            names_.push_back(name);
        }
    }

    void runSelects() override
    {
        // As the server reads on PostgreSQL: each statement its own read transaction.
        size_t bytes = 0;
        for (const std::string& name : names_) {
            PGresult* r = PQexecPrepared(conn_, name.c_str(), 0, nullptr, nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_TUPLES_OK) fail(std::string("libpq: ") + PQerrorMessage(conn_));
            const int rows = PQntuples(r), columns = PQnfields(r);
            // PQgetvalue returns an empty string, not a null pointer, for an SQL NULL, so such a
            // field adds 0.
            for (int i = 0; i < rows; ++i)
                for (int c = 0; c < columns; ++c) bytes += size_t(PQgetlength(r, i, c)) + (PQgetvalue(r, i, c) ? 0 : 1);
            PQclear(r);
        }
        if (bytes == size_t(-1)) fail("impossible");
    }

private:
    PGconn* conn_ = nullptr;
    std::vector<std::string> names_;
};

// ---- Firebird ------------------------------------------------------------------------------------

std::string fbError(const ISC_STATUS* status)
{
    std::string out;
    char buf[512];
    // fb_interpret advances p by one message per call and returns 0 at the end, so the loop walks
    // a copy of the pointer.
    const ISC_STATUS* p = status;
    while (fb_interpret(buf, sizeof buf, &p)) {
        if (!out.empty()) out += "; ";
        out += buf;
    }
    return out;
}

class DirectFirebird : public DirectDb {
public:
    explicit DirectFirebird(const QString& url)
    {
        const QUrl u(url, QUrl::StrictMode);
        // Builds host/port:path, for example db/3050:/srv/erp.fdb. The path keeps its leading
        // slash.
        const QByteArray target = QStringLiteral("%1/%2:%3").arg(u.host()).arg(u.port(3050)).arg(u.path()).toUtf8();
        const QByteArray user = u.userName().toUtf8(), password = qgetenv("ERP_DB_PASSWORD");
        std::vector<char> dpb{isc_dpb_version1};
        // Each entry is a tag, one length byte and the value, which limits a value to 255 bytes.
        auto put = [&dpb](char tag, const QByteArray& value) {
            dpb.push_back(tag);
            dpb.push_back(char(value.size()));
            dpb.insert(dpb.end(), value.begin(), value.end());
        };
        put(isc_dpb_user_name, user);
        put(isc_dpb_password, password);
        put(isc_dpb_lc_ctype, QByteArrayLiteral("UTF8"));
        if (isc_attach_database(status_, 0, target.constData(), &db_, short(dpb.size()), dpb.data()))
            fail("fbclient: attach: " + fbError(status_));
    }
    ~DirectFirebird() override
    {
        // Statements and the open transaction are released before detaching, since Firebird will
        // not detach while a transaction is active.
        for (Statement& s : statements_) isc_dsql_free_statement(status_, &s.handle, DSQL_drop);
        if (read_) isc_commit_transaction(status_, &read_);
        if (db_) isc_detach_database(status_, &db_);
    }

    void prepareSelects(const QStringList& selects) override
    {
        // This transaction serves only the preparation. The statements belong to the connection
        // and stay usable after it ends.
        isc_tr_handle tr = 0;
        start(&tr);
        for (const QString& sql : selects) {
            Statement s;
            if (isc_dsql_allocate_statement(status_, &db_, &s.handle)) fail("fbclient: " + fbError(status_));
            // Starts with room for one column; prepare then reports the real number in sqld. A
            // SELECT of 5 columns gives sqld 5 over sqln 1, so the area is rebuilt for 5 and
            // described again.
            s.allocate(1);
            if (isc_dsql_prepare(status_, &tr, &s.handle, 0, sql.toUtf8().constData(), SQL_DIALECT_V6, s.sqlda()))
                fail("fbclient: prepare: " + fbError(status_));
            if (s.sqlda()->sqld > s.sqlda()->sqln) {
                s.allocate(s.sqlda()->sqld);
                if (isc_dsql_describe(status_, &s.handle, 1, s.sqlda())) fail("fbclient: describe: " + fbError(status_));
            }
            s.bind();
            // Must be a move: it hands over the heap buffers unchanged, so the addresses bind
            // stored in the descriptor remain valid. A copy would still point into the old
            // statement.
            statements_.push_back(std::move(s));
        }
        commit(&tr);
    }

    // As the server reads: one read-only read-committed transaction kept for the connection
    // (it sees each commit as it lands), not one started and committed per call.
    void runSelects() override
    {
        if (!read_) start(&read_);
        size_t bytes = 0;
        for (Statement& s : statements_) {
            if (isc_dsql_execute(status_, &read_, &s.handle, 1, nullptr)) fail("fbclient: execute: " + fbError(status_));
            ISC_STATUS rc;
            while ((rc = isc_dsql_fetch(status_, &s.handle, 1, s.sqlda())) == 0)
                for (int c = 0; c < s.sqlda()->sqld; ++c) {
                    const XSQLVAR& v = s.sqlda()->sqlvar[c];
                    // A negative indicator marks NULL, and the buffer then holds no value for this
                    // row.
                    if (v.sqlind && *v.sqlind < 0) continue;
                    // The lowest bit of sqltype only says whether the column is nullable, so it is
                    // masked off. A VARCHAR starts with its actual length, so "abc" adds 3; other
                    // types add their declared size, 8 for a BIGINT.
                    bytes += (v.sqltype & ~1) == SQL_VARYING ? size_t(*reinterpret_cast<short*>(v.sqldata)) : size_t(v.sqllen);
                }
            // Fetch returns 100 once the rows are used up; any other nonzero code is an error.
            if (rc != 100) fail("fbclient: fetch: " + fbError(status_));
            // Closes the cursor but keeps the prepared statement, which could not be executed
            // again with its cursor open.
            if (isc_dsql_free_statement(status_, &s.handle, DSQL_close)) fail("fbclient: close: " + fbError(status_));
        }
        if (bytes == size_t(-1)) fail("impossible");
    }

private:
    struct Statement {
        isc_stmt_handle handle = 0;
        std::vector<char> sqldaMemory;
        std::vector<std::vector<char>> buffers;
        std::vector<short> indicators;
        XSQLDA* sqlda() { return reinterpret_cast<XSQLDA*>(sqldaMemory.data()); }
        void allocate(int n)
        {
            // The descriptor has a variable length, so it lives in raw bytes sized for n columns.
            // Calling this again discards the earlier description.
            sqldaMemory.assign(XSQLDA_LENGTH(n), 0);
            sqlda()->version = SQLDA_VERSION1;
            sqlda()->sqln = short(n);
        }
        void bind()
        {
            XSQLDA* d = sqlda();
            buffers.resize(size_t(d->sqld));
            indicators.assign(size_t(d->sqld), 0);
            for (int c = 0; c < d->sqld; ++c) {
                XSQLVAR& v = d->sqlvar[c];
                // sqllen leaves out the two-byte length in front of a VARCHAR, hence the extra 2:
                // a sqllen of 80 needs 82 bytes.
                buffers[size_t(c)].assign(size_t(v.sqllen) + 2, 0);
                v.sqldata = buffers[size_t(c)].data();
                v.sqlind = &indicators[size_t(c)];
            }
        }
    };

    void start(isc_tr_handle* tr)
    {
        // With rec_version, a read takes the latest committed version of a row even while another
        // transaction has an uncommitted change to it.
        static char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};
        if (isc_start_transaction(status_, tr, 1, &db_, short(sizeof tpb), tpb)) fail("fbclient: start: " + fbError(status_));
    }
    void commit(isc_tr_handle* tr)
    {
        if (isc_commit_transaction(status_, tr)) fail("fbclient: commit: " + fbError(status_));
    }

    // Shared by all calls on this object and overwritten by each, so an error has to be turned
    // into text before the next call.
    ISC_STATUS_ARRAY status_{};
    isc_db_handle db_ = 0;
    // Zero until the first runSelects, then kept open until the destructor.
    isc_tr_handle read_ = 0;
    std::vector<Statement> statements_;
};

}  // namespace

std::unique_ptr<DirectDb> openPostgres(const QString& url) { return std::make_unique<DirectPostgres>(url); }
std::unique_ptr<DirectDb> openFirebird(const QString& url) { return std::make_unique<DirectFirebird>(url); }

}  // namespace bench
