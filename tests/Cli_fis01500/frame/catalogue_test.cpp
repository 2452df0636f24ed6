// The screen's identity, components and message catalogue, as built.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/messages.h"
#include "platform/net/net_connection.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/menu_item.h"
#include "platform/ui/page_control.h"

#include <QLabel>
#include <QListWidget>
#include <gtest/gtest.h>

namespace {

// Constructs the form without a server fixture and compares its catalogue, names, pages,
// components and command states with literals. The first test walks msgPadrao by index in step
// with kExpected, so position, key and text must all agree, and then looks messages up by key
// through Msg(). The second goes from the window's identity to its pages, data sets, lists,
// toolbar and menus. Both tests build their own form, so neither depends on what the other did.
struct Entry {
    const char16_t* key;
    const char16_t* text;
};

// The row order is the catalogue order, so a new message goes at the same position in both and the
// count in the test below rises with it. The wording is compared as it stands, uneven full stops
// and missing accents included. Some of these texts appear again as literals elsewhere: "01" to
// "09" as combo items in the contributions layout test, and get_Param, Dt_Nf, Cod_Ajus_Inf_Cred
// and DsDDEst_Inf in the command tests.
const Entry kExpected[] = {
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

TEST(FrmParamFiscal, CatalogueHoldsTheFortyThreeEntriesInOrder)
{
    TfrmParamFiscal frm;
    const TMessages& m = *frm.msgPadrao;
    // Fatal, because the loop reads the catalogue by index and a shorter one would be read past
    // its end. The loop itself is bounded by kExpected, so number and table must be kept in step:
    // without the last row, index 42 would go unread while the count still passed.
    ASSERT_EQ(m.Count(), 43);
    int i = 0;
    for (const Entry& e : kExpected) {
        // The index is printed because one entry inserted too early shifts those after it, and the
        // lowest failing index shows where the shift starts.
        EXPECT_EQ(m.Key(i), QString::fromUtf16(e.key)) << i;
        EXPECT_EQ(m.Text(i), QString::fromUtf16(e.text)) << i;
        ++i;
    }
    // Trailing blanks are part of the texts.
    EXPECT_TRUE(m.Msg("PictProd_ponto_inf").endsWith(").  "));
    // One blank here, against two in the message before.
    EXPECT_TRUE(m.Msg("PictProd_dois_ponto").endsWith("). "));
    // Keys are matched without regard to letter case.
    EXPECT_EQ(m.Msg("Imposto_Vazio"), QStringLiteral("Imposto deve ser informado."));
    // The stored key is "Imposto_cad". Callers may spell a key in other case, so two keys must not
    // differ by case alone.
    EXPECT_EQ(m.Msg("IMPOSTO_CAD"), QStringLiteral("Imposto não cadastrado."));
    EXPECT_EQ(m.Msg("s"), QStringLiteral("Sim"));
    // A second catalogue on the same form. "Canc" is not among the keys of msgPadrao above.
    EXPECT_EQ(frm.msgMensagensPadroes->Contains("Canc"), true);
}

TEST(FrmParamFiscal, IdentityPagesAndComponentsCarryTheirNames)
{
    TfrmParamFiscal frm;
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("Parâmetros de Fiscal"));
    EXPECT_EQ(frm.lblCodTela->text(), QStringLiteral("FIS01500"));
    EXPECT_EQ(frm.HelpContext(), 11501500);
    EXPECT_EQ(frm.HelpFile(), QStringLiteral("FisHelp.Hlp"));
    // The part after the dot is the name the command tests search for in the server's log, so a
    // rename here has to be followed there.
    EXPECT_EQ(frm.netParamFiscal->ServerName, QStringLiteral("Fis01500.rdmParamFiscal"));
    EXPECT_FALSE(frm.netParamFiscal->ThrowException);

    struct Page { const char* name; const char* caption; };
    // Rows are in tab order and matched by index. The object name is checked apart from the
    // caption, because findChild and the tests that use it depend on the name.
    const Page pages[] = {{"tshPadrao", "&Relatórios Fiscais"},
                          {"tshParamGeral", "Parâmetros &Gerais"},
                          {"tshParamContr", "Parâmetros &Contribuições"},
                          {"tshOperFate", "Fat&uramento"}};
    // Fatal, since the loop below dereferences Pages(i) for four indexes.
    ASSERT_EQ(frm.pgcPadrao->PageCount(), 4);
    EXPECT_EQ(frm.pgcPadrao->objectName(), "pgcPadrao");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frm.pgcPadrao->Pages(i)->objectName(), QString::fromUtf8(pages[i].name));
        EXPECT_EQ(frm.pgcPadrao->tabText(i), QString::fromUtf8(pages[i].caption));
    }
    EXPECT_EQ(frm.pgcPadrao->ActivePage(), frm.tshPadrao);
    ASSERT_EQ(frm.pgcFatur->PageCount(), 2);
    EXPECT_EQ(frm.pgcFatur->tabText(0), QStringLiteral("&Tipo de Operação"));
    EXPECT_EQ(frm.pgcFatur->tabText(1), QStringLiteral("Tipo de &Baixa - Regime de Caixa Contribuições"));

    // findChild matches class and object name together, so a data set of the right name but
    // another class also counts as missing.
    for (const char* name : {"cdsRelatUser", "cdsRelatImpos", "cdsParamGeral", "cdsParamFiscal", "cdsTpOperComp",
                             "cdsTpOperDed", "cdsBxOperComp"})
        EXPECT_NE(frm.findChild<TClientDataSet*>(QString::fromLatin1(name)), nullptr) << name;
    // The data sources must point at the form's own data sets, since controls bound to a source
    // show whatever data set stands behind it.
    EXPECT_EQ(frm.findChild<TDataSource*>("dtsParamGeral")->DataSet(), frm.cdsParamGeral);
    EXPECT_EQ(frm.findChild<TDataSource*>("dtsParamFiscal")->DataSet(), frm.cdsParamFiscal);
    for (const char* name : {"lsbExistentes", "lsbEscolhidos"}) {
        auto* list = frm.findChild<QListWidget*>(QString::fromLatin1(name));
        ASSERT_NE(list, nullptr) << name;
        // Extended selection lets several reports be marked with Shift or Ctrl and moved together.
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        // With sorting off the lists keep the order in which items are put in. Switching it on
        // would rearrange the reports by name.
        EXPECT_FALSE(list->isSortingEnabled());
    }
    EXPECT_EQ(frm.lblRelatDisponivel->text(), QStringLiteral("Relatórios &Disponíveis"));
    EXPECT_EQ(frm.lblRelatEscolhido->text(), QStringLiteral("&Selecionados para o Imposto"));
    EXPECT_TRUE(frm.lblRelatDisponivel->font().bold());
    for (const char* name : {"sbtSelecDir", "sbtTodosDir", "sbtSelectEsq", "sbtTodosEsq"}) {
        auto* b = frm.findChild<TButtonFlat*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        // A button without focus leaves the keyboard focus where it was when it is clicked, and
        // Tab passes it by.
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << name;
    }

    // At creation: every toolbar button and maintenance item disabled, the report page's
    // menu item checked, the page items before the inherited listing items.
    for (TButtonFlat* b : {frm.sbtConfirmar, frm.sbtCancelar, frm.sbtIncluir, frm.sbtAlterar, frm.sbtExcluir,
                           frm.sbtProcurar, frm.sbtVerificar, frm.sbtImprimir})
        EXPECT_FALSE(b->Enabled()) << b->objectName().toStdString();
    // Of these ten items, mnuListagem and mnuConfigImpressora are the two that also stand in
    // mnuOperacao, whose order is compared below.
    for (TMenuItem* m : {frm.mnuIncluir, frm.mnuAlterar, frm.mnuExcluir, frm.mnuProcurar, frm.mnuVerificar,
                         frm.mnuLinha3, frm.mnuCancelar, frm.mnuConfirmar, frm.mnuListagem, frm.mnuConfigImpressora})
        EXPECT_FALSE(m->Enabled()) << m->objectName().toStdString();
    // The checked item has to agree with the active page, which is tshPadrao at creation.
    EXPECT_TRUE(frm.mnuRelatFisc->Checked());
    EXPECT_FALSE(frm.mnuParamGer->Checked());
    // Gathered into one list so that a single comparison catches a missing, extra or misplaced
    // item. N1 stands between the page items and the listing items and counts as an item too.
    QStringList order;
    for (int i = 0; i < frm.mnuOperacao->Count(); ++i) order << frm.mnuOperacao->Items(i)->objectName();
    EXPECT_EQ(order, (QStringList{"mnuRelatFisc", "mnuParamGer", "mnuParamContr", "mnuTpOperFat", "N1", "mnuListagem",
                                  "mnuConfigImpressora"}));
}

}  // namespace
