/*
 * Runs SQL on PostgreSQL through libpq: it opens the connection, prepares statements under names,
 * sends parameters as text and turns result texts back into QVariants. The backend and its
 * statements share one PgLink, so the connection stays open while a statement still holds it. A
 * destroyed statement only queues its name there; the backend frees the queued names at moments
 * when no transaction is open. A statement goes through exec, then next before each row is read,
 * and finish frees the rows.
 */
#include "pg_backend.h"

#include "platform/lib/errors.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <libpq-fe.h>
#include <vector>

namespace {

// Type identifiers of the built-in types the server reads.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700,
              kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184;

// The connection's state is looked at first: a lost link may leave no result, or one without an
// SQLSTATE, and would otherwise pass for Other.
SqlErrorKind kindOf(PGconn* conn, const PGresult* result)
{
    if (PQstatus(conn) == CONNECTION_BAD) return SqlErrorKind::ConnectionLost;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (!state) return SqlErrorKind::Other;
    const QByteArray s(state);
    if (s == "23505") return SqlErrorKind::Unique;
    if (s == "23502") return SqlErrorKind::NotNull;
    if (s == "23503") return SqlErrorKind::ForeignKey;
    if (s == "23514") return SqlErrorKind::Check;
    // Serialization failure and deadlock: in both the transaction lost to a concurrent one.
    if (s == "40001" || s == "40P01") return SqlErrorKind::Conflict;
    // Connection exceptions, and the server shutting down or restarting.
    if (s.startsWith("08") || s == "57P01" || s == "57P02" || s == "57P03") return SqlErrorKind::ConnectionLost;
    return SqlErrorKind::Other;
}

SqlError errorOf(PGconn* conn, const PGresult* result)
{
    // The primary message comes without the severity prefix and detail lines of PQerrorMessage,
    // which serves when there is no result or no such field.
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString text = QString::fromUtf8(primary ? primary : PQerrorMessage(conn)).trimmed();
    return SqlError{kindOf(conn, result), text};
}

// "?" placeholders become "$1", "$2", ...; quoted texts and names are left as they are.
QByteArray numberedPlaceholders(const QString& sql, int* count)
{
    QString out;
    out.reserve(sql.size() + 16);
    // The quote that opened the current quoted part, null outside one. "a = ? AND b = '?'" becomes
    // "a = $1 AND b = '?'" with a count of 1. A doubled quote, as in 'it''s', closes the part and
    // opens it again at once, so it needs no case of its own.
    QChar quote;
    int n = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            out += QLatin1Char('$') + QString::number(++n);
            continue;
        }
        out += c;
    }
    *count = n;
    return out.toUtf8();
}

// Whether fromText converts a value of the type; any other type's text is the value.
bool convertedType(Oid type)
{
    // Keep this list in step with the switch in fromText: a type missing here never reaches its
    // case there, and utf8Text would hand out its raw text as the value.
    switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kFloat4:
    case kFloat8:
    case kNumeric:
    case kBool:
    case kDate:
    case kTimestamp:
    case kTimestampTz: return true;
    default: return false;
    }
}

QVariant fromText(const char* text, int length, Oid type)
{
    if (!convertedType(type)) return QVariant(textFromUtf8(text, length));
    // No copy is made, so text has to stay alive during the conversion; the numbers and dates
    // returned do not point into it.
    const QByteArray raw = QByteArray::fromRawData(text, length);
    switch (type) {
    case kInt2:
    case kInt4:
    case kInt8: return QVariant(raw.toLongLong());
    case kFloat4:
    case kFloat8:
    case kNumeric: return QVariant(raw.toDouble());
    case kBool: return QVariant(raw == "t");
    case kDate: return QVariant(QDate::fromString(QString::fromLatin1(raw), Qt::ISODate));
    case kTimestamp: {
        QString s = QString::fromLatin1(raw);
        s.replace(QLatin1Char(' '), QLatin1Char('T'));
        return QVariant(QDateTime::fromString(s, Qt::ISODateWithMs));
    }
    case kTimestampTz: {
        // "2024-03-05 10:00:00+03" becomes "2024-03-05T10:00:00+03:00". An offset such as "+05:30"
        // has a colon at the third place from the end and is left alone.
        QString s = QString::fromLatin1(raw);
        s.replace(QLatin1Char(' '), QLatin1Char('T'));
        // "+03" is written without its minutes.
        if (s.size() > 3 && (s[s.size() - 3] == u'+' || s[s.size() - 3] == u'-')) s += QLatin1String(":00");
        return QVariant(QDateTime::fromString(s, Qt::ISODateWithMs).toLocalTime());
    }
    default: return QVariant(textFromUtf8(text, length));
    }
}

