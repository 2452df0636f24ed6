#include "sql_session.h"

#include "remote_module.h"
#include "sql_value.h"

namespace {

const QString kLost = QStringLiteral("a conexão com o banco de dados foi perdida. Tente novamente.");

// A statement that changes nothing runs again after a reconnection without any doubt.
bool isRead(const QString& sql)
{
    return sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
}

}  // namespace

ESqlFailure::ESqlFailure(QString message, SqlErrorKind kind)
    : EServerError(std::move(message), rpc::kDatabaseError), kind_(kind)
{
}

SqlSession::SqlSession(QSqlDatabase db) : db_(std::move(db)), engine_(engineOf(db_)) {}

SqlSession::~SqlSession()
{
    rollback();
    retired_.clear();
    kept_.clear();
    backend_.reset();
}

SqlBackend& SqlSession::connection()
{
    if (backend_) return *backend_;
    try {
        backend_ = openBackend(db_, opened_);
    } catch (const EErp& e) {
        throw ESqlFailure(QStringLiteral("O banco de dados não está acessível (%1). Tente novamente em instantes.").arg(e.message()),
                          SqlErrorKind::ConnectionLost);
    }
    opened_ = true;
    return *backend_;
}

void SqlSession::lose()
{
    inTransaction_ = false;
    inSnapshot_ = false;
    retired_.clear();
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
        const auto it = kept_.find(sql);
        // One still being read (the same statement run again before its rows were all
        // read) is not disturbed: this run gets a statement of its own.
        if (it != kept_.end() && !it->statement->isActive()) {
            it->lastRun = runs_;
            return it->statement;
        }
    }
    Statement st(backend.prepare(sql));
    if (!st) {
        const SqlError e = backend.error();
        if (e.kind == SqlErrorKind::ConnectionLost) lose();
        raise(e, what);
    }
    if (backend.keepsStatements() && !kept_.contains(sql)) keep(sql, st);
    return st;
}

SqlSession::Statement SqlSession::run(const QString& sql, const QVariantList& binds, const QString& what)
{
    for (const QVariant& v : binds)
        if (v.metaType().id() == QMetaType::QString && !storableText(v.toString()))
            throw EServerError(unstorableTextMessage(v.toString()), rpc::kApplicationError);
    retired_.clear();
    ++runs_;
    for (int attempt = 0;; ++attempt) {
        const bool retry = attempt == 0 && !inTransaction_ && isRead(sql);
        Statement st;
        try {
            st = statementFor(sql, what);
        } catch (const ESqlFailure& e) {
            if (retry && e.kind() == SqlErrorKind::ConnectionLost && backend_ == nullptr && opened_) continue;
            throw;
        }
        if (st->exec(binds)) return st;
        const SqlError e = st->error();
        if (retry && e.kind == SqlErrorKind::ConnectionLost) {
            st.reset();
            lose();
            continue;
        }
        fail(sql, e, what);
    }
}

void SqlSession::fail(const QString& sql, const SqlError& error, const QString& what)
{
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
        if (attempt == 0 && e.kind == SqlErrorKind::ConnectionLost) {
            lose();
            continue;
        }
        raise(e, what);
    }
}

void SqlSession::commit()
{
    if (!backend_) raise({SqlErrorKind::ConnectionLost, {}}, QStringLiteral("Não foi possível confirmar a transação"));
    if (backend_->commit()) {
        inTransaction_ = false;
        return;
    }
    const SqlError e = backend_->error();
    if (e.kind == SqlErrorKind::ConnectionLost) {
        lose();
        throw ESqlFailure(QStringLiteral("Não foi possível confirmar a transação: a conexão com o banco de dados foi perdida, "
                                         "e as alterações podem não ter sido gravadas. Recarregue os dados."),
                          e.kind);
    }
    raise(e, QStringLiteral("Não foi possível confirmar a transação"));
}

void SqlSession::rollback() noexcept
{
    if (!inTransaction_) return;
    inTransaction_ = false;
    retired_.clear();
    if (backend_) backend_->rollback();
}

void SqlSession::keep(const QString& sql, const Statement& statement)
{
    if (kept_.size() >= kMaxKept) {
        auto oldest = kept_.begin();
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
    retired_.append(it->statement);
    kept_.erase(it);
}

SqlSession::Snapshot::Snapshot(SqlSession& session) : session_(session), open_(false)
{
    if (session_.inTransaction_ || session_.inSnapshot_) return;
    // A lost connection is opened again by the first read, which may then run twice.
    if (!session_.backend_ && session_.opened_) return;
    // Out of reach, this throws what the first read would.
    open_ = session_.connection().beginSnapshot();
    session_.inSnapshot_ = open_;
}

SqlSession::Snapshot::~Snapshot()
{
    if (!open_ || !session_.inSnapshot_) return;
    session_.inSnapshot_ = false;
    if (session_.backend_) session_.backend_->endSnapshot();
}
