// The toolbar, maintenance-menu and page rules that follow the edit state of the two
// parameter records.
#include "frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/menu_item.h"
#include "platform/ui/page_control.h"

#include <QLineEdit>

namespace {

bool editing(DataSetState s) { return s == DataSetState::Edit || s == DataSetState::Insert; }

}  // namespace

void TfrmParamFiscal::dtsParamGeralStateChange(QObject* Sender)
{
    // Only the state of the data source that changed counts for the buttons.
    auto* source = qobject_cast<TDataSource*>(Sender);
    const bool s = source && editing(source->State());
    QWidget* page = pgcPadrao->ActivePage();
    if (page == tshPadrao || page == tshParamGeral || page == tshParamContr) {
        sbtAlterar->SetEnabled(!s && (page == tshParamGeral || page == tshParamContr));
        sbtVerificar->SetEnabled(!s && !medCdImposto->hasFocus());
        sbtConfirmar->SetEnabled(s);
        sbtCancelar->SetEnabled(s);
        mnuAlterar->SetEnabled(sbtAlterar->Enabled());
        mnuVerificar->SetEnabled(sbtVerificar->Enabled());
        mnuConfirmar->SetEnabled(sbtConfirmar->Enabled());
        mnuCancelar->SetEnabled(sbtCancelar->Enabled());
    }
    AtualizaAbas();
}

void TfrmParamFiscal::AtualizaAbas()
{
    // While a record is being edited the pages that would leave it behind are closed.
    const bool g = editing(dtsParamGeral->State());
    const bool f = editing(dtsParamFiscal->State());
    const bool p = editing(dtsPadrao->State());
    QWidget* page = pgcPadrao->ActivePage();
    tshPadrao->SetEnabled(!g && !f && !p);
    tshParamGeral->SetEnabled(!p && (!f || page == tshParamGeral));
    tshParamContr->SetEnabled(!p && (!f || page == tshParamContr));
    tshOperFat->SetEnabled(!g && !f);
    tshBxOperComp->SetEnabled(!g && !f);
    mnuRelatFisc->SetEnabled(tshPadrao->Enabled());
    mnuParamGer->SetEnabled(tshParamGeral->Enabled());
    mnuParamContr->SetEnabled(tshParamContr->Enabled());
    mnuTpOperFat->SetEnabled(tshOperFat->Enabled());
}
