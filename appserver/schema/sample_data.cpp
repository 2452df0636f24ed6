// The sample content of a new installation: a company that buys, manufactures and sells
// goods under the non-cumulative PIS/COFINS regime.
#include "schema.h"

#include "tables.h"

#include "core/sql_value.h"

#include "platform/lib/errors.h"
#include "platform/sql/database.h"

#include <QDateTime>
#include <algorithm>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The rows of one table, in a form that insertIfAbsent() can check and write without knowing the
// table.
struct SampleRows {
    QString table;
    // Must include every primary key column of the table, as insertIfAbsent() looks each one up
    // here to test whether the row is present.
    QStringList columns;
    // Values are matched to `columns` by position, so each row needs as many values as there are
    // columns, in the same order.
    QList<QVariantList> rows;
};

// An invalid QVariant, for which isNull() is true. It marks a column left without a value and is
// passed over by the width check.
const QVariant kNull;

// Builds the rows anew on each call. The order of the tables here is free, because
// createSampleData() sorts them by the schema before writing. Codes that one table takes from
// another must match exactly, leading zeros included, since they are text.
QList<SampleRows> sample()
{
    QList<SampleRows> s;
    // These codes are what RELATIMPOS below refers to. A report removed here must lose its choices
    // there as well, as relatImposOf() joins the two tables on the code.
    s << SampleRows{"RELATUSER",
                    {"CDRELATORIO", "DSRELATORIO"},
                    {{"FIS00101", "Livro Registro de Entradas - Modelo P1"},
                     {"FIS00102", "Livro Registro de Saídas - Modelo P2"},
                     {"FIS00103", "Livro Registro de Apuração do ICMS - Modelo P9"},
                     {"FIS00104", "Livro Registro de Apuração do IPI - Modelo P8"},
                     {"FIS00105", "Livro Registro de Inventário - Modelo P7"},
                     {"FIS00106", "Registro de Controle da Produção e Estoque - P3"},
                     {"FIS00107", "Registro de Utilização de Docs. Fiscais - P5"},
                     {"FIS00201", "Apuração do ICMS por CFOP"},
                     {"FIS00202", "Apuração do ICMS Substituição Tributária"},
                     {"FIS00203", "Apuração do IPI por Período"},
                     {"FIS00204", "Controle de Crédito de ICMS do Ativo - CIAP"},
                     {"FIS00205", "Resumo da Apuração por Alíquota"},
                     {"FIS00301", "SPED Fiscal - EFD ICMS/IPI"},
                     {"FIS00302", "SPED Contribuições - EFD PIS/COFINS"},
                     {"FIS00303", "Apuração do PIS Não Cumulativo"},
                     {"FIS00304", "Apuração da COFINS Não Cumulativa"},
                     {"FIS00305", "Conferência de Créditos de PIS/COFINS"},
                     {"FIS00401", "GIA - Guia de Informação e Apuração do ICMS"},
                     {"FIS00402", "DAPI - Declaração de Apuração do ICMS"},
                     {"FIS00403", "GIA-ST - Substituição Tributária"},
                     {"FIS00404", "DIME - Declaração do ICMS e Movimento Econômico"},
                     {"FIS00405", "Sintegra - Arquivo Magnético Convênio 57/95"},
                     {"FIS00406", "DCTF - Débitos e Créditos Tributários Federais"},
                     {"FIS00407", "DIRF - Declaração do Imposto Retido na Fonte"},
                     {"FIS00408", "ECF - Escrituração Contábil Fiscal"},
                     {"FIS00409", "DeSTDA - Substituição Tributária e DIFAL"},
                     {"FIS00501", "Notas Fiscais de Entrada por Fornecedor"},
                     {"FIS00502", "Notas Fiscais de Saída por Cliente"},
                     {"FIS00503", "Notas Fiscais Canceladas e Inutilizadas"},
                     {"FIS00504", "Retenções de ISS por Prestador"},
                     {"FIS00505", "Retenções de PIS/COFINS/CSLL na Fonte"},
                     {"FIS00506", "Mapa Resumo de ECF - Redução Z"},
                     {"FIS00507", "Demonstrativo do ICMS Antecipado"},
                     {"FIS00508", "Livro Registro de Serviços Prestados - ISS"}}};
    // The last two taxes are inactive. GetImpostoParamGeral leaves them out of its list for an
    // empty code but still finds "14" when asked for it, so the sample covers both cases.
    s << SampleRows{"IMPOSTONFE",
                    {"CDIMPOSTONFE", "SGIMPOSTONFE", "NMIMPOSTONFE", "IDATIVO"},
                    {{"01", "ICMS", "Imposto sobre Circulação de Mercadorias e Serviços", "S"},
                     {"02", "IPI", "Imposto sobre Produtos Industrializados", "S"},
                     {"03", "PIS", "Contribuição para o PIS/PASEP", "S"},
                     {"04", "COFINS", "Contribuição para o Financiamento da Seguridade Social", "S"},
                     {"05", "ISS", "Imposto sobre Serviços de Qualquer Natureza", "S"},
                     {"06", "ICMS-ST", "ICMS Substituição Tributária", "S"},
                     {"07", "II", "Imposto de Importação", "S"},
                     {"08", "CSLL", "Contribuição Social sobre o Lucro Líquido", "S"},
                     {"09", "IRPJ", "Imposto de Renda Pessoa Jurídica", "S"},
                     {"10", "INSS", "Contribuição Previdenciária", "S"},
                     {"11", "IRRF", "Imposto de Renda Retido na Fonte", "S"},
                     {"12", "DIFAL", "ICMS Diferencial de Alíquota", "S"},
                     {"13", "FCP", "Fundo de Combate à Pobreza", "S"},
                     {"14", "CPRB", "Contribuição Previdenciária sobre a Receita Bruta", "N"},
                     {"15", "IOF", "Imposto sobre Operações Financeiras", "N"}}};
    // Each pair joins a tax and a report from the two tables above. A report may serve several
    // taxes: FIS00301 stands under "01" and "02", FIS00302 under "03" and "04". Taxes from "07" on
    // have no choices, so GetRelatImpos answers them with an empty packet.
    s << SampleRows{"RELATIMPOS",
                    {"CDIMPOSTO", "CDRELATORIO"},
                    {{"01", "FIS00101"}, {"01", "FIS00102"}, {"01", "FIS00103"}, {"01", "FIS00105"},
                     {"01", "FIS00301"}, {"01", "FIS00401"}, {"02", "FIS00104"}, {"02", "FIS00203"},
                     {"02", "FIS00301"}, {"03", "FIS00302"}, {"03", "FIS00303"}, {"03", "FIS00305"},
                     {"04", "FIS00302"}, {"04", "FIS00304"}, {"05", "FIS00504"}, {"05", "FIS00508"},
                     {"06", "FIS00202"}, {"06", "FIS00403"}}};
    // One record only: GetParametro reads the table without a condition and SetParamGeral expects
    // a single row. The last two columns are stored here but are not in paramGeralFields(), so
    // they are neither sent to the client nor writable through this module.
    s << SampleRows{"PARAMGERAL",
                    {"CDPARGERAL", "CDPICTCFIS", "CDPICTCTBL", "IDREGIMETRIB"},
                    {{"1", "9999.99.99", "9.9.99.99.9999", "R"}}};
    // PARAMFISCAL refers to "000012" and also stores its description, so a change to that text
    // here has to be repeated there.
    s << SampleRows{"TIPOCTPAGAR",
                    {"CDTPCTPAGAR", "DSTPCTPAGAR"},
                    {{"000001", "Fornecedores de Mercadorias"},
                     {"000002", "Fornecedores de Serviços"},
                     {"000003", "Tributos Federais"},
                     {"000004", "Tributos Estaduais - ICMS"},
                     {"000005", "Tributos Municipais - ISS"},
                     {"000006", "Folha de Pagamento"},
                     {"000007", "Encargos Sociais"},
                     {"000008", "Aluguéis e Arrendamentos"},
                     {"000009", "Energia e Telecomunicações"},
                     {"000010", "Empréstimos e Financiamentos"},
                     {"000011", "Fretes e Carretos"},
                     {"000012", "Guias de Recolhimento de Tributos"}}};
    // The keys are ten characters with leading zeros. PARAMFISCAL uses "0000000201" as its
    // CDGRPRODAPER.
    s << SampleRows{"GRUPPROD",
                    {"CDGRUPPROD", "NMGRUPPROD"},
                    {{"0000000101", "Matéria-Prima"},
                     {"0000000102", "Material de Embalagem"},
                     {"0000000103", "Produtos em Elaboração"},
                     {"0000000104", "Produtos Acabados"},
                     {"0000000105", "Mercadorias para Revenda"},
                     {"0000000106", "Material de Uso e Consumo"},
                     {"0000000107", "Peças de Reposição"},
                     {"0000000201", "Imobilizado - Máquinas e Equipamentos"},
                     {"0000000202", "Imobilizado - Veículos"},
                     {"0000000203", "Imobilizado - Informática"},
                     {"0000000301", "Serviços Tomados"}}};
    // In this sample the codes below 50 are entries (E) and those from 50 on are exits (S).
    // PARAMFISCAL names "04" and "11" and stores their direction beside them, so its two E values
    // have to agree with the rows here.
    s << SampleRows{"TIPOOPERAC",
                    {"CDTIPOOPER", "NMTIPOOPER", "IDENTRSAIDOP"},
                    {{"01", "Compra para Comercialização", "E"},
                     {"02", "Compra para Industrialização", "E"},
                     {"03", "Compra de Ativo Imobilizado", "E"},
                     {"04", "Compra para Uso e Consumo", "E"},
                     {"05", "Devolução de Venda", "E"},
                     {"06", "Entrada por Transferência", "E"},
                     {"07", "Retorno de Remessa p/ Conserto", "E"},
                     {"08", "Entrada em Consignação", "E"},
                     {"09", "Importação de Mercadorias", "E"},
                     {"10", "Aquisição de Serviço de Frete", "E"},
                     {"11", "Antecipação ICMS - Arroz", "E"},
                     {"50", "Venda de Produção Própria", "S"},
                     {"51", "Venda de Mercadoria Adquirida", "S"},
                     {"52", "Venda para Entrega Futura", "S"},
                     {"53", "Venda a Consumidor Final", "S"},
                     {"54", "Prestação de Serviço", "S"},
                     {"55", "Devolução de Compra", "S"},
                     {"56", "Saída por Transferência", "S"},
                     {"57", "Remessa para Conserto", "S"},
                     {"58", "Remessa em Bonificação", "S"},
                     {"59", "Exportação Direta", "S"}}};
    // Every code must be in TIPOOPERAC above. The sales and the service carry C, while the sales
    // return "05" carries D. Types such as "52" have no row at all, so the sample also holds
    // operations outside the composition.
    s << SampleRows{"TPOPERFAT",
                    {"CDTIPOOPER", "IDTPFATAPURA"},
                    {{"50", "C"}, {"51", "C"}, {"53", "C"}, {"54", "C"}, {"05", "D"}}};
    // "09" has neither S nor N, so the sample includes a row whose choice has not been made. Code
    // that reads IDTPFATAPURAB has to cope with null as a third case.
    s << SampleRows{"TIPOBAIXAREC",
                    {"CDTPBAIXAREC", "NMTPBAIXAREC", "IDTPFATAPURAB"},
                    {{"01", "Recebimento em Dinheiro", "S"},
                     {"02", "Recebimento em Cheque", "S"},
                     {"03", "Cobrança Bancária", "S"},
                     {"04", "Cartão de Crédito/Débito", "S"},
                     {"05", "PIX", "S"},
                     {"06", "Devolução de Mercadoria", "N"},
                     {"07", "Abatimento Concedido", "N"},
                     {"08", "Baixa por Perda - Crédito Incobrável", "N"},
                     {"09", "Compensação de Créditos", kNull}}};
    // Only "01", "02", "03" and "05" are marked S. GetCSTRedBCContr applies that mark to a look-up
    // by code as well, so asking it for "04" finds no row although the code is registered. The
    // CDCSTAJBCICMS of PARAMFISCAL is "01", which is among the four.
    s << SampleRows{"SITUTRIBCONTR",
                    {"CDSITUTRIB", "DSSITUTRIB", "IDREDBCCONTR"},
                    {{"01", "Operação Tributável com Alíquota Básica", "S"},
                     {"02", "Operação Tributável com Alíquota Diferenciada", "S"},
                     {"03", "Operação Tributável com Alíquota por Unidade de Medida de Produto", "S"},
                     {"04", "Operação Tributável Monofásica - Revenda a Alíquota Zero", "N"},
                     {"05", "Operação Tributável por Substituição Tributária", "S"},
                     {"06", "Operação Tributável a Alíquota Zero", "N"},
                     {"07", "Operação Isenta da Contribuição", "N"},
                     {"08", "Operação sem Incidência da Contribuição", "N"},
                     {"09", "Operação com Suspensão da Contribuição", "N"},
                     {"49", "Outras Operações de Saída", "N"},
                     {"50", "Operação com Direito a Crédito - Vinculada Exclusivamente a Receita Tributada no Mercado Interno", "N"},
                     {"51", "Operação com Direito a Crédito - Vinculada Exclusivamente a Receita Não Tributada no Mercado Interno", "N"},
                     {"52", "Operação com Direito a Crédito - Vinculada Exclusivamente a Receita de Exportação", "N"},
                     {"53", "Operação com Direito a Crédito - Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno", "N"},
                     {"54", "Operação com Direito a Crédito - Vinculada a Receitas Tributadas no Mercado Interno e de Exportação", "N"},
                     {"55", "Operação com Direito a Crédito - Vinculada a Receitas Não-Tributadas no Mercado Interno e de Exportação", "N"},
                     {"56", "Operação com Direito a Crédito - Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno, e de Exportação", "N"},
                     {"60", "Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita Tributada no Mercado Interno", "N"},
                     {"61", "Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita Não-Tributada no Mercado Interno", "N"},
                     {"62", "Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita de Exportação", "N"},
                     {"63", "Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno", "N"},
                     {"64", "Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas no Mercado Interno e de Exportação", "N"},
                     {"65", "Crédito Presumido - Operação de Aquisição Vinculada a Receitas Não-Tributadas no Mercado Interno e de Exportação", "N"},
                     {"66", "Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno, e de Exportação", "N"},
                     {"67", "Crédito Presumido - Outras Operações", "N"},
                     {"70", "Operação de Aquisição sem Direito a Crédito", "N"},
                     {"71", "Operação de Aquisição com Isenção", "N"},
                     {"72", "Operação de Aquisição com Suspensão", "N"},
                     {"73", "Operação de Aquisição a Alíquota Zero", "N"},
                     {"74", "Operação de Aquisição sem Incidência da Contribuição", "N"},
                     {"75", "Operação de Aquisição por Substituição Tributária", "N"},
                     {"98", "Outras Operações de Entrada", "N"},
                     {"99", "Outras Operações", "N"}}};
    // The level follows from the length of the code: 1, 2, 4, 6 and 10 digits are levels 1 to 5.
    // For example "1103020002" lies under "110302", "1103", "11" and "1". The level is stored and
    // not computed, so a new account needs the one that fits its length. PARAMFISCAL refers to
    // "1103020002".
    s << SampleRows{"CONTCTBL",
                    {"CDCONTCTBL", "CDNVCONTCTBL", "NMCONTCTBL"},
                    {{"1", "1", "ATIVO"},
                     {"11", "2", "ATIVO CIRCULANTE"},
                     {"1101", "3", "DISPONÍVEL"},
                     {"110101", "4", "CAIXA"},
                     {"1101010001", "5", "Caixa Geral"},
                     {"110102", "4", "BANCOS CONTA MOVIMENTO"},
                     {"1101020001", "5", "Banco do Brasil S.A."},
                     {"1101020002", "5", "Caixa Econômica Federal"},
                     {"1102", "3", "CLIENTES"},
                     {"110201", "4", "DUPLICATAS A RECEBER"},
                     {"1102010001", "5", "Clientes Nacionais"},
                     {"1103", "3", "TRIBUTOS A RECUPERAR"},
                     {"110301", "4", "TRIBUTOS ESTADUAIS A RECUPERAR"},
                     {"1103010001", "5", "ICMS a Recuperar"},
                     {"1103010002", "5", "ICMS Substituição Tributária a Recuperar"},
                     {"110302", "4", "TRIBUTOS FEDERAIS A RECUPERAR"},
                     {"1103020001", "5", "IPI a Recuperar"},
                     {"1103020002", "5", "PIS a Recuperar"},
                     {"1103020003", "5", "COFINS a Recuperar"},
                     {"1104", "3", "ESTOQUES"},
                     {"110401", "4", "MERCADORIAS E PRODUTOS"},
                     {"1104010001", "5", "Estoque de Mercadorias para Revenda"},
                     {"12", "2", "ATIVO NÃO CIRCULANTE"},
                     {"1201", "3", "IMOBILIZADO"},
                     {"120101", "4", "MÁQUINAS E EQUIPAMENTOS"},
                     {"1201010001", "5", "Máquinas Industriais"},
                     {"2", "1", "PASSIVO"},
                     {"21", "2", "PASSIVO CIRCULANTE"},
                     {"2101", "3", "FORNECEDORES"},
                     {"2101010001", "5", "Fornecedores Nacionais"},
                     {"2102", "3", "OBRIGAÇÕES TRIBUTÁRIAS"},
                     {"210201", "4", "TRIBUTOS ESTADUAIS A RECOLHER"},
                     {"2102010001", "5", "ICMS a Recolher"},
                     {"210202", "4", "TRIBUTOS FEDERAIS A RECOLHER"},
                     {"2102020001", "5", "PIS a Recolher"},
                     {"2102020002", "5", "COFINS a Recolher"},
                     {"2102020003", "5", "IPI a Recolher"},
                     {"3", "1", "RECEITAS"},
                     {"31", "2", "RECEITA OPERACIONAL BRUTA"},
                     {"3101", "3", "VENDA DE MERCADORIAS E PRODUTOS"},
                     {"310101", "4", "VENDAS NO MERCADO INTERNO"},
                     {"3101010001", "5", "Venda de Produtos Industrializados"},
                     {"32", "2", "DEDUÇÕES DA RECEITA BRUTA"},
                     {"3201", "3", "TRIBUTOS SOBRE VENDAS"},
                     {"320101", "4", "TRIBUTOS INCIDENTES SOBRE VENDAS"},
                     {"3201010001", "5", "ICMS sobre Vendas"},
                     {"3201010002", "5", "PIS sobre Faturamento"},
                     {"3201010003", "5", "COFINS sobre Faturamento"}}};
    // A single record of 34 columns. Names and values are laid out in the same groups, five to a
    // line and four on the last, so that a value can be found under its name; keep the groups
    // aligned when adding a column, because one missing value shifts all that follow. The order is
    // that of paramFiscalFields(). Its codes point to rows given above: "000012" in TIPOCTPAGAR,
    // "0000000201" in GRUPPROD, "04" and "11" in TIPOOPERAC, "1103020002" in CONTCTBL.
    // DSAJAUTSPEDDEB is null beside an IDGERAJAUTSPEDDB of N.
    s << SampleRows{
        "PARAMFISCAL",
        {"CDTPCTPAGAR",      "DSTPCTPAGAR",     "CDPARFISCAL",      "IDCONSINSESTA",   "CDIMPATIVPER",
         "CDGRPRODAPER",     "DSDIRARQMAG",     "IDGERCONPAGGUIA",  "IDGERDECMPBLOQ",  "DTININFFORPER",
         "IDUTDIRVIRTUAL",   "IDNFFORAPERAPU",  "CDTIPOOPERPREPAG", "IDENTRSAIDPREPAG", "IDGERAMRNUMREDZ",
         "IDBLOQNFPENDE",    "CDTPOPANTIARROZ", "IDESANTIARROZ",    "IDBLOQNFSEMINCID", "IDDEVOLNCUMUSPED",
         "IDGERAJUSAUTSPED", "DSGERAJUSAUTSPED", "CDAJUSTE",        "IDREPPARAMPML",   "IDTPCREDANTCONT",
         "IDUTCREDDIFER",    "IDREDUZBCICMS",   "CDCSTAJBCICMS",    "CDCONTCTBLAJICMS", "IDGERANFESTDD",
         "DSDEDUCAOEST",     "IDGERAJAUTSPEDDB", "DSAJAUTSPEDDEB",  "CDAJUSTEDEB"},
        {{"000012", "Guias de Recolhimento de Tributos", "1", "S", "01",
          "0000000201", "\\\\srvfiscal\\arquivos\\sped\\", "S", "N", QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
          "S", "S", "04", "E", "N",
          "S", "11", "E", "N", "A",
          "S", "Ajuste automático de arredondamento dos créditos de PIS/COFINS", "05", "N", "A",
          "N", "S", "01", "1103020002", "S",
          "Dedução das notas fiscais de estorno de cancelamento", "N", kNull, "05"}}};
    return s;
}

