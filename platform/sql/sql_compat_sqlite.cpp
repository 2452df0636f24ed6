// SQLite: NVL and NVLSTR as scalar functions and PARAM as an eponymous virtual table,
// so that "FROM T, PARAM(:P) P" works as a table-valued function. All of them live in
// the connection, so they are registered on every connection.
#include "platform/sql/sql_compat.h"

#include "platform/lib/errors.h"

#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

namespace {

void nvlFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) != SQLITE_NULL ? argv[0] : argv[1]);
}

// PARAM: one row; column 0 is PARAM (the value), column 1 the hidden argument.
struct ParamCursor {
    sqlite3_vtab_cursor base;
    sqlite3_value* value = nullptr;
    bool eof = true;
};

constexpr int kColParam = 0;
constexpr int kColArg = 1;

int paramConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** ppVtab, char**)
{
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(PARAM, ARG HIDDEN)");
    if (rc != SQLITE_OK) return rc;
    auto* vtab = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!vtab) return SQLITE_NOMEM;
    *vtab = sqlite3_vtab{};
    *ppVtab = vtab;
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    return SQLITE_OK;
}

int paramDisconnect(sqlite3_vtab* vtab)
{
    sqlite3_free(vtab);
    return SQLITE_OK;
}

int paramBestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    info->idxNum = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn != kColArg || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        // A plan in which the argument is not yet known cannot run this function.
        if (!c.usable) return SQLITE_CONSTRAINT;
        info->aConstraintUsage[i].argvIndex = 1;
        // The argument is not a filter on the one row: without "omit" SQLite would test
        // ARG = NULL itself and a null argument would give no row.
        info->aConstraintUsage[i].omit = 1;
        info->idxNum = 1;
    }
    info->estimatedCost = 1;
    info->estimatedRows = 1;
    info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    return SQLITE_OK;
}

int paramOpen(sqlite3_vtab*, sqlite3_vtab_cursor** ppCursor)
{
    auto* cur = static_cast<ParamCursor*>(sqlite3_malloc(sizeof(ParamCursor)));
    if (!cur) return SQLITE_NOMEM;
    *cur = ParamCursor{};
    *ppCursor = &cur->base;
    return SQLITE_OK;
}

int paramClose(sqlite3_vtab_cursor* base)
{
    auto* cur = reinterpret_cast<ParamCursor*>(base);
    sqlite3_value_free(cur->value);
    sqlite3_free(cur);
    return SQLITE_OK;
}

int paramFilter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto* cur = reinterpret_cast<ParamCursor*>(base);
    sqlite3_value_free(cur->value);
    cur->value = nullptr;
    if (idxNum == 1 && argc > 0) {
        cur->value = sqlite3_value_dup(argv[0]);
        if (!cur->value) return SQLITE_NOMEM;
    }
    cur->eof = false;
    return SQLITE_OK;
}

int paramNext(sqlite3_vtab_cursor* base)
{
    reinterpret_cast<ParamCursor*>(base)->eof = true;
    return SQLITE_OK;
}

int paramEof(sqlite3_vtab_cursor* base) { return reinterpret_cast<ParamCursor*>(base)->eof ? 1 : 0; }

int paramColumn(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int col)
{
    auto* cur = reinterpret_cast<ParamCursor*>(base);
    if ((col == kColParam || col == kColArg) && cur->value)
        sqlite3_result_value(ctx, cur->value);
    else
        sqlite3_result_null(ctx);
    return SQLITE_OK;
}

int paramRowid(sqlite3_vtab_cursor*, sqlite3_int64* rowid)
{
    *rowid = 1;
    return SQLITE_OK;
}

sqlite3_module makeParamModule()
{
    sqlite3_module m{};
    m.iVersion = 0;
    m.xCreate = nullptr;  // eponymous only: usable as PARAM(...) without CREATE VIRTUAL TABLE
    m.xConnect = paramConnect;
    m.xBestIndex = paramBestIndex;
    m.xDisconnect = paramDisconnect;
    m.xDestroy = paramDisconnect;
    m.xOpen = paramOpen;
    m.xClose = paramClose;
    m.xFilter = paramFilter;
    m.xNext = paramNext;
    m.xEof = paramEof;
    m.xColumn = paramColumn;
    m.xRowid = paramRowid;
    return m;
}

const sqlite3_module kParamModule = makeParamModule();

sqlite3* sqliteHandle(QSqlDatabase& db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

void check(sqlite3* h, int rc, const char* what)
{
    if (rc != SQLITE_OK)
        throw EDatabaseError(QStringLiteral("Não foi possível registrar %1 no SQLite: %2")
                                 .arg(QString::fromLatin1(what), QString::fromUtf8(sqlite3_errmsg(h))));
}

}  // namespace

void installSqliteCompatibility(QSqlDatabase& db)
{
    sqlite3* h = sqliteHandle(db);
    if (!h) throw EDatabaseError(QStringLiteral("A conexão SQLite não expõe o seu identificador."));
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    check(h, sqlite3_create_function_v2(h, "NVL", 2, flags, nullptr, nvlFunction, nullptr, nullptr, nullptr), "NVL");
    check(h, sqlite3_create_function_v2(h, "NVLSTR", 2, flags, nullptr, nvlFunction, nullptr, nullptr, nullptr), "NVLSTR");
    check(h, sqlite3_create_module_v2(h, "PARAM", &kParamModule, nullptr, nullptr), "PARAM");
}