// The connection, shared by the backend and its statements: whichever goes last closes it.
struct PgLink {
    explicit PgLink(PGconn* c) : conn(c) {}
    // Closing the connection ends the server session and its prepared statements with it, so names
    // still in retired need no DEALLOCATE.
    ~PgLink() { PQfinish(conn); }
    PgLink(const PgLink&) = delete;
    PgLink& operator=(const PgLink&) = delete;

    // A statement no longer used is freed on the server when no transaction is open (in a
    // failed one the server would refuse).
    void releaseRetired()
    {
        if (retired.isEmpty() || PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE) return;
        // Every name goes in one command text, such as "DEALLOCATE erp_3;DEALLOCATE erp_7;", which
        // costs a single round trip.
        QByteArray sql;
        for (const QByteArray& name : std::as_const(retired)) sql += "DEALLOCATE " + name + ';';
        retired.clear();
        PQclear(PQexec(conn, sql.constData()));
    }

    PGconn* conn;
    QList<QByteArray> retired;
};

class PgStatement : public SqlStatement {
public:
    PgStatement(std::shared_ptr<PgLink> link, QByteArray name, int paramCount)
        : link_(std::move(link)), name_(std::move(name)), paramCount_(paramCount)
    {
    }
    ~PgStatement() override
    {
        finish();
        // Only queued, since a statement may be destroyed inside an open or failed transaction;
        // releaseRetired waits for an idle connection.
        link_->retired.append(name_);
    }

    bool exec(const QVariantList& binds) override;

    bool next() override
    {
        // exec has already received the whole result, so this only moves an index. From -1, a
        // result of two rows gives rows 0 and 1, then false with row_ still at 1.
        if (!result_ || row_ + 1 >= PQntuples(result_)) return false;
        ++row_;
        return true;
    }

    QVariant value(int column) const override
    {
        if (!result_ || PQgetisnull(result_, row_, column)) return QVariant();
        return fromText(PQgetvalue(result_, row_, column), PQgetlength(result_, row_, column), PQftype(result_, column));
    }

    // The texts of character types come as UTF-8 (the connection's encoding).
    bool utf8Text(int column, QByteArrayView* text) const override
    {
        // For a null or a converted type the raw text is not what value() gives. The view handed
        // out below points into result_ and ends with finish.
        if (!result_ || PQgetisnull(result_, row_, column) || convertedType(PQftype(result_, column))) return false;
        *text = QByteArrayView(PQgetvalue(result_, row_, column), PQgetlength(result_, row_, column));
        return true;
    }

    int rowsAffected() const override { return affected_; }

    void finish() override
    {
        // affected_ is left alone, so the row count can still be read after the rows are freed.
        if (result_) PQclear(result_);
        result_ = nullptr;
        active_ = false;
    }

    bool isActive() const override { return active_; }

private:
    std::shared_ptr<PgLink> link_;
    QByteArray name_;
    int paramCount_;
    PGresult* result_ = nullptr;
    int row_ = -1;
    int affected_ = 0;
    bool active_ = false;
};

class PgBackend : public SqlBackend {
public:
    explicit PgBackend(PGconn* conn) : link_(std::make_shared<PgLink>(conn)), conn_(conn) {}

    std::unique_ptr<SqlStatement> prepare(const QString& sql) override
    {
        link_->releaseRetired();
        int count = 0;
        const QByteArray text = numberedPlaceholders(sql, &count);
        // The counter only grows, so a new name never meets one that is still waiting in retired
        // on this connection.
        const QByteArray name = "erp_" + QByteArray::number(++statements_);
        // No parameter types are given: the server infers each from its place in the statement,
        // which lets exec send plain texts.
        PGresult* r = PQprepare(conn_, name.constData(), text.constData(), count, nullptr);
        const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
        // The error is read before PQclear, which frees the message held in the result.
        if (!ok) error_ = errorOf(conn_, r);
        PQclear(r);
        if (!ok) return nullptr;
        return std::make_unique<PgStatement>(link_, name, count);
    }

    bool begin() override
    {
        // Done before BEGIN, because once the transaction is open nothing can be released until it
        // ends.
        link_->releaseRetired();
        return control("BEGIN");
    }

