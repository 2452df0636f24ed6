/*
 * Talks to Firebird through the client library's C interface. Opening a connection attaches to the
 * database and returns a backend that shares one link, the attachment and its transactions, with
 * the statements it prepares. Preparing describes a statement's columns and parameters into two
 * messages; running it fills the input message, chooses a transaction from the link and executes.
 * A select fetches its first row during the run, and stepping hands that row out before fetching
 * more into the same output message, from which values are decoded. Failed calls leave a status
 * vector, which is turned into an error kind and text before it is reused.
 */
#include "fb_backend.h"

#include "sql_value.h"

#include "platform/lib/errors.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>
#include <cmath>
#include <cstring>
#include <ibase.h>
#include <vector>

namespace {

// Written into kWriteTpb as a single byte after a length of 1, so a value above what one byte
// holds would be cut.
constexpr int kLockTimeoutSeconds = 10;  // as long as a writer waits on SQLite
constexpr int kConnectTimeoutSeconds = 10;
// It also keeps the 16-bit lengths in bindText() from overflowing: 32765 and the two bytes of the
// length prefix make 32767.
constexpr int kMaxText = 32765;  // the longest VARCHAR value, in bytes
// Firebird counts days from 1858-11-17 (the modified Julian day), Qt from the Julian day.
constexpr qint64 kJulianDayOfFirebirdDayZero = 2400001;
// Firebird times count ten-thousandths of a second: 10000 / 1000 gives 10 units per millisecond.
constexpr ISC_TIME kTimeUnitsPerMs = ISC_TIME_SECONDS_PRECISION / 1000;
// A CHAR's described width in bytes is its character count times kUtf8MaxBytes; value() divides by
// it.
constexpr int kUtf8CharsetId = 4, kOctetsCharsetId = 1, kUtf8MaxBytes = 4;

// Read-write for the session's writes; read-only for the reads outside them. Both read
// committed with record versions: a reader never waits for a writer.
const char kWriteTpb[] = {isc_tpb_version3, isc_tpb_write,        isc_tpb_read_committed, isc_tpb_rec_version,
                          isc_tpb_wait,     isc_tpb_lock_timeout, 1,                      char(kLockTimeoutSeconds)};
const char kReadTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};

