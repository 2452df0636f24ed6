// The screen's own message catalogue. Every message, progress text and display word of
// the screen is taken from it by key; keys match without regard to letter case.
#include "frm_param_fiscal.h"

#include "platform/lib/messages.h"

namespace {

// Holds the screen's texts as a constant table of key and text pairs and copies them into a
// message catalogue. The table mixes error messages, progress texts and short display words, such
// as the adjustment descriptions under "01" to "09" and "Sim" and "Não" under "S" and "N". Other
// code of the screen asks msgPadrao for a text by its key, so renaming a key here means changing
// the callers that use it. For example, CarregaParametros asks for "get_Param" and shows
// "Recebendo parâmetros..." while it waits.
struct Entry {
    // Two keys that differ only in letter case would count as the same key, so a new one must
    // differ in more than that.
    const char16_t* key;
    // A UTF-16 literal, which keeps accented letters such as the "ã" of "Não" independent of the
    // narrow character set.
    const char16_t* text;
};

// Texts exactly as the users know them, trailing blanks included.
const Entry kMsgPadrao[] = {
    {u"Imposto_vazio", u"Imposto deve ser informado."},
    {u"Imposto_cad", u"Imposto não cadastrado."},
    {u"PictProd_ponto_inf", u"Máscara informada não pode começar ou terminar com ( . ).  "},
    {u"PictProd_dois_ponto", u"Máscara informada não pode ter ( .. ). "},
    {u"PictProd_maior", u"Máscara inválida. Nº de caracteres válidos (9 ou a) deve ser menor ou igual a 10."},
    {u"PictProd_inv", u"Máscara informada deve ter no máximo 9 níveis."},
    {u"ClassFina_Cad", u"Classificação financeira não cadastrada."},
    {u"ClassFina_Inf", u"Classificação financeira deve ser informada."},
    {u"TpCtPagar_Cad", u"Tipo de conta a pagar não cadastrado."},
    {u"TpCtPagar_Inf", u"Tipo de conta a pagar deve ser informado."},
    {u"Grupo_Inf", u"Grupo deve ser informado."},
    {u"Grupo_Cad", u"Grupo não cadastrado"},
    {u"get_RelUser", u"Recebendo relatórios do sistema...."},
    {u"get_RelImpos", u"Recebendo relatórios para o imposto"},
    {u"get_Param", u"Recebendo parâmetros..."},
    {u"get_Atua", u"Atualizando informações no servidor..."},
    {u"Dir_Inv", u"Diretório informado é inválido."},
    {u"Dt_Nf", u"Data inicial para notas fiscais fora do período deve ser informado."},
    {u"Carg_Serv", u"Carregando dados do servidor..."},
    {u"TpOperac_Inf", u"Tipo de Operação deve ser informado."},
    {u"TpOperac_NCad", u"Tipo de Operação não cadastrado."},
    {u"TpOperC_Inv", u"Tipo de Operação inválido para compor faturamento."},
    {u"TpOperD_Inv", u"Tipo de Operação inválido para deduzir faturamento."},
    {u"TpOper_Cad", u"Tipo de Operação já cadastrado."},
    {u"01", u"01 - Ajuste Oriundo de Ação Judicial"},
    {u"02", u"02 - Ajuste Oriundo de Processo Administrativo"},
    {u"03", u"03 - Ajuste Oriundo da Legislação Tributária"},
    {u"04", u"04 - Ajuste Oriundo Especificamente do RTT"},
    {u"05", u"05 - Ajuste Oriundo de Outras Situações"},
    {u"06", u"06 - Estorno"},
    {u"07", u"07 - Ajuste da CPRB: Adoção do Regime de Caixa."},
    {u"08", u"08 - Ajuste da CPRB: Diferimento de Valores a Recolher no Período."},
    {u"09", u"09 - Ajuste da CPRB: Adição de Valores Diferidos em Período(s) Anterior(es)."},
    {u"Cod_Ajus_Inf_Cred", u"Codigo de Ajuste (Crédito) deve ser informado."},
    {u"Cod_Tp", u"Tipo de Operação"},
    {u"CST_Vazio", u"CST para ajuste de redução da base do contribuições referente ao ICMS pago deve ser informado"},
    {u"CST_Inv", u"CST para ajuste de redução da base do contribuições referente ao ICMS não cadastrado ou inválido para operação"},
    {u"ContCtbl_Vazio", u"Conta Contábil para ajuste de redução da base do contribuições referente ao ICMS deve ser informado."},
    {u"ContCtbl_Inv", u"Conta Contábil para ajuste de redução da base do contribuições referente ao ICMS inválida"},
    {u"DsDDEst_Inf", u"Descrição da dedução da NF de Estorno do Cancelamento deve ser informada"},
    {u"S", u"Sim"},
    {u"N", u"Não"},
    {u"Cod_Ajus_Inf_Deb", u"Codigo de Ajuste (Débito) deve ser informado."},
};

}  // namespace

// Fills the catalogue passed in, in table order; a new message needs only a new row in the table,
// because the loop covers the whole array.
void TfrmParamFiscal::PreencheMsgPadrao(TMessages& catalogue)
{
    // Emptying first means a second call rebuilds the catalogue instead of adding each entry
    // again.
    catalogue.Clear();
    // With no length given, fromUtf16 reads up to the terminating zero and copies the characters,
    // so the strings handed over do not point into the table.
    for (const Entry& e : kMsgPadrao) catalogue.Add(QString::fromUtf16(e.key), QString::fromUtf16(e.text));
}
