/*
 * Runs parameterised statements for one client, opening the database connection on first use and
 * opening it again after a loss. A run goes through statementFor, which hands back a kept
 * statement or prepares one, and then executes it. Errors end in raise, which throws ESqlFailure
 * after dropping everything tied to a dead connection. The connection, the kept statements and the
 * transaction and snapshot flags form one state, so lose() resets them together. Statements must
 * be released before the connection they were prepared on.
 */
#include "sql_session.h"

#include "remote_module.h"
#include "sql_value.h"

namespace {

const QString kLost = QStringLiteral("a conexão com o banco de dados foi perdida. Tente novamente.");

// A statement that changes nothing runs again after a reconnection without any doubt.
bool isRead(const QString& sql)
{
    // A query that opens with anything else, WITH for example, counts as a write here and is not
    // repeated after a lost connection.
    return sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
}

}  // namespace

ESqlFailure::ESqlFailure(QString message, SqlErrorKind kind)
    : EServerError(std::move(message), rpc::kDatabaseError), kind_(kind)
{
}

// The argument has been moved from by the time engine_ is set, so engineOf reads db_, which is
// declared, and so initialised, first.
SqlSession::SqlSession(QSqlDatabase db) : db_(std::move(db)), engine_(engineOf(db_)) {}

SqlSession::~SqlSession()
{
    rollback();
    retired_.clear();
    forgetRecent();
    kept_.clear();
    backend_.reset();
}

SqlBackend& SqlSession::connection()
{
    if (backend_) return *backend_;
    try {
        backend_ = openBackend(db_, opened_);
    } catch (const EErp& e) {
        // Reported as ConnectionLost so that run can try once more, but only when opened_ is set:
        // if the very first opening fails, the caller hears of it at once.
        throw ESqlFailure(QStringLiteral("O banco de dados não está acessível (%1). Tente novamente em instantes.").arg(e.message()),
                          SqlErrorKind::ConnectionLost);
    }
    opened_ = true;
    return *backend_;
}

// Nothing is rolled back, as the connection that held the transaction is gone. opened_ and check_
// survive on purpose: the next opening is a reconnection, and a begin that starts over still runs
// its pending check.
void SqlSession::lose()
{
    inTransaction_ = false;
    inSnapshot_ = false;
    retired_.clear();
    forgetRecent();
    kept_.clear();
    backend_.reset();
}

void SqlSession::raise(const SqlError& error, const QString& what)
{
    if (error.kind == SqlErrorKind::ConnectionLost) {
        lose();
        throw ESqlFailure(QStringLiteral("%1: %2").arg(what, kLost), error.kind);
    }
    if (error.kind == SqlErrorKind::Busy)
        throw ESqlFailure(QStringLiteral("%1: o banco de dados está ocupado com outra gravação. Tente novamente.").arg(what),
                          error.kind);
    throw ESqlFailure(QStringLiteral("%1: %2").arg(what, error.text), error.kind);
}

SqlSession::Statement SqlSession::statementFor(const QString& sql, const QString& what)
{
    SqlBackend& backend = connection();
    if (backend.keepsStatements()) {
        Kept* k = recentlyKept(sql);
        if (!k) {
            const auto it = kept_.find(sql);
            if (it != kept_.end()) {
                k = &it.value();
                rememberRecent(sql, k);
            }
        }
        // One still being read (the same statement run again before its rows were all
        // read) is not disturbed: this run gets a statement of its own.
        if (k && !k->statement->isActive()) {
            k->lastRun = runs_;
            return k->statement;
        }
    }
    Statement st(backend.prepare(sql));
    if (!st) {
        const SqlError e = backend.error();
        if (e.kind == SqlErrorKind::ConnectionLost) lose();
        raise(e, what);
    }
    // When the text is already kept, its statement is busy, so this second one is left out and
    // lives only as long as its caller holds it.
    if (backend.keepsStatements() && !kept_.contains(sql)) keep(sql, st);
    return st;
}

SqlSession::Statement SqlSession::run(const QString& sql, const QVariantList& binds, const QString& what)
{
    // Checked before any state changes, so a refused text leaves the session as it was.
    for (const QVariant& v : binds)
        if (v.metaType().id() == QMetaType::QString && !storableText(v.toString()))
            throw EServerError(unstorableTextMessage(v.toString()), rpc::kApplicationError);
    retired_.clear();
    ++runs_;
    for (int attempt = 0;; ++attempt) {
        // Asked only on a failure: the text need not be looked at on every run.
        const bool inTransaction = inTransaction_;
        // Uses the copy taken before the attempt: lose() clears inTransaction_, and reading the
        // member afterwards would let a SELECT from a broken transaction run again outside it.
        const auto retry = [&] { return attempt == 0 && !inTransaction && isRead(sql); };
        Statement st;
        try {
            st = statementFor(sql, what);
        } catch (const ESqlFailure& e) {
            if (e.kind() == SqlErrorKind::ConnectionLost && backend_ == nullptr && opened_ && retry()) continue;
            throw;
        }
        if (st->exec(binds)) return st;
        const SqlError e = st->error();
        if (e.kind == SqlErrorKind::ConnectionLost && retry()) {
            // This reference goes first, or the statement would outlive the connection that lose()
            // closes.
            st.reset();
            lose();
            continue;
        }
        fail(sql, e, what);
    }
}

