// The page "Faturamento" with its two sub-pages.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/ui/page_control.h"
#include "ui_tsh_oper_fate.h"

void TfrmParamFiscal::CriaPaginaFaturamento()
{
    tshOperFate = pgcPadrao->AddPage(QString(), QStringLiteral("tshOperFate"));
    Ui::tshOperFate ui;
    ui.setupUi(tshOperFate);
    tshOperFate->SetCaption(tshOperFate->windowTitle());
    pgcFatur = ui.pgcFatur;
    tshOperFat = ui.tshOperFat;
    tshBxOperComp = ui.tshBxOperComp;
}
