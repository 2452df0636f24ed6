// Check boxes of the contributions page that switch their dependent inputs on and off.
// Nothing stored changes: an unticked option keeps its code and description.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/colors.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_combo_box.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/guard.h"

#include "platform/data/client_data_set.h"

namespace {

// An automatic adjustment's code combo and description follow its box; only the combo,
// which confirm requires, is marked.
void segueAjuste(bool marcado, TDBComboBox* combo, TDBEdit* descricao)
{
    SetColor(combo, marcado ? clInfoBk : clWindow);
    combo->setEnabled(marcado);
    descricao->setEnabled(marcado);
}

}  // namespace

void TfrmParamFiscal::dckAjustAutClick(QObject*)
{
    segueAjuste(dckAjustAut->Checked(), cbbAjustAutSped, dbeDsAjustAut);
}

void TfrmParamFiscal::dckAjustAutDebClick(QObject*)
{
    segueAjuste(dckAjustAutDeb->Checked(), cbbAjustAutSpedDeb, dbeDsAjustAutDeb);
}

void TfrmParamFiscal::dckGeraNfEstDDClick(QObject*)
{
    const bool marcado = dckGeraNfEstDD->Checked();
    dbeDsDedNfEst->setEnabled(marcado);
    SetColor(dbeDsDedNfEst, marcado ? clInfoBk : clWindow);
}

void TfrmParamFiscal::dckAjusteICMSClick(QObject*)
{
    // The description boxes stay as they are: only a validation or a search fills them.
    const bool marcado = dckAjusteICMS->Checked();
    for (TDBEdit* codigo : {dbeCst, dbeContCtbl}) {
        codigo->setEnabled(marcado);
        SetColor(codigo, marcado ? clInfoBk : clWindow);
    }
    btnCST->SetEnabled(marcado);
    btnContCtbl->SetEnabled(marcado);
}

void TfrmParamFiscal::LigaRegrasHabilitacao()
{
    // A box whose shown state does not change raises no click, so the rules run also on
    // every new content, value and state of the record (load, new-row defaults, cancel,
    // verify), after the bound boxes have followed it.
    auto regras = [this] { AjustaFlagsCarregadas(); };
    connectGuarded(dtsParamFiscal, &TDataSource::layoutChanged, this, regras);
    connectGuarded(dtsParamFiscal, &TDataSource::stateChanged, this, regras);
    connectGuarded(dtsParamFiscal, &TDataSource::dataChanged, this, regras);
}
