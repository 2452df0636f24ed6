#include "tables.h"

#include "auth/roles.h"
#include "core/audit_trail.h"

#include <stdexcept>

namespace {

ColumnDef text(const QString& name, int size, bool notNull = false, const QString& def = {}, const QStringList& allowed = {})
{
    return ColumnDef{name, ColumnType::Varchar, size, notNull, def, allowed};
}

ColumnDef timestamp(const QString& name)
{
    return ColumnDef{name, ColumnType::Timestamp, 0, false, {}, {}};
}

QList<TableDef> buildTables()
{
    QList<TableDef> t;
    // Report catalogue of the system.
    t << TableDef{QStringLiteral("RELATUSER"),
                  {text("CDRELATORIO", 8), text("DSRELATORIO", 50, true)},
                  {"CDRELATORIO"},
                  {}};
    // Taxes known to invoices and assessments.
    t << TableDef{QStringLiteral("IMPOSTONFE"),
                  {text("CDIMPOSTONFE", 2), text("SGIMPOSTONFE", 10, true), text("NMIMPOSTONFE", 60),
                   text("IDATIVO", 1, false, "S")},
                  {"CDIMPOSTONFE"},
                  {}};
    // Reports chosen for each tax.
    t << TableDef{QStringLiteral("RELATIMPOS"),
                  {text("CDIMPOSTO", 2), text("CDRELATORIO", 8)},
                  {"CDIMPOSTO", "CDRELATORIO"},
                  {ForeignKey{{"CDIMPOSTO"}, "IMPOSTONFE", {"CDIMPOSTONFE"}},
                   ForeignKey{{"CDRELATORIO"}, "RELATUSER", {"CDRELATORIO"}}}};
    // Company-wide parameters: one row, key "1" (the only key the table takes).
    t << TableDef{QStringLiteral("PARAMGERAL"),
                  {text("CDPARGERAL", 1, true, "1", {"1"}), text("CDPICTCFIS", 20), text("CDPICTCTBL", 20),
                   text("IDREGIMETRIB", 1)},
                  {"CDPARGERAL"},
                  {}};
    // Fiscal parameters: one row, key "1" (the only key the table takes). Codes of other tables are kept as typed (a single
    // blank stands for "none"), so they carry no foreign keys; flags carry no checks because
    // rows written by older versions may hold other values.
    t << TableDef{QStringLiteral("PARAMFISCAL"),
                  {text("CDTPCTPAGAR", 6),       text("DSTPCTPAGAR", 40),      text("CDPARFISCAL", 1, false, {}, {"1"}),
                   text("IDCONSINSESTA", 1),     text("CDIMPATIVPER", 2),      text("CDGRPRODAPER", 10),
                   text("DSDIRARQMAG", 100),     text("IDGERCONPAGGUIA", 1),   text("IDGERDECMPBLOQ", 1),
                   timestamp("DTININFFORPER"),   text("IDUTDIRVIRTUAL", 1),    text("IDNFFORAPERAPU", 1),
                   text("CDTIPOOPERPREPAG", 2),  text("IDENTRSAIDPREPAG", 1),  text("IDGERAMRNUMREDZ", 1),
                   text("IDBLOQNFPENDE", 1),     text("CDTPOPANTIARROZ", 2),   text("IDESANTIARROZ", 1),
                   text("IDBLOQNFSEMINCID", 1),  text("IDDEVOLNCUMUSPED", 1),  text("IDGERAJUSAUTSPED", 1),
                   text("DSGERAJUSAUTSPED", 250), text("CDAJUSTE", 2),         text("IDREPPARAMPML", 1),
                   text("IDTPCREDANTCONT", 1),   text("IDUTCREDDIFER", 1),     text("IDREDUZBCICMS", 1),
                   text("CDCSTAJBCICMS", 2),     text("CDCONTCTBLAJICMS", 20), text("IDGERANFESTDD", 1),
                   text("DSDEDUCAOEST", 200),    text("IDGERAJAUTSPEDDB", 1),  text("DSAJAUTSPEDDEB", 250),
                   text("CDAJUSTEDEB", 2)},
                  {"CDPARFISCAL"},
                  {}};
    // Payable types.
    t << TableDef{QStringLiteral("TIPOCTPAGAR"),
                  {text("CDTPCTPAGAR", 6), text("DSTPCTPAGAR", 40)},
                  {"CDTPCTPAGAR"},
                  {}};
    // Product groups.
    t << TableDef{QStringLiteral("GRUPPROD"), {text("CDGRUPPROD", 10), text("NMGRUPPROD", 40)}, {"CDGRUPPROD"}, {}};
    // Operation types, of entry ("E") or exit ("S").
    t << TableDef{QStringLiteral("TIPOOPERAC"),
                  {text("CDTIPOOPER", 2), text("NMTIPOOPER", 40, true), text("IDENTRSAIDOP", 1, true, {}, {"E", "S"})},
                  {"CDTIPOOPER"},
                  {}};
    // Operation types that compose ("C") or deduct ("D") billing; the key keeps a type in one list.
    t << TableDef{QStringLiteral("TPOPERFAT"),
                  {text("CDTIPOOPER", 2), text("IDTPFATAPURA", 1, true, {}, {"C", "D"})},
                  {"CDTIPOOPER"},
                  {ForeignKey{{"CDTIPOOPER"}, "TIPOOPERAC", {"CDTIPOOPER"}}}};
    // Receivable write-off types and whether they compose billing on a cash basis.
    t << TableDef{QStringLiteral("TIPOBAIXAREC"),
                  {text("CDTPBAIXAREC", 2), text("NMTPBAIXAREC", 50, true), text("IDTPFATAPURAB", 1)},
                  {"CDTPBAIXAREC"},
                  {}};
    // PIS/COFINS tax-situation codes; IDREDBCCONTR "S" where the ICMS base reduction applies.
    t << TableDef{QStringLiteral("SITUTRIBCONTR"),
                  {text("CDSITUTRIB", 2), text("DSSITUTRIB", 255, true), text("IDREDBCCONTR", 1, true, "N")},
                  {"CDSITUTRIB"},
                  {}};
    // Chart of ledger accounts; the code holds the digits of every level without separators.
    t << TableDef{QStringLiteral("CONTCTBL"),
                  {text("CDCONTCTBL", 20), text("CDNVCONTCTBL", 1, true, {}, {"1", "2", "3", "4", "5"}), text("NMCONTCTBL", 200, true)},
                  {"CDCONTCTBL"},
                  {}};
    // Who may sign in to the application server: the login, the name shown, the role
    // (roles.h) and the Argon2id hash of the password in libsodium's text form.
    t << TableDef{QStringLiteral("USUARIOERP"),
                  {text("CDLOGIN", 40), text("NMUSUARIO", 60, true),
                   text("IDPAPEL", 20, true, {}, allRoles()), text("DSSENHAHASH", 255, true)},
                  {"CDLOGIN"},
                  {}};
    // History of every change the server applied (core/audit_trail.h).
    t << auditTable();
    return t;
}

}  // namespace

const QList<TableDef>& schemaTables()
{
    static const QList<TableDef> tables = buildTables();
    return tables;
}

const TableDef& schemaTable(const QString& name)
{
    for (const TableDef& t : schemaTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0) return t;
    throw std::logic_error("unknown table " + name.toStdString());
}