// Never returns, so callers go on without an else or a return after it. The error has to be taken
// from the object that failed: the query for a statement, the database for begin and commit.
[[noreturn]] void fail(const QString& what, const QSqlError& error)
{
    // Both texts are filled in by one arg() call, so a "%1" that happens to be inside the
    // description or the database's message is not replaced in turn.
    throw EDatabaseError(QStringLiteral("%1: %2").arg(what, databaseErrorText(error)));
}

// Inserts the row unless a row with its key is already there.
void insertIfAbsent(QSqlDatabase& db, const TableDef& table, const QStringList& columns, const QVariantList& values,
                    DbEngine engine)
{
    // Collects the condition on the primary key and its values side by side. For a key of
    // CDIMPOSTO and CDRELATORIO it becomes "CDIMPOSTO = ? AND CDRELATORIO = ?" with two values.
    QStringList where;
    QVariantList keyBinds;
    for (const QString& k : table.primaryKey) {
        where << k + QLatin1String(" = ?");
        // indexOf() finds the place of the key column in this row, which need not be the first:
        // CDPARFISCAL is third in its record. The value goes through the same conversion as in the
        // insert below, so the look-up compares it in the form in which it is stored.
        keyBinds << bindableValue(values.at(columns.indexOf(k)), *table.column(k), engine);
    }
    QSqlQuery check(db);
    check.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table.name, where.join(QLatin1String(" AND "))));
    // The binds are positional and rely on `where` and `keyBinds` having been filled in the same
    // order.
    for (int i = 0; i < keyBinds.size(); ++i) check.bindValue(i, keyBinds[i]);
    // A count gives one row even for an empty table, so a missing row here is an error too and not
    // the answer "absent".
    if (!check.exec() || !check.next()) fail(QStringLiteral("Erro ao ler a tabela %1").arg(table.name), check.lastError());
    // Taken before finish(), after which the query no longer holds a result.
    const bool present = check.value(0).toLongLong() > 0;
    // Releases the result of the look-up before the same connection is used for the insert.
    check.finish();
    // Only the key decides. A row whose other columns were edited since is left as it is, so a
    // second run does not undo changes; a sample row that was deleted is inserted again.
    if (present) return;

    QStringList marks;
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnDef& c = *table.column(columns[i]);
        // Stops a too long text with a message that names the table and the column. Nulls and
        // columns of other types pass, and the length is measured by textLength(), not by the
        // bytes of the text.
        if (c.type == ColumnType::Varchar && !values[i].isNull() && textLength(values[i].toString()) > c.size)
            throw EDatabaseError(QStringLiteral("Dado de exemplo maior que a coluna %1.%2").arg(table.name, c.name));
        // One mark for each column, so the bind positions below are the indexes in `columns`.
        marks << QStringLiteral("?");
    }
    QSqlQuery q(db);
    // Table and column names go into the text of the statement, as they cannot be bound; the
    // values are bound.
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table.name, columns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
    for (int i = 0; i < columns.size(); ++i) q.bindValue(i, bindableValue(values[i], *table.column(columns[i]), engine));
    if (!q.exec()) fail(QStringLiteral("Erro ao gravar os dados de exemplo na tabela %1").arg(table.name), q.lastError());
}

}  // namespace

