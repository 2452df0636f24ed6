/*
 * Builds five look-up queries, each with its SQL text in three dialects and its column
 * definitions, and the data sources that expose them. A caller uses a factory directly or goes by
 * name through kLookups, which ties query name, data source name and factory together. Each
 * factory hands its constants to makeQuery, and none binds the statement's parameter. The query
 * comes first: createLookupDataSource works out its own name from the query's object name.
 */
#include "lookup_queries.h"

#include "platform/data/client_data_set.h"

namespace {

// The statements are kept exactly as written, line by line, trailing blanks and blank
// lines included.

const QStringList kGrupoOracle{
    QStringLiteral("SELECT CDGRUPPROD, NMGRUPPROD"),
    QStringLiteral("FROM GRUPPROD"),
    QStringLiteral("WHERE CDGRUPPROD = NVL(:P_CDGRUPO, CDGRUPPROD)"),
    QStringLiteral("ORDER BY CDGRUPPROD"),
};
// One statement serves both the full list and a single code. With P_CDGRUPO null, ISNULL yields
// the column itself and the test becomes CDGRUPPROD = CDGRUPPROD, true for each row with a code;
// with '10' bound, only the row '10' passes. The other look-ups rely on the same pattern.
const QStringList kGrupoMssql{
    QStringLiteral("SELECT CDGRUPPROD, NMGRUPPROD"),
    QStringLiteral("FROM GRUPPROD"),
    QStringLiteral("WHERE CDGRUPPROD = ISNULL(:P_CDGRUPO, CDGRUPPROD)"),
    QStringLiteral("ORDER BY CDGRUPPROD"),
    QStringLiteral(" "),
};
// Here the parameter goes in through PARAM(...), joined in the FROM clause under an alias spelled
// like the parameter itself. P_CDGRUPO.PARAM in the WHERE clause is therefore a column of that
// alias, while :P_CDGRUPO is the bound value; renaming one means checking both.
const QStringList kGrupoIb{
    QStringLiteral("SELECT CDGRUPPROD, NMGRUPPROD"),
    QStringLiteral("FROM GRUPPROD, PARAM(:P_CDGRUPO) P_CDGRUPO "),
    QStringLiteral("WHERE CDGRUPPROD = NVLSTR(P_CDGRUPO.PARAM, CDGRUPPROD)"),
    QStringLiteral("ORDER BY CDGRUPPROD"),
    QStringLiteral(" "),
};

const QStringList kTipoCtPagarOracle{
    QStringLiteral("SELECT CDTPCTPAGAR, DSTPCTPAGAR"),
    QStringLiteral("FROM TIPOCTPAGAR"),
    QStringLiteral("WHERE CDTPCTPAGAR = NVL(:P_CDTPCTPAGAR, CDTPCTPAGAR)"),
    QStringLiteral("ORDER BY CDTPCTPAGAR"),
};
const QStringList kTipoCtPagarMssql{
    QStringLiteral("SELECT CDTPCTPAGAR, DSTPCTPAGAR"),
    QStringLiteral("FROM TIPOCTPAGAR"),
    QStringLiteral("WHERE CDTPCTPAGAR = ISNULL(:P_CDTPCTPAGAR, CDTPCTPAGAR)"),
    QStringLiteral("ORDER BY CDTPCTPAGAR"),
};
const QStringList kTipoCtPagarIb{
    QStringLiteral("SELECT CDTPCTPAGAR, DSTPCTPAGAR"),
    QStringLiteral("FROM TIPOCTPAGAR, PARAM(:P_CDTPCTPAGAR) P_CDTPCTPAGAR"),
    QStringLiteral("WHERE CDTPCTPAGAR = NVLSTR(P_CDTPCTPAGAR.PARAM, CDTPCTPAGAR)"),
    QStringLiteral("ORDER BY CDTPCTPAGAR"),
};

// The 'E' condition holds beside the code test, so binding the code of an operation type of
// another kind returns no row instead of that type.
const QStringList kTpOperacOracle{
    QStringLiteral("SELECT CDTIPOOPER, NMTIPOOPER,IDENTRSAIDOP"),
    QStringLiteral("  FROM TIPOOPERAC"),
    QStringLiteral(" WHERE CDTIPOOPER = NVL(:P_CDTPOPER, CDTIPOOPER)"),
    QStringLiteral("   AND IDENTRSAIDOP = 'E'"),
    QStringLiteral(" ORDER BY CDTIPOOPER"),
    QStringLiteral(" "),
};
const QStringList kTpOperacMssql{
    QStringLiteral("SELECT CDTIPOOPER, NMTIPOOPER,IDENTRSAIDOP"),
    QStringLiteral("  FROM TIPOOPERAC"),
    QStringLiteral(" WHERE CDTIPOOPER = ISNULL(:P_CDTPOPER, CDTIPOOPER)"),
    QStringLiteral("   AND IDENTRSAIDOP = 'E'"),
    QStringLiteral(" ORDER BY CDTIPOOPER"),
    QStringLiteral(" "),
};
const QStringList kTpOperacIb{
    QStringLiteral("SELECT CDTIPOOPER, NMTIPOOPER,IDENTRSAIDOP"),
    QStringLiteral("FROM TIPOOPERAC, PARAM(:P_CDTPOPER) P_CDTPOPER"),
    QStringLiteral("WHERE CDTIPOOPER = NVLSTR(P_CDTPOPER.PARAM, CDTIPOOPER)"),
    QStringLiteral("  AND IDENTRSAIDOP = 'E'"),
    QStringLiteral("ORDER BY CDTIPOOPER"),
    QString(),
    QString(),
    QString(),
    QStringLiteral(" "),
};

// Selects the same columns and rows as kTpOperac, but the parameter is P_CDTIPOOPER where that one
// has P_CDTPOPER. Code that binds by name cannot treat the two queries as interchangeable.
const QStringList kTpOperAntOracle{
    QStringLiteral("SELECT CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP"),
    QStringLiteral("  FROM TIPOOPERAC"),
    QStringLiteral(" WHERE CDTIPOOPER   = NVL(:P_CDTIPOOPER, CDTIPOOPER)"),
    QStringLiteral("   AND IDENTRSAIDOP = 'E'"),
    QStringLiteral(" ORDER BY CDTIPOOPER"),
    QStringLiteral(" "),
};
const QStringList kTpOperAntMssql{
    QStringLiteral("SELECT CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP"),
    QStringLiteral("  FROM TIPOOPERAC"),
    QStringLiteral(" WHERE CDTIPOOPER   = ISNULL(:P_CDTIPOOPER, CDTIPOOPER)"),
    QStringLiteral("   AND IDENTRSAIDOP = 'E'"),
    QStringLiteral(" ORDER BY CDTIPOOPER"),
};
const QStringList kTpOperAntIb{
    QStringLiteral("SELECT CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP"),
    QStringLiteral("  FROM TIPOOPERAC, PARAM(:P_CDTIPOOPER) P_CDTIPOOPER"),
    QStringLiteral(" WHERE CDTIPOOPER   = NVLSTR(P_CDTIPOOPER.PARAM, CDTIPOOPER)"),
    QStringLiteral("   AND IDENTRSAIDOP = 'E'"),
    QStringLiteral(" ORDER BY CDTIPOOPER"),
    QStringLiteral(" "),
    QStringLiteral(" "),
};

// ORDER BY 1 sorts by the first selected column, CDCONTCTBL; putting another column first in the
// SELECT would change the order of the list.
const QStringList kContCtblOracle{
    QStringLiteral("SELECT CDCONTCTBL, CDNVCONTCTBL, NMCONTCTBL"),
    QStringLiteral("  FROM CONTCTBL"),
    QStringLiteral(" WHERE CDCONTCTBL = NVL(:P_CDCONTCTBL, CDCONTCTBL)"),
    QStringLiteral(" ORDER BY 1"),
};
const QStringList kContCtblMssql{
    QStringLiteral("SELECT CDCONTCTBL, CDNVCONTCTBL, NMCONTCTBL"),
    QStringLiteral("  FROM CONTCTBL"),
    QStringLiteral(" WHERE CDCONTCTBL = ISNULL(:P_CDCONTCTBL, CDCONTCTBL)"),
    QStringLiteral(" ORDER BY 1"),
    QStringLiteral(" "),
};
const QStringList kContCtblIb{
    QStringLiteral("SELECT CDCONTCTBL, CDNVCONTCTBL, NMCONTCTBL"),
    QStringLiteral("  FROM CONTCTBL, PARAM(:P_CDCONTCTBL) P_CDCONTCTBL"),
    QStringLiteral(" WHERE CDCONTCTBL = NVLSTR(P_CDCONTCTBL.PARAM, CDCONTCTBL)"),
    QStringLiteral(" ORDER BY 1"),
    QStringLiteral(" "),
    QStringLiteral(" "),
};

const QString kCodigo = QStringLiteral("Código");
const QString kNome = QStringLiteral("Nome");

// The three statements share one type, so swapping two of them compiles and only shows up on the
// database concerned. Field definitions are added in the order of the list.
TADOIBQuery* makeQuery(QObject* owner, const QString& name, const QStringList& oracle, const QStringList& mssql,
                       const QStringList& ib, const std::initializer_list<TADOIBStringField>& fields)
{
    auto* q = new TADOIBQuery(owner);
    q->setObjectName(name);
    q->SetSQL(SqlDialect::Oracle, oracle);
    q->SetSQL(SqlDialect::MSSQL, mssql);
    q->SetSQL(SqlDialect::IB, ib);
    for (const TADOIBStringField& f : fields) q->AddFieldDef(f);
    return q;
}

// Size and displayWidth are both plain ints and easy to swap: CDGRUPPROD passes 10 and 15, a size
// of 10 and a display width of 15. Columns that the code needs but the user should not see pass
// false for visible, with an empty label.
TADOIBStringField field(const QString& name, int size, int displayWidth, const QString& label, bool visible = true)
{
    TADOIBStringField f;
    f.FieldName = name;
    f.Size = size;
    f.DisplayWidth = displayWidth;
    f.DisplayLabel = label;
    f.Visible = visible;
    return f;
}

// Ties a query's name to its data source's name and its factory. The query text must equal the
// object name the factory sets, since createLookupDataSource searches the table by that name.
struct LookupEntry {
    const char* query;
    const char* dataSource;
    TADOIBQuery* (*create)(QObject*);
};

// The order here is the order lookupQueryNames reports. Data source names are written out because
// they don't all follow from the query name: qryContCtbl goes with dtsContaCtbl, not dtsContCtbl.
// A new look-up needs its entry here to be reachable by name.
const LookupEntry kLookups[] = {
    {"qryGrupo", "dtsGrupo", createQryGrupo},
    {"qryTipoCtPagar", "dtsTipoCtPagar", createQryTipoCtPagar},
    {"qryTpOperac", "dtsTpOperac", createQryTpOperac},
    {"qryTpOperAnt", "dtsTpOperAnt", createQryTpOperAnt},
    {"qryContCtbl", "dtsContaCtbl", createQryContCtbl},
};

}  // namespace

