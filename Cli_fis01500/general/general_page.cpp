// The page "Parâmetros Gerais".
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/ui/page_control.h"
#include "ui_tsh_param_geral.h"

void TfrmParamFiscal::CriaPaginaParamGeral()
{
    tshParamGeral = pgcPadrao->AddPage(QString(), QStringLiteral("tshParamGeral"));
    Ui::tshParamGeral ui;
    ui.setupUi(tshParamGeral);
    tshParamGeral->SetCaption(tshParamGeral->windowTitle());
}