// Whether the status vector of a failed call carries the error code anywhere in its chain.
bool hasCode(const ISC_STATUS* status, ISC_STATUS code)
{
    // The vector is a run of clusters: a tag and its value, or for isc_arg_cstring a tag, a length
    // and a pointer. Stepping by the wrong width would read a value as a tag. In {gds, A, string,
    // p, gds, B, end} the loop looks at 0, 2 and 4 and finds B. The bound leaves room for status[i
    // + 1].
    for (int i = 0; i < ISC_STATUS_LENGTH - 1 && status[i] != isc_arg_end;) {
        if (status[i] == isc_arg_gds && status[i + 1] == code) return true;
        i += status[i] == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

bool hasAny(const ISC_STATUS* status, std::initializer_list<ISC_STATUS> codes)
{
    for (ISC_STATUS c : codes)
        if (hasCode(status, c)) return true;
    return false;
}

// One failure can carry several codes, so the order of the tests decides: the first group that
// matches wins. A vector with both isc_network_error and isc_deadlock is ConnectionLost. Moving a
// test changes how such mixed errors are reported.
SqlErrorKind kindOf(const ISC_STATUS* status)
{
    if (hasAny(status, {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection, isc_conn_lost,
                        isc_att_shutdown, isc_shutdown, isc_shutinprog, isc_bad_db_handle}))
        return SqlErrorKind::ConnectionLost;
    if (hasAny(status, {isc_unique_key_violation, isc_no_dup})) return SqlErrorKind::Unique;
    if (hasAny(status, {isc_not_valid, isc_not_valid_for, isc_not_valid_for_var})) return SqlErrorKind::NotNull;
    if (hasCode(status, isc_foreign_key)) return SqlErrorKind::ForeignKey;
    if (hasCode(status, isc_check_constraint)) return SqlErrorKind::Check;
    // A wait for a row another writer holds ends, at the time-out too, as an update conflict;
    // a time-out on anything else is the database being busy.
    if (hasCode(status, isc_lock_timeout)) return SqlErrorKind::Busy;
    if (hasAny(status, {isc_update_conflict, isc_deadlock, isc_lock_conflict})) return SqlErrorKind::Conflict;
    // Codes a newer server may send in place of the above carry the same SQLCODE.
    switch (isc_sqlcode(status)) {
    case -803: return SqlErrorKind::Unique;
    case -625: return SqlErrorKind::NotNull;
    case -530: return SqlErrorKind::ForeignKey;
    case -297: return SqlErrorKind::Check;
    case -913: return SqlErrorKind::Conflict;
    // A syntax error, SQLCODE -104, ends here: the message text is then the sole clue for the
    // caller.
    default: return SqlErrorKind::Other;
    }
}

// fb_interpret() writes one message per call and moves p along the chain until it returns 0. Since
// p is a local pointer, the vector itself is untouched and kindOf() can read it too.
QString textOf(const ISC_STATUS* status)
{
    QStringList lines;
    char buffer[1024];
    const ISC_STATUS* p = status;
    while (fb_interpret(buffer, sizeof buffer, &p) > 0) lines << QString::fromUtf8(buffer).trimmed();
    return lines.join(QLatin1String("; "));
}

SqlError errorOf(const ISC_STATUS* status)
{
    return SqlError{kindOf(status), textOf(status)};
}

// Day 0 becomes Julian day 2400001, 1858-11-17; day 40587 becomes 2440588, 1970-01-01.
QDate dateOf(ISC_DATE d)
{
    return QDate::fromJulianDay(qint64(d) + kJulianDayOfFirebirdDayZero);
}
// The reverse of dateOf(). The date must be valid, which bind() checks before it calls.
ISC_DATE iscDate(QDate d)
{
    return ISC_DATE(d.toJulianDay() - kJulianDayOfFirebirdDayZero);
}
// Units below a millisecond are dropped: 123456 / 10 is 12345 ms, so 00:00:12.345.
QTime timeOf(ISC_TIME t)
{
    return QTime::fromMSecsSinceStartOfDay(int(t / kTimeUnitsPerMs));
}
// 00:00:12.345 gives 123450. The last millisecond of a day gives 863999990, which fits the 32 bits
// of ISC_TIME.
ISC_TIME iscTime(QTime t)
{
    return ISC_TIME(t.msecsSinceStartOfDay()) * kTimeUnitsPerMs;
}

// A text in the database's message: UTF-8 (the attachment's character set) but for binary
// columns. A CHAR column comes padded to its width in bytes: its value is its first `chars`.
QVariant textValue(const char* data, int size, short subtype, int chars)
{
    // The low byte of the subtype is the character set and the high byte the collation, so
    // comparing without the mask would miss columns with a collation of their own.
    if ((subtype & 0xFF) == kOctetsCharsetId) return QVariant(QByteArray(data, size));
    const QString s = textFromUtf8(data, size);
    return QVariant(chars >= 0 ? leftCharacters(s, chars) : s);
}

// NUMERIC and DECIMAL values arrive as whole numbers with a negative scale: 12345 with scale -2 is
// 12345 / 100 = 123.45, a double. Without a scale the value stays an exact integer.
QVariant scaled(qint64 value, short scale)
{
    if (scale >= 0) return QVariant(qlonglong(value));
    return QVariant(double(value) / std::pow(10.0, -scale));
}

// Copies the bytes instead of casting the pointer, so the alignment and aliasing rules for T don't
// matter.
template <class T>
T read(const char* data)
{
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

// An XSQLDA and the memory its values live in.
class Message {
public:
    // Starts with room for one value; prepare() enlarges it when the statement has more.
    explicit Message(int capacity = 1) { resize(capacity); }

    // Wipes the descriptors, sqld included, so the statement must be described again afterwards.
    void resize(int capacity)
    {
        // Rounds up to whole aligned units: with 16-byte units, 100 bytes take (100 + 15) / 16 = 7
        // of them.
        memory_.assign((XSQLDA_LENGTH(capacity) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t), {});
        get()->version = SQLDA_VERSION1;
        get()->sqln = short(capacity);
    }
    XSQLDA* get() { return reinterpret_cast<XSQLDA*>(memory_.data()); }
    const XSQLDA* get() const { return reinterpret_cast<const XSQLDA*>(memory_.data()); }
    int count() const { return get()->sqld; }
    // Describing reports in sqld how many values there are even when sqln is too small to hold
    // them; the descriptors can be used only once this is true.
    bool complete() const { return get()->sqld <= get()->sqln; }
    XSQLVAR& var(int i) { return get()->sqlvar[i]; }
    const XSQLVAR& var(int i) const { return get()->sqlvar[i]; }

    // Room for every value as described, with its null indicator.
    void allocate()
    {
        // Needs a complete description, since it takes each size from sqllen. The indicators get
        // their final size before reserve() stores pointers to them; resizing them later would
        // leave those pointers dangling.
        buffers_.resize(size_t(count()));
        indicators_.assign(size_t(count()), 0);
        // The two extra bytes hold the length that precedes a VARYING value; other types simply
        // don't use them.
        for (int i = 0; i < count(); ++i) reserve(i, var(i).sqllen + int(sizeof(short)));
    }
    // Gives the value a fresh zeroed buffer and points its descriptor there. A pointer returned
    // earlier for the same index must not be used afterwards.
    char* reserve(int i, int bytes)
    {
        std::vector<qint64>& b = buffers_[size_t(i)];
        // Rounds up to 8-byte words and adds one: 6 bytes take 13 / 8 + 1 = 2 words, and 0 bytes
        // still take one, so sqldata is not null.
        b.assign(size_t(bytes + 7) / 8 + 1, 0);
        XSQLVAR& v = var(i);
        v.sqldata = reinterpret_cast<char*>(b.data());
        v.sqlind = &indicators_[size_t(i)];
        return v.sqldata;
    }
    // The low bit of sqltype marks a nullable value; without it the indicator has no meaning and
    // isn't read.
    bool isNull(int i) const { return (var(i).sqltype & 1) && *var(i).sqlind < 0; }

private:
    std::vector<std::max_align_t> memory_;
    std::vector<std::vector<qint64>> buffers_;
    std::vector<short> indicators_;
};

// The attachment and its transactions, shared by the backend and its statements: whichever
// goes last ends them.
struct FbLink {
    // The transactions must end first, because an attachment with open ones refuses to detach.
    // Uncommitted writes are rolled back; the read transaction has nothing to lose by a commit.
    ~FbLink()
    {
        ISC_STATUS_ARRAY status;
        if (write) isc_rollback_transaction(status, &write);
        if (read) isc_commit_transaction(status, &read);
        if (db) isc_detach_database(status, &db);
    }

    bool start(ISC_STATUS* status, isc_tr_handle* tr, const char* tpb, size_t size)
    {
        *tr = 0;
        // The call is variadic: after the count of databases come a handle pointer, a block length
        // and a block. The compiler doesn't convert these arguments, hence the explicit cast of
        // size.
        return isc_start_transaction(status, tr, 1, &db, unsigned(size), tpb) == 0;
    }
    // Starts the transaction on first need and hands out the same handle from then on. Null means
    // that the start failed and status says why.
    isc_tr_handle* readTransaction(ISC_STATUS* status)
    {
        if (!read && !start(status, &read, kReadTpb, sizeof kReadTpb)) return nullptr;
        return &read;
    }

    // In all three handles 0 means none. The client library zeroes a handle when it ends the
    // transaction, so no separate flags are kept.
    isc_db_handle db = 0;
    isc_tr_handle read = 0;   // kept for the attachment's life
    isc_tr_handle write = 0;  // the session's transaction, while one is open
};

// A statement prepared once and run any number of times. It holds the link, so the attachment
// outlives its handle: the destructor drops the handle before the link can be released.
class FbStatement : public SqlStatement {
public:
    FbStatement(std::shared_ptr<FbLink> link, isc_stmt_handle handle) : link_(std::move(link)), handle_(handle) {}
    ~FbStatement() override
    {
        finish();
        ISC_STATUS_ARRAY status;
        isc_dsql_free_statement(status, &handle_, DSQL_drop);
    }

    // Prepares the text and reads what it returns, what it takes and what kind it is.
    bool prepare(ISC_STATUS* status, isc_tr_handle* tr, const QString& sql)
    {
        // Length 0: up to the terminating null (the length argument is 16 bits wide).
        const QByteArray text = sql.toUtf8();
        if (isc_dsql_prepare(status, tr, &handle_, 0, text.constData(), SQL_DIALECT_V6, out_.get()))
            return false;
        // A select of five columns first reports sqld 5 against sqln 1; the message grows to five
        // and is described again. The parameters below follow the same pattern.
        if (!out_.complete()) {
            out_.resize(out_.count());
            if (isc_dsql_describe(status, &handle_, SQL_DIALECT_V6, out_.get())) return false;
        }
        out_.allocate();
        if (isc_dsql_describe_bind(status, &handle_, SQL_DIALECT_V6, in_.get())) return false;
        if (!in_.complete()) {
            in_.resize(in_.count());
            if (isc_dsql_describe_bind(status, &handle_, SQL_DIALECT_V6, in_.get())) return false;
        }
        // bind() overwrites the descriptors with the form of the value it sends. Without this copy
        // a second run would take the types of the first run's values for those of the parameters.
        for (int i = 0; i < in_.count(); ++i) params_.push_back(Param{.type = in_.var(i).sqltype,
                                     .subtype = in_.var(i).sqlsubtype,
                                     .scale = in_.var(i).sqlscale,
                                     .length = in_.var(i).sqllen});
        in_.allocate();
        const char items[] = {isc_info_sql_stmt_type};
        char info[16];
        if (isc_dsql_sql_info(status, &handle_, sizeof items, items, sizeof info, info)) return false;
        if (info[0] == isc_info_sql_stmt_type) {
            // The reply is a tag byte, a two-byte length and the value: after the tag, 4 0 1 0 0 0
            // means length 4 and type 1, a select. Without the expected tag type_ stays 0, and
            // exec() treats the statement as one without a cursor.
            const short length = short(isc_vax_integer(info + 1, 2));
            type_ = int(isc_vax_integer(info + 3, length));
        }
        return true;
    }

    bool exec(const QVariantList& binds) override;

    bool next() override
    {
        // This row already sits in out_. After a procedure's row no cursor is open, so the
        // following call returns false.
        if (pending_) {
            pending_ = false;
            return true;
        }
        if (!cursor_) return false;
        ISC_STATUS_ARRAY status;
        // Overwrites the values in out_, so a view given by utf8Text() lasts only until this
        // fetch.
        const ISC_STATUS rc = isc_dsql_fetch(status, &handle_, SQL_DIALECT_V6, out_.get());
        if (rc == 0) return true;
        // 100 is the end of the rows, not a failure. Both return false, and the caller tells them
        // apart by error_.
        if (rc != 100) error_ = errorOf(status);
        closeCursor();
        return false;
    }

    QVariant value(int column) const override;
    bool utf8Text(int column, QByteArrayView* text) const override;

    int rowsAffected() const override { return affected_; }

    // Ends the run but leaves the statement prepared for the next exec().
    void finish() override
    {
        closeCursor();
        pending_ = active_ = false;
    }

    bool isActive() const override { return active_; }

private:
    struct Param {
        short type, subtype, scale, length;  // as described
    };

    void closeCursor()
    {
        if (!cursor_) return;
        cursor_ = false;
        ISC_STATUS_ARRAY status;
        // DSQL_close ends just the cursor; DSQL_drop, in the destructor, gives up the statement
        // itself.
        isc_dsql_free_statement(status, &handle_, DSQL_close);
    }

    bool bind(int index, const QVariant& value);
    void bindText(int index, const QByteArray& bytes, short charset);
    // Sends a fixed-size value in its own type and leaves the conversion to the server. Type,
    // scale and length are all set again because an earlier run may have left others; the low bit
    // of the type makes the server heed the indicator.
    template <class T>
    void bindAs(int index, short sqltype, const T& v)
    {
        XSQLVAR& var = in_.var(index);
        var.sqltype = short(sqltype | 1);
        var.sqlscale = 0;
        var.sqllen = short(sizeof v);
        std::memcpy(in_.reserve(index, int(sizeof v)), &v, sizeof v);
        *var.sqlind = 0;
    }
    bool records(ISC_STATUS* status);
    QVariant blobValue(const ISC_QUAD& id, short subtype) const;

    std::shared_ptr<FbLink> link_;
    isc_stmt_handle handle_;
    Message out_, in_;
    std::vector<Param> params_;
    int type_ = 0;
    isc_tr_handle cursorTransaction_ = 0;  // where the rows being read come from (their blobs too)
    bool cursor_ = false;
    bool pending_ = false;  // the row fetched by exec, not returned yet
    bool active_ = false;
    int affected_ = 0;
};

// A VARYING value is a two-byte length and then the bytes, with no terminator: "ação" is 6 bytes
// in UTF-8, so 8 are reserved. The caller must have checked the size against kMaxText.
void FbStatement::bindText(int index, const QByteArray& bytes, short charset)
{
    XSQLVAR& var = in_.var(index);
    var.sqltype = SQL_VARYING | 1;
    var.sqllen = short(bytes.size());
    var.sqlscale = 0;
    var.sqlsubtype = charset;
    char* data = in_.reserve(index, int(bytes.size()) + int(sizeof(short)));
    *var.sqlind = 0;
    const short length = short(bytes.size());
    std::memcpy(data, &length, sizeof length);
    std::memcpy(data + sizeof length, bytes.constData(), size_t(bytes.size()));
}

// Each value goes in the form its parameter takes (as the statement describes it); a value of
// another kind (a text for a number or a date) goes as text, which the server converts by its
// own rules or refuses.
bool FbStatement::bind(int index, const QVariant& value)
{
    XSQLVAR& var = in_.var(index);
    const Param& p = params_[size_t(index)];
    // bindText() puts a character set here, so a run that follows a text must get the described
    // subtype back.
    var.sqlsubtype = p.subtype;
    // A null keeps the parameter's described type; the indicator of -1 tells the server to ignore
    // the zeroed buffer.
    if (!value.isValid() || value.isNull()) {
        var.sqltype = short(p.type | 1);
        var.sqlscale = p.scale;
        var.sqllen = p.length;
        in_.reserve(index, p.length + int(sizeof(short)));
        *var.sqlind = -1;
        return true;
    }
    const int kind = value.metaType().id();
    // Bool counts as a number, so true goes to an integer parameter as 1. Kinds not listed, such
    // as UShort, go as text.
    const bool integral = kind == QMetaType::Int || kind == QMetaType::UInt || kind == QMetaType::LongLong ||
                          kind == QMetaType::ULongLong || kind == QMetaType::Short || kind == QMetaType::Long ||
                          kind == QMetaType::Bool;
    switch (p.type & ~1) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // SMALLINT and INTEGER parameters get 64 bits too: a value too large for them is refused
        // by the server rather than cut here.
        if (integral && p.scale == 0) {
            bindAs(index, SQL_INT64, ISC_INT64(value.toLongLong()));
            return true;
        }
        // The server applies the scale: 12.5 for a NUMERIC(10,2) is sent as the double 12.5, not
        // as 1250.
        if (integral || kind == QMetaType::Double || kind == QMetaType::Float) {
            bindAs(index, SQL_DOUBLE, value.toDouble());
            return true;
        }
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        if (integral || kind == QMetaType::Double || kind == QMetaType::Float) {
            bindAs(index, SQL_DOUBLE, value.toDouble());
            return true;
        }
        break;
    case SQL_TYPE_DATE:
        if (kind == QMetaType::QDate || kind == QMetaType::QDateTime) {
            // A date with a time loses the time when the parameter is a plain date.
            const QDate d = kind == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
            if (!d.isValid()) break;
            bindAs(index, SQL_TYPE_DATE, iscDate(d));
            return true;
        }
        break;
    case SQL_TYPE_TIME:
        if (kind == QMetaType::QTime && value.toTime().isValid()) {
            bindAs(index, SQL_TYPE_TIME, iscTime(value.toTime()));
            return true;
        }
        break;
    case SQL_TIMESTAMP:
        if (kind == QMetaType::QDateTime || kind == QMetaType::QDate) {
            // The wall-clock time of the value, as the other engines store it.
            const QDateTime t = kind == QMetaType::QDateTime ? value.toDateTime() : value.toDate().startOfDay();
            if (!t.isValid()) break;
            bindAs(index, SQL_TIMESTAMP, ISC_TIMESTAMP{iscDate(t.date()), iscTime(t.time())});
            return true;
        }
        break;
    case SQL_BOOLEAN:
        if (integral) {
            bindAs(index, SQL_BOOLEAN, FB_BOOLEAN(value.toBool() ? 1 : 0));
            return true;
        }
        break;
    // Text and blob parameters come here. A blob's content is sent as a VARCHAR too, so kMaxText
    // limits it as well.
    default: break;
    }
    QByteArray text;
    short charset = kUtf8CharsetId;
    switch (kind) {
    case QMetaType::QDate: text = value.toDate().toString(Qt::ISODate).toLatin1(); break;
    case QMetaType::QDateTime: text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1(); break;
    case QMetaType::Bool: text = value.toBool() ? "true" : "false"; break;
    case QMetaType::QByteArray:
        text = value.toByteArray();
        // Marked as bytes without a character set, so that the server does not take them for
        // UTF-8.
        charset = kOctetsCharsetId;
        break;
    default: text = value.toString().toUtf8(); break;
    }
    // The limit counts encoded bytes, not characters: 20000 letters "é" are 40000 bytes and are
    // refused.
    if (text.size() > kMaxText) {
        error_ = {SqlErrorKind::Other, QStringLiteral("o valor do parâmetro %1 é longo demais (%2 bytes)").arg(index + 1).arg(text.size())};
        return false;
    }
    bindText(index, text, charset);
    return true;
}

// How many rows the statement inserted, changed or removed.
bool FbStatement::records(ISC_STATUS* status)
{
    const char items[] = {isc_info_sql_records, isc_info_end};
    char info[64];
    if (isc_dsql_sql_info(status, &handle_, sizeof items, items, sizeof info, info)) return false;
    affected_ = 0;
    // A reply with another tag leaves the count at 0 and is not a failure.
    if (info[0] != isc_info_sql_records) return true;
    // After the tag and the two-byte total length come clusters of the same shape, one per kind of
    // operation. A four-byte count at 3 puts the next cluster at 3 + 3 + 4 = 10. Both the
    // announced end and the size of info bound the walk.
    const int end = 3 + int(isc_vax_integer(info + 1, 2));
    for (int i = 3; i + 3 <= end && i + 3 <= int(sizeof info) && info[i] != isc_info_end;) {
        const char item = info[i];
        const short length = short(isc_vax_integer(info + i + 1, 2));
        if (i + 3 + length > int(sizeof info)) break;
        const ISC_LONG count = isc_vax_integer(info + i + 3, length);
        // The counts are summed, so a MERGE reports inserts and updates together. Rows merely read
        // have a count of their own, which is skipped: an update of 3 rows gives 3, not 6.
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count || item == isc_info_req_delete_count)
            affected_ += int(count);
        i += 3 + length;
    }
    return true;
}

bool FbStatement::exec(const QVariantList& binds)
{
    // A cursor left open by the previous run would make the server refuse to execute the statement
    // again.
    finish();
    error_ = {};
    if (int(binds.size()) != in_.count()) {
        error_ = {SqlErrorKind::Other, QStringLiteral("o comando espera %1 parâmetros, recebeu %2").arg(in_.count()).arg(binds.size())};
        return false;
    }
    // Binding comes before any transaction is started, so a refused value leaves nothing to roll
    // back.
    for (int i = 0; i < binds.size(); ++i)
        if (!bind(i, binds[i])) return false;

    ISC_STATUS_ARRAY status;
    // Inside the session's transaction; else a read in the kept read transaction, and a write
    // in one of its own, committed here.
    isc_tr_handle own = 0;
    isc_tr_handle* tr = &link_->write;
    if (!link_->write) {
        tr = type_ == isc_info_sql_stmt_select ? link_->readTransaction(status)
                                               : (link_->start(status, &own, kWriteTpb, sizeof kWriteTpb) ? &own : nullptr);
        if (!tr) {
            error_ = errorOf(status);
            return false;
        }
    }
    // Rolls back only a transaction started by this call. The session's transaction stays open
    // after an error, for the caller to end.
    auto fail = [&] {
        error_ = errorOf(status);
        if (own) {
            ISC_STATUS_ARRAY ignored;
            isc_rollback_transaction(ignored, &own);
        }
        return false;
    };
    // A procedure's outputs come back with the execution itself, without a cursor. Firebird
    // reports INSERT ... RETURNING as this type as well, so its returned row takes the same path.
    const bool procedureRow = type_ == isc_info_sql_stmt_exec_procedure && out_.count() > 0;
    if (procedureRow ? isc_dsql_execute2(status, tr, &handle_, SQL_DIALECT_V6, in_.get(), out_.get())
                     : isc_dsql_execute(status, tr, &handle_, SQL_DIALECT_V6, in_.get()))
        return fail();
    // Stays 0 for statements with a cursor; the others ask records() below.
    affected_ = 0;
    pending_ = procedureRow;
    if (type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd) {
        cursor_ = true;
        cursorTransaction_ = *tr;
        // The client sends a cursor's execution with its first fetch: fetching here makes an
        // error of the statement (a lost connection too) show at its run. Its row, if any, is
        // the first one next() returns.
        const ISC_STATUS rc = isc_dsql_fetch(status, &handle_, SQL_DIALECT_V6, out_.get());
        if (rc != 0) {
            // closeCursor() uses a status vector of its own, so fail() still reports the error of
            // the fetch. With 100 the run succeeds without rows: no row is pending and no cursor
            // is open.
            closeCursor();
            if (rc != 100) return fail();
        }
        pending_ = rc == 0;
    } else if (!records(status)) {
        return fail();
    }
    // A failed commit leaves the transaction open, and fail() then rolls it back. The row count
    // has been read by this point.
    if (own && isc_commit_transaction(status, &own)) return fail();
    active_ = true;
    return true;
}

// Decodes from the current row, so it needs a next() that returned true. A null and a column out
// of range both give an invalid QVariant.
QVariant FbStatement::value(int column) const
{
    if (column < 0 || column >= out_.count() || out_.isNull(column)) return QVariant();
    const XSQLVAR& v = out_.var(column);
    const char* data = v.sqldata;
    switch (v.sqltype & ~1) {
    case SQL_VARYING: return textValue(data + sizeof(short), read<short>(data), v.sqlsubtype, -1);
    case SQL_TEXT: {
        const bool utf8 = (v.sqlsubtype & 0xFF) == kUtf8CharsetId;
        // A CHAR(10) in UTF-8 is described as 40 bytes: 40 / 4 = 10 characters are kept, blanks
        // within that width included.
        return textValue(data, v.sqllen, v.sqlsubtype, utf8 ? v.sqllen / kUtf8MaxBytes : -1);
    }
    case SQL_SHORT: return scaled(read<ISC_SHORT>(data), v.sqlscale);
    case SQL_LONG: return scaled(read<ISC_LONG>(data), v.sqlscale);
    case SQL_INT64: return scaled(read<ISC_INT64>(data), v.sqlscale);
    case SQL_FLOAT: return QVariant(double(read<float>(data)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return QVariant(read<double>(data));
    case SQL_TYPE_DATE: return QVariant(dateOf(read<ISC_DATE>(data)));
    case SQL_TYPE_TIME: return QVariant(timeOf(read<ISC_TIME>(data)));
    case SQL_TIMESTAMP: {
        const auto t = read<ISC_TIMESTAMP>(data);
        // Built as local time without conversion, matching the wall-clock time that bind() stores.
        return QVariant(QDateTime(dateOf(t.timestamp_date), timeOf(t.timestamp_time)));
    }
    case SQL_BOOLEAN: return QVariant(read<FB_BOOLEAN>(data) != 0);
    case SQL_BLOB: return blobValue(read<ISC_QUAD>(data), v.sqlsubtype);
    default: return QVariant();
    }
}

// A VARCHAR comes as it was stored, in the connection's UTF-8; a CHAR is padded, and is cut
// by value().
bool FbStatement::utf8Text(int column, QByteArrayView* text) const
{
    // False means that no view can be given, not that the column is null; value() tells the
    // difference.
    if (column < 0 || column >= out_.count() || out_.isNull(column)) return false;
    const XSQLVAR& v = out_.var(column);
    if ((v.sqltype & ~1) != SQL_VARYING || (v.sqlsubtype & 0xFF) == kOctetsCharsetId) return false;
    *text = QByteArrayView(v.sqldata + sizeof(short), read<short>(v.sqldata));
    return true;
}

// The row carries just an id; the content takes further calls, in the transaction the row came
// from, which must still be open.
QVariant FbStatement::blobValue(const ISC_QUAD& id, short subtype) const
{
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    ISC_QUAD blobId = id;
    isc_tr_handle tr = cursorTransaction_;
    if (isc_open_blob2(status, &link_->db, &tr, &blob, &blobId, 0, nullptr)) return QVariant();
    QByteArray bytes;
    char segment[8192];
    for (;;) {
        unsigned short length = 0;
        const ISC_STATUS rc = isc_get_segment(status, &blob, &length, sizeof segment, segment);
        // isc_segment means that the buffer was filled before the segment ended, so its bytes
        // count too: a segment of 10000 bytes arrives as 8192 and 1808.
        if (rc != 0 && rc != isc_segment) break;
        bytes.append(segment, length);
    }
    // The normal end is itself an error code. It must be read before isc_close_blob() overwrites
    // status; after any other code the value is null rather than a truncated content.
    const bool complete = status[1] == isc_segstr_eof;
    isc_close_blob(status, &blob);
    if (!complete) return QVariant();
    const bool text = subtype == isc_blob_text;
    return text ? QVariant(textFromUtf8(bytes.constData(), bytes.size())) : QVariant(bytes);
}

// Opens and ends the session's transaction in the shared link. exec() looks there at each run, so
// statements prepared before begin() join the transaction too.
class FbBackend : public SqlBackend {
public:
    explicit FbBackend(std::shared_ptr<FbLink> link) : link_(std::move(link)) {}
    // Statements may outlive the backend and keep the link alive, so an open transaction is ended
    // here instead of waiting for the last of them.
    ~FbBackend() override { rollback(); }

    std::unique_ptr<SqlStatement> prepare(const QString& sql) override
    {
        ISC_STATUS_ARRAY status;
        isc_tr_handle* tr = link_->write ? &link_->write : link_->readTransaction(status);
        isc_stmt_handle handle = 0;
        if (!tr || isc_dsql_allocate_statement(status, &link_->db, &handle)) {
            error_ = errorOf(status);
            return nullptr;
        }
        // The statement owns the handle from here on: if preparing fails, its destructor drops it.
        auto st = std::make_unique<FbStatement>(link_, handle);
        if (!st->prepare(status, tr, sql)) {
            error_ = errorOf(status);
            return nullptr;
        }
        return st;
    }

    // No session transaction may be open: start() zeroes the handle first, and the open one could
    // no longer be ended.
    bool begin() override
    {
        ISC_STATUS_ARRAY status;
        if (link_->start(status, &link_->write, kWriteTpb, sizeof kWriteTpb)) return true;
        link_->write = 0;
        error_ = errorOf(status);
        return false;
    }

    bool commit() override
    {
        ISC_STATUS_ARRAY status;
        if (isc_commit_transaction(status, &link_->write) == 0) return true;
        // The handle is kept after a failure, so that rollback() can still end the transaction.
        error_ = errorOf(status);
        return false;
    }

    void rollback() override
    {
        if (!link_->write) return;
        ISC_STATUS_ARRAY status;
        // If even the rollback fails, as on a lost connection, the handle is forgotten; otherwise
        // exec() would go on using it.
        if (isc_rollback_transaction(status, &link_->write)) link_->write = 0;
    }

    // A prepared statement belongs to the attachment, not to a transaction, so it survives commits
    // and rollbacks.
    bool keepsStatements() const override { return true; }

private:
    std::shared_ptr<FbLink> link_;
};

// Appends a tag, a length byte and the value: "UTF8" becomes the tag, 4 and four letters. A longer
// value than 255 bytes would not fit the length byte and would garble what follows.
void put(std::vector<char>& dpb, char tag, const QByteArray& value)
{
    if (value.size() > 255) throw EDatabaseError(QStringLiteral("parâmetro de conexão longo demais"));
    dpb.push_back(tag);
    dpb.push_back(char(value.size()));
    dpb.insert(dpb.end(), value.begin(), value.end());
}

}  // namespace

std::unique_ptr<SqlBackend> openFbBackend(const FbAddress& a)
{
    std::vector<char> dpb{isc_dpb_version1};
    if (!a.user.isEmpty()) put(dpb, isc_dpb_user_name, a.user.toUtf8());
    if (!a.password.isEmpty()) put(dpb, isc_dpb_password, a.password.toUtf8());
    put(dpb, isc_dpb_lc_ctype, QByteArrayLiteral("UTF8"));
    // The tag's presence is what counts, so its value is empty. It makes the client read the
    // database path as UTF-8, the encoding used below.
    put(dpb, isc_dpb_utf8_filename, QByteArray());
    // Numbers in a parameter block are little-endian.
    const char timeout[] = {char(kConnectTimeoutSeconds), 0, 0, 0};
    put(dpb, isc_dpb_connect_timeout, QByteArray(timeout, sizeof timeout));
    auto link = std::make_shared<FbLink>();
    ISC_STATUS_ARRAY status;
    const QByteArray database = a.database.toUtf8();
    if (isc_attach_database(status, 0, database.constData(), &link->db, short(dpb.size()), dpb.data())) {
        // With no attachment, the link's destructor has nothing to detach as the exception leaves.
        link->db = 0;
        throw EDatabaseError(textOf(status));
    }
    return std::make_unique<FbBackend>(std::move(link));
}