TADOIBQuery* createQryGrupo(QObject* owner)
{
    return makeQuery(owner, QStringLiteral("qryGrupo"), kGrupoOracle, kGrupoMssql, kGrupoIb,
                     {field(QStringLiteral("CDGRUPPROD"), 10, 15, kCodigo), field(QStringLiteral("NMGRUPPROD"), 40, 0, kNome)});
}

// Unlike the other factories, this one also calls the SetSQL overload that takes no dialect,
// passing the IB text once the three dialect texts are set.
TADOIBQuery* createQryTipoCtPagar(QObject* owner)
{
    TADOIBQuery* q = makeQuery(owner, QStringLiteral("qryTipoCtPagar"), kTipoCtPagarOracle, kTipoCtPagarMssql, kTipoCtPagarIb,
                               {field(QStringLiteral("CDTPCTPAGAR"), 6, 8, kCodigo),
                                field(QStringLiteral("DSTPCTPAGAR"), 40, 0, QStringLiteral("Descrição"))});
    q->SetSQL(kTipoCtPagarIb);
    return q;
}

TADOIBQuery* createQryTpOperac(QObject* owner)
{
    return makeQuery(owner, QStringLiteral("qryTpOperac"), kTpOperacOracle, kTpOperacMssql, kTpOperacIb,
                     {field(QStringLiteral("CDTIPOOPER"), 2, 0, kCodigo), field(QStringLiteral("NMTIPOOPER"), 40, 0, kNome),
                      field(QStringLiteral("IDENTRSAIDOP"), 1, 0, QString(), false)});
}

