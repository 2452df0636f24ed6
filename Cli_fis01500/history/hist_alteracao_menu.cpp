// The maintenance item "Histórico de alterações" and the window it opens.
#include "hist_alteracao.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/ui/menu_item.h"
#include "platform/ui/page_control.h"

#include <memory>

void TfrmParamFiscal::CriaMenuHistorico()
{
    // After the inherited maintenance items; reading the history changes nothing, so it stays
    // at hand in every state of the screen.
    mnuHistAlteracao = new TMenuItem(QStringLiteral("&Histórico de alterações"), this);
    mnuHistAlteracao->setObjectName(QStringLiteral("mnuHistAlteracao"));
    mnuManutencao->Add(mnuHistAlteracao);
    mnuHistAlteracao->OnClick = [this](QObject* Sender) { mnuHistAlteracaoClick(Sender); };
}

void TfrmParamFiscal::mnuHistAlteracaoClick(QObject* Sender)
{
    Q_UNUSED(Sender);
    // The tables the screen keeps, each with the record set whose captions name its fields.
    const QList<HistoricoTabela> tabelas{
        {.titulo = QStringLiteral("Parâmetros Fiscais"), .tabela = QStringLiteral("PARAMFISCAL"), .dataSet = cdsParamFiscal},
        {.titulo = QStringLiteral("Parâmetros Gerais"), .tabela = QStringLiteral("PARAMGERAL"), .dataSet = cdsParamGeral},
        {.titulo = QStringLiteral("Relatórios Fiscais do Imposto"), .tabela = QStringLiteral("RELATIMPOS"), .dataSet = cdsRelatImpos},
        {.titulo = QStringLiteral("Tipos de Operação do Faturamento"), .tabela = QStringLiteral("TPOPERFAT"), .dataSet = cdsTpOperComp},
        {.titulo = QStringLiteral("Tipos de Baixa do Faturamento"), .tabela = QStringLiteral("TIPOBAIXAREC"), .dataSet = cdsBxOperComp},
        {.titulo = QStringLiteral("Relatórios do Sistema"), .tabela = QStringLiteral("RELATUSER"), .dataSet = cdsRelatUser},
    };
    // The window opens on the table of the page in use.
    QWidget* page = pgcPadrao->ActivePage();
    const QString inicial = page == tshPadrao     ? QStringLiteral("RELATIMPOS")
                            : page != tshOperFate ? QStringLiteral("PARAMFISCAL")
                            : pgcFatur->ActivePage() == tshBxOperComp ? QStringLiteral("TIPOBAIXAREC")
                                                                      : QStringLiteral("TPOPERFAT");
    auto janela = std::make_unique<TfrmHistAlteracao>(
        this, tabelas, inicial, [this](const QJsonArray& args) { return ChamaServidor(QStringLiteral("GetHistAlteracao"), args); });
    janela->Carrega();
    janela.release()->show();
}