    bool commit() override
    {
        // A failed transaction "commits" as a rollback: that is a failure, not a success.
        if (PQtransactionStatus(conn_) == PQTRANS_INERROR) {
            // Set before the ROLLBACK, which replaces it only if it fails itself.
            error_ = {SqlErrorKind::Other, QStringLiteral("a transação foi interrompida por um erro")};
            control("ROLLBACK");
            return false;
        }
        const bool ok = control("COMMIT");
        if (ok) link_->releaseRetired();
        return ok;
    }

    void rollback() override
    {
        if (PQstatus(conn_) != CONNECTION_OK || PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
        control("ROLLBACK");
        link_->releaseRetired();
    }

    // A named statement belongs to the server session, not to a transaction, so it outlives COMMIT
    // and ROLLBACK.
    bool keepsStatements() const override { return true; }

private:
    bool control(const char* sql)
    {
        PGresult* r = PQexec(conn_, sql);
        const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) error_ = errorOf(conn_, r);
        PQclear(r);
        return ok;
    }

    std::shared_ptr<PgLink> link_;
    // The same handle as link_->conn, which owns it; never closed through this pointer.
    PGconn* conn_;
    quint64 statements_ = 0;
};

bool PgStatement::exec(const QVariantList& binds)
{
    finish();
    error_ = {};
    // texts owns the bytes that values points into, and has its full size from the start so that
    // no element moves. An entry left as nullptr is sent as SQL null.
    std::vector<QByteArray> texts(binds.size());
    std::vector<const char*> values(binds.size(), nullptr);
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant& v = binds[i];
        if (!v.isValid() || v.isNull()) continue;
        switch (v.metaType().id()) {
        case QMetaType::Bool: texts[i] = v.toBool() ? "true" : "false"; break;
        case QMetaType::QDate: texts[i] = v.toDate().toString(Qt::ISODate).toLatin1(); break;
        case QMetaType::QDateTime: texts[i] = v.toDateTime().toString(Qt::ISODateWithMs).toLatin1(); break;
        default: texts[i] = v.toString().toUtf8(); break;
        }
        values[i] = texts[i].constData();
    }
    // A wrong count is answered here, without a trip to the server, where the error would abort an
    // open transaction.
    if (int(binds.size()) != paramCount_) {
        error_ = {SqlErrorKind::Other, QStringLiteral("o comando espera %1 parâmetros, recebeu %2").arg(paramCount_).arg(binds.size())};
        return false;
    }
    PGconn* conn = link_->conn;
    // The null arrays and the final 0 mean text format for parameters and result columns alike,
    // which fromText relies on.
    PGresult* r = PQexecPrepared(conn, name_.constData(), int(binds.size()), values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        error_ = errorOf(conn, r);
        PQclear(r);
        return false;
    }
    result_ = r;
    row_ = -1;
    // An UPDATE of three rows gives "3"; a command without a count gives an empty text, read as 0.
    affected_ = QByteArray(PQcmdTuples(r)).toInt();
    active_ = true;
    return true;
}

}  // namespace

std::unique_ptr<SqlBackend> openPgBackend(const PgAddress& a)
{
    // Named variables, because values keeps pointers into these arrays until PQconnectdbParams
    // returns.
    const QByteArray host = a.host.toUtf8(), port = a.port > 0 ? QByteArray::number(a.port) : QByteArray(),
                     db = a.database.toUtf8(), user = a.user.toUtf8(), password = a.password.toUtf8();
    std::vector<const char*> keys, values;
    auto add = [&](const char* key, const QByteArray& value) {
        // A setting left out falls back to libpq's own default; a port of 0 or less arrives here
        // empty.
        if (value.isEmpty()) return;
        keys.push_back(key);
        values.push_back(value.constData());
    };
    add("host", host);
    add("port", port);
    add("dbname", db);
    add("user", user);
    add("password", password);
    static const QByteArray utf8("UTF8"), timeout("10");
    // Result bytes are read as UTF-8 whatever the database's own encoding is.
    add("client_encoding", utf8);
    add("connect_timeout", timeout);
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
    // A failed attempt still returns a connection object, which holds the reason and has to be
    // finished; null means there was no memory for one.
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const QString err = conn ? QString::fromUtf8(PQerrorMessage(conn)).simplified() : QStringLiteral("sem memória");
        PQfinish(conn);
        throw EDatabaseError(err);
    }
    return std::make_unique<PgBackend>(conn);
}