void SqlSession::fail(const QString& sql, const SqlError& error, const QString& what)
{
    // Comes first because raise does not return.
    forget(sql);
    raise(error, what);
}

void SqlSession::begin()
{
    const QString what = QStringLiteral("Não foi possível iniciar a transação");
    inSnapshot_ = false;  // the backend ends it before the transaction
    retired_.clear();
    for (int attempt = 0;; ++attempt) {
        SqlBackend& backend = connection();
        if (backend.begin()) {
            inTransaction_ = true;
            if (check_) {
                // Emptied before the call, so a check that throws is not run again by the next
                // begin.
                const std::function<void()> check = std::exchange(check_, {});
                try {
                    check();
                } catch (...) {
                    rollback();
                    throw;
                }
            }
            return;
        }
        const SqlError e = backend.error();
        // Nothing has run in the transaction yet, so starting over on a new connection loses no
        // work. A second loss is thrown.
        if (attempt == 0 && e.kind == SqlErrorKind::ConnectionLost) {
            lose();
            continue;
        }
        raise(e, what);
    }
}

void SqlSession::commit()
{
    // The connection was lost during the transaction and its writes went with it. Opening a new
    // one here would report a commit that never took place.
    if (!backend_) raise({SqlErrorKind::ConnectionLost, {}}, QStringLiteral("Não foi possível confirmar a transação"));
    if (backend_->commit()) {
        inTransaction_ = false;
        return;
    }
    const SqlError e = backend_->error();
    // The loss may have come before or after the database committed, so the outcome is unknown and
    // the message asks for a reload instead of raise's plain retry.
    if (e.kind == SqlErrorKind::ConnectionLost) {
        lose();
        throw ESqlFailure(QStringLiteral("Não foi possível confirmar a transação: a conexão com o banco de dados foi perdida, "
                                         "e as alterações podem não ter sido gravadas. Recarregue os dados."),
                          e.kind);
    }
    // inTransaction_ stays true after any other failure, so the caller's rollback still reaches
    // the backend.
    raise(e, QStringLiteral("Não foi possível confirmar a transação"));
}

void SqlSession::rollback() noexcept
{
    if (!inTransaction_) return;
    inTransaction_ = false;
    retired_.clear();
    if (backend_) backend_->rollback();
}

SqlSession::Kept* SqlSession::recentlyKept(const QString& sql)
{
    // The same data, held here, is the same text: it cannot change while it is shared.
    for (const Recent& r : recent_)
        if (r.kept && r.sql.constData() == sql.constData() && r.sql.size() == sql.size()) return r.kept;
    return nullptr;
}

void SqlSession::rememberRecent(const QString& sql, Kept* kept)
{
    // The slots are reused in turn: with four of them, the fifth text remembered replaces the
    // first.
    recent_[nextRecent_] = Recent{sql, kept};
    nextRecent_ = (nextRecent_ + 1) % int(recent_.size());
}

void SqlSession::forgetRecent()
{
    recent_.fill(Recent{});
}

void SqlSession::keep(const QString& sql, const Statement& statement)
{
    // The slots point into kept_, and QHash may move its entries on an insert or erase, so they
    // are emptied before either.
    forgetRecent();
    if (kept_.size() >= kMaxKept) {
        auto oldest = kept_.begin();
        // A scan of at most kMaxKept entries, made only when a new text arrives at a full table.
        // With runs 5, 9 and 7 as the last ones, the entry of run 5 goes.
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->lastRun < oldest->lastRun) oldest = it;
        retired_.append(oldest->statement);
        kept_.erase(oldest);
    }
    kept_.insert(sql, Kept{statement, runs_});
}

void SqlSession::forget(const QString& sql)
{
    const auto it = kept_.find(sql);
    if (it == kept_.end()) return;
    forgetRecent();
    retired_.append(it->statement);
    kept_.erase(it);
}

SqlSession::Snapshot::Snapshot(SqlSession& session) : session_(session), open_(false)
{
    // A nested Snapshot stays closed, so the outer one alone ends the shared read state.
    if (session_.inTransaction_ || session_.inSnapshot_) return;
    // A lost connection is opened again by the first read, which may then run twice.
    if (!session_.backend_ && session_.opened_) return;
    // Out of reach, this throws what the first read would.
    open_ = session_.connection().beginSnapshot();
    session_.inSnapshot_ = open_;
}

SqlSession::Snapshot::~Snapshot()
{
    // begin() and lose() clear inSnapshot_ when they end the snapshot early, and then there is
    // nothing left to end.
    if (!open_ || !session_.inSnapshot_) return;
    session_.inSnapshot_ = false;
    if (session_.backend_) session_.backend_->endSnapshot();
}