// Fills the tables, which must exist already, in one transaction: a failure in any row leaves none
// of the sample behind. It may run on a database that has some of the rows, since insertIfAbsent()
// skips those whose key is present. The connection must not be in a transaction of its own when
// this is called.
void createSampleData(QSqlDatabase& db)
{
    const DbEngine engine = engineOf(db);
    // Parents before children, so that every foreign key finds its row.
    QList<SampleRows> rows = sample();
    // The position in schemaTables() is the sort key, so that list has to name a parent before its
    // children. RELATIMPOS, for example, must come after RELATUSER there if it refers to it by a
    // foreign key. The sort is stable, so blocks of the same table would keep their order from
    // sample().
    std::stable_sort(rows.begin(), rows.end(), [](const SampleRows& a, const SampleRows& b) {
        auto order = [](const QString& name) {
            const QList<TableDef>& all = schemaTables();
            for (int i = 0; i < all.size(); ++i)
                if (all[i].name == name) return i;
            // A table unknown to the schema sorts to the front and so comes first to the
            // schemaTable() look-up below.
            return -1;
        };
        return order(a.table) < order(b.table);
    });
    // Begun outside the try block, so a failed begin is reported without a rollback of a
    // transaction that does not exist.
    if (!db.transaction()) fail(QStringLiteral("Erro ao iniciar a gravação dos dados de exemplo"), db.lastError());
    try {
        for (const SampleRows& t : rows) {
            const TableDef& table = schemaTable(t.table);
            for (const QVariantList& r : t.rows) insertIfAbsent(db, table, t.columns, r, engine);
        }
    } catch (...) {
        // Catches every exception, including the width error and those from fail(), undoes the
        // rows written so far and rethrows the original, so the caller sees the first cause.
        db.rollback();
        throw;
    }
    // Until this succeeds nothing is kept, and a refused commit reaches the caller as an
    // EDatabaseError like the other failures.
    if (!db.commit()) fail(QStringLiteral("Erro ao confirmar os dados de exemplo"), db.lastError());
}
