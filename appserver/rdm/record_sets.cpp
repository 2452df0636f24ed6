/*
 * Describes the columns of each record set once, for both the query that reads it and the packet
 * that carries it. field() takes type and width from the schema's table description and adds the
 * label and the flags; each list function keeps its result in a static and returns a reference to
 * it. Where columnList() writes the SELECT from a list, the order of the fields is also the order
 * of the values in a row, so reordering a list moves both together. fitsColumn() and noRows() let
 * a method answer a code too wide for its column with an empty packet instead of a query.
 */
#include "record_sets.h"

#include "core/sql_value.h"
#include "schema/tables.h"

namespace recordsets {

namespace {

// The values are separate bits, so they combine with |: kKey | kReadOnly | kHidden is 7, and
// field() tests each bit by itself.
enum Flag { kNone = 0, kKey = 1, kReadOnly = 2, kHidden = 4 };

// A packet field from its column: type and width come from the table description.
FieldDef field(const QString& table, const QString& column, const QString& label, int flags = kNone, int size = 0)
{
    // The column must exist in the table's description, since the pointer is used at once. A name
    // added to a list below therefore has to be in the schema first.
    const ColumnDef* c = schemaTable(table).column(column);
    FieldDef f;
    f.name = c->name;
    // Types other than timestamp, date and integer travel as String.
    f.type = c->type == ColumnType::Timestamp ? FieldType::DateTime
             : c->type == ColumnType::Date    ? FieldType::Date
             : c->type == ColumnType::Integer ? FieldType::Integer
                                              : FieldType::String;
    // A given size replaces the column's own width in the packet; 0, the default, keeps it.
    f.size = size > 0 ? size : c->size;
    f.displayLabel = label;
    f.key = flags & kKey;
    f.readOnly = flags & kReadOnly;
    f.visible = !(flags & kHidden);
    return f;
}

}  // namespace

const QList<FieldDef>& relatUserFields()
{
    static const QList<FieldDef> fields{field("RELATUSER", "CDRELATORIO", "Código", kKey),
                                        field("RELATUSER", "DSRELATORIO", "Relatório")};
    return fields;
}

const QList<FieldDef>& relatImposFields()
{
    // The key has two parts, as one tax has many reports and one report can serve many taxes. The
    // description belongs to RELATUSER, so this list cannot be selected from RELATIMPOS alone;
    // relatImposOf() joins the two tables and names the columns by hand in this same order.
    static const QList<FieldDef> fields{field("RELATIMPOS", "CDIMPOSTO", "Imposto", kKey),
                                        field("RELATIMPOS", "CDRELATORIO", "Código", kKey),
                                        field("RELATUSER", "DSRELATORIO", "Relatório")};
    return fields;
}

const QList<FieldDef>& impostoFields()
{
    static const QList<FieldDef> fields{field("IMPOSTONFE", "CDIMPOSTONFE", "Código", kKey),
                                        field("IMPOSTONFE", "SGIMPOSTONFE", "Sigla")};
    return fields;
}

const QList<FieldDef>& paramGeralFields()
{
    // The key travels with the record but is neither shown nor editable. SetParamGeral takes its
    // writable columns from the non-key fields here, so adding a field to this list also makes it
    // writable.
    static const QList<FieldDef> fields{field("PARAMGERAL", "CDPARGERAL", "Código", kKey | kReadOnly | kHidden),
                                        field("PARAMGERAL", "CDPICTCFIS", "Classificação Fiscal")};
    return fields;
}

const QList<FieldDef>& paramFiscalFields()
{
    // In the order of the record; labels are those of the controls that edit each field.
    static const QList<QPair<QString, QString>> labels{
        {"CDTPCTPAGAR", "Tipo de Conta a Pagar"},
        {"DSTPCTPAGAR", "Descrição do Tipo de Conta a Pagar"},
        {"CDPARFISCAL", "Código"},
        {"IDCONSINSESTA", "Consiste Inscrição Estadual"},
        {"CDIMPATIVPER", "Imposto do Ativo Permanente"},
        {"CDGRPRODAPER", "Grupo Ativo Permanente"},
        {"DSDIRARQMAG", "Diretório para geração"},
        {"IDGERCONPAGGUIA", "Gera Conta Pagar Guia"},
        {"IDGERDECMPBLOQ", "Gerar Declarações Acessórias com Mapa Bloqueado"},
        {"DTININFFORPER", "Data Inicial"},
        {"IDUTDIRVIRTUAL", "Utiliza Diretório Virtual"},
        {"IDNFFORAPERAPU", "Vincula NF fora do Período no Mapa de Apuração"},
        {"CDTIPOOPERPREPAG", "Tipo de Operação"},
        {"IDENTRSAIDPREPAG", "Entrada/Saída do Tipo de Operação"},
        {"IDGERAMRNUMREDZ", "Gera NF do Mapa Resumo com o Número da Redução Z"},
        {"IDBLOQNFPENDE", "Bloqueia Apuração (Nota Fiscal Pendente)"},
        {"CDTPOPANTIARROZ", "Tipo de Operação da Antecipação ICMS Arroz"},
        {"IDESANTIARROZ", "Entrada/Saída da Antecipação ICMS Arroz"},
        {"IDBLOQNFSEMINCID", "Bloqueia Apuração (Nota Fiscal sem Incidência)"},
        {"IDDEVOLNCUMUSPED", "Forma de Escrituração Sped Contribuições"},
        {"IDGERAJUSAUTSPED", "Gera Ajuste Crédito"},
        {"DSGERAJUSAUTSPED", "Descrição do Ajuste de Crédito"},
        {"CDAJUSTE", "Código de Ajuste (Crédito)"},
        {"IDREPPARAMPML", "Replica as Alíquotas para o Pramelo"},
        {"IDTPCREDANTCONT", "Apropriação do Crédito Anterior"},
        {"IDUTCREDDIFER", "Utiliza Controle de Diferimento"},
        {"IDREDUZBCICMS", "ICMS Reduz a Base de Cálculo do PIS/COFINS"},
        {"CDCSTAJBCICMS", "CST"},
        {"CDCONTCTBLAJICMS", "Conta Contábil"},
        {"IDGERANFESTDD", "NF de Estorno do Cancelamento como Dedução"},
        {"DSDEDUCAOEST", "Descrição da Dedução"},
        {"IDGERAJAUTSPEDDB", "Gera Ajuste Débito"},
        {"DSAJAUTSPEDDEB", "Descrição do Ajuste de Débito"},
        {"CDAJUSTEDEB", "Código de Ajuste (Débito)"},
    };
    // The lambda runs once, when the static is first initialised. It picks the key by name, so
    // CDPARFISCAL can stand third in the record; the other columns get no flags and, being
    // non-key, are writable through SetParamFiscal.
    static const QList<FieldDef> fields = [] {
        QList<FieldDef> f;
        for (const auto& [column, label] : labels)
            f << field("PARAMFISCAL", column, label, column == QLatin1String("CDPARFISCAL") ? (kKey | kHidden) : kNone);
        return f;
    }();
    return fields;
}

const QList<FieldDef>& cstFields()
{
    static const QList<FieldDef> fields{field("SITUTRIBCONTR", "CDSITUTRIB", "Código", kKey),
                                        field("SITUTRIBCONTR", "DSSITUTRIB", "Descrição")};
    return fields;
}

// Two fields come from TIPOOPERAC and two from TPOPERFAT, so columnList() with a single alias
// cannot qualify the whole list.
const QList<FieldDef>& tpOperFatFields()
{
    // The grids show names in 30 characters.
    static const QList<FieldDef> fields{field("TPOPERFAT", "CDTIPOOPER", "Código", kKey),
                                        field("TIPOOPERAC", "NMTIPOOPER", "Nome", kNone, 30),
                                        field("TIPOOPERAC", "IDENTRSAIDOP", "E/S"),
                                        field("TPOPERFAT", "IDTPFATAPURA", "Faturamento", kHidden)};
    return fields;
}

const QList<FieldDef>& bxOperCompFields()
{
    static const QList<FieldDef> fields{field("TIPOBAIXAREC", "CDTPBAIXAREC", "Código", kKey | kReadOnly),
                                        field("TIPOBAIXAREC", "NMTPBAIXAREC", "Nome"),
                                        field("TIPOBAIXAREC", "IDTPFATAPURAB", "Compõe Faturamento")};
    return fields;
}

bool fitsColumn(const QString& code, const QString& table, const QString& column)
{
    // The leading :: picks the global overload, which takes a column description; this one only
    // turns the two names into it. The column must exist in the table.
    return ::fitsColumn(code, *schemaTable(table).column(column));
}

DataPacket noRows(const QString& table, const QList<FieldDef>& fields)
{
    // The fields are still sent, so the client receives the columns of the record set even when
    // there is nothing in them.
    return DataPacket{table, fields, {}};
}

QString columnList(const QList<FieldDef>& fields, const QString& alias)
{
    QStringList cols;
    // For relatUserFields() this gives "CDRELATORIO, DSRELATORIO", and with the alias U
    // "U.CDRELATORIO, U.DSRELATORIO".
    for (const FieldDef& f : fields) cols << (alias.isEmpty() ? f.name : alias + QLatin1Char('.') + f.name);
    return cols.join(QLatin1String(", "));
}

}  // namespace recordsets