TADOIBQuery* createQryTpOperAnt(QObject* owner)
{
    return makeQuery(owner, QStringLiteral("qryTpOperAnt"), kTpOperAntOracle, kTpOperAntMssql, kTpOperAntIb,
                     {field(QStringLiteral("CDTIPOOPER"), 2, 0, kCodigo), field(QStringLiteral("NMTIPOOPER"), 40, 0, kNome),
                      field(QStringLiteral("IDENTRSAIDOP"), 1, 0, QString(), false)});
}

TADOIBQuery* createQryContCtbl(QObject* owner)
{
    return makeQuery(owner, QStringLiteral("qryContCtbl"), kContCtblOracle, kContCtblMssql, kContCtblIb,
                     {field(QStringLiteral("CDCONTCTBL"), 20, 0, QStringLiteral("Conta Contábil")),
                      field(QStringLiteral("CDNVCONTCTBL"), 1, 0, QString(), false),
                      field(QStringLiteral("NMCONTCTBL"), 200, 40, kNome)});
}

// The comparison is exact and case-sensitive: "qryGrupo" gives "dtsGrupo", while "qrygrupo" gives
// an empty string.
QString lookupDataSourceName(const QString& queryName)
{
    for (const LookupEntry& e : kLookups)
        if (queryName == QLatin1String(e.query)) return QLatin1String(e.dataSource);
    return QString();
}

// The query must not be null, so a result of createLookupQuery has to be checked before it is
// passed on. It must also still have the object name its factory gave it; after a rename the data
// source would get an empty name.
TDataSource* createLookupDataSource(TADOIBQuery* query, QObject* owner)
{
    auto* dts = new TDataSource(owner);
    dts->setObjectName(lookupDataSourceName(query->objectName()));
    dts->SetAutoEdit(false);
    dts->SetDataSet(query);
    return dts;
}

// Reads the names from kLookups, so each one returned is accepted by createLookupQuery and has a
// data source name.
QStringList lookupQueryNames()
{
    QStringList names;
    for (const LookupEntry& e : kLookups) names << QLatin1String(e.query);
    return names;
}

// Runs the factory of the matching entry, so a query obtained by name is built exactly like one
// from a direct call.
TADOIBQuery* createLookupQuery(const QString& queryName, QObject* owner)
{
    for (const LookupEntry& e : kLookups)
        if (queryName == QLatin1String(e.query)) return e.create(owner);
    return nullptr;
}
