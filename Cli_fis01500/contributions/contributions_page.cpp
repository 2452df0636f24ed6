// The page "Parâmetros Contribuições".
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/ui/page_control.h"
#include "ui_tsh_param_contr.h"

void TfrmParamFiscal::CriaPaginaParamContr()
{
    tshParamContr = pgcPadrao->AddPage(QString(), QStringLiteral("tshParamContr"));
    Ui::tshParamContr ui;
    ui.setupUi(tshParamContr);
    tshParamContr->SetCaption(tshParamContr->windowTitle());
}
