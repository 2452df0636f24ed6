// The page "Relatórios Fiscais": the tax row and the two report lists.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/page_control.h"
#include "ui_tsh_padrao.h"

void TfrmParamFiscal::CriaPaginaRelatorios()
{
    tshPadrao = pgcPadrao->AddPage(QString(), QStringLiteral("tshPadrao"));
    Ui::tshPadrao ui;
    ui.setupUi(tshPadrao);
    tshPadrao->SetCaption(tshPadrao->windowTitle());
    lblFilImposto = ui.lblFilImposto;
    medCdImposto = ui.medCdImposto;
    btpImposto = ui.btpImposto;
    edtNmImposto = ui.edtNmImposto;
    panRelatDisponivel = ui.panRelatDisponivel;
    lblRelatDisponivel = ui.lblRelatDisponivel;
    lsbExistentes = ui.lsbExistentes;
    lblRelatEscolhido = ui.lblRelatEscolhido;
    lsbEscolhidos = ui.lsbEscolhidos;
    sbtSelecDir = ui.sbtSelecDir;
    sbtTodosDir = ui.sbtTodosDir;
    sbtSelectEsq = ui.sbtSelectEsq;
    sbtTodosEsq = ui.sbtTodosEsq;
}
