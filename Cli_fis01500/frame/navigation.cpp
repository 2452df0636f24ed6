// Page changes, the page menu, and the toolbar, maintenance-menu and page rules that
// follow the edit state of the parameter records and of the billing lists.
#include "frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/menu_item.h"
#include "platform/ui/page_control.h"
#include "platform/ui/progress_window.h"

#include <QLineEdit>

namespace {

bool editing(DataSetState s) { return s == DataSetState::Edit || s == DataSetState::Insert; }

}  // namespace

void TfrmParamFiscal::dtsParamGeralStateChange(QObject* Sender)
{
    // While either record is being edited the confirm pair stays at hand, whichever of the
    // two changed state (a general record stored, or refused, before a fiscal check stopped).
    Q_UNUSED(Sender);
    const bool s = editing(dtsParamGeral->State()) || editing(dtsParamFiscal->State());
    QWidget* page = pgcPadrao->ActivePage();
    if (page == tshPadrao || page == tshParamGeral || page == tshParamContr) {
        sbtAlterar->SetEnabled(!s && (page == tshParamGeral || page == tshParamContr) && ParametrosCarregados());
        sbtVerificar->SetEnabled(!s && !TemFoco(medCdImposto));
        sbtConfirmar->SetEnabled(s);
        sbtCancelar->SetEnabled(s);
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
    // "Faturamento" stays reachable during an edit; from there the way back to the
    // parameter pages must stay open, or the edit could be neither confirmed nor cancelled.
    const bool voltaParam = page == tshOperFate;
    tshPadrao->SetEnabled(!g && !f && !p);
    tshParamGeral->SetEnabled(!p && (!f || page == tshParamGeral || voltaParam));
    tshParamContr->SetEnabled(!p && (!f || page == tshParamContr || voltaParam));
    tshOperFat->SetEnabled(!g && !f);
    tshBxOperComp->SetEnabled(!g && !f);
    mnuRelatFisc->SetEnabled(tshPadrao->Enabled());
    mnuParamGer->SetEnabled(tshParamGeral->Enabled());
    mnuParamContr->SetEnabled(tshParamContr->Enabled());
    mnuTpOperFat->SetEnabled(tshOperFat->Enabled());
}

void TfrmParamFiscal::LigaNavegacao()
{
    pgcPadrao->OnChange = [this](QObject* s) { pgcPadraoChange(s); };
    mnuRelatFisc->OnClick = [this](QObject* s) { mnuRelatFiscClick(s); };
    mnuParamGer->OnClick = [this](QObject* s) { mnuParamGerClick(s); };
    mnuParamContr->OnClick = [this](QObject* s) { mnuParamContrClick(s); };
    mnuTpOperFat->OnClick = [this](QObject* s) { mnuTpOperFatClick(s); };
}

void TfrmParamFiscal::pgcPadraoChange(QObject*)
{
    QWidget* page = pgcPadrao->ActivePage();
    mnuRelatFisc->SetChecked(page == tshPadrao);
    mnuParamGer->SetChecked(page == tshParamGeral);
    mnuParamContr->SetChecked(page == tshParamContr);
    mnuTpOperFat->SetChecked(page == tshOperFate);

    if (page == tshOperFate) {
        CarregaFaturamento();
        return;
    }
    if (page == tshParamGeral || page == tshParamContr) {
        repaint();
        // Records that did not load cannot be edited; verify loads them.
        sbtAlterar->SetEnabled(ParametrosCarregados());
        sbtVerificar->SetEnabled(true);
    } else {
        sbtAlterar->SetEnabled(false);
        sbtVerificar->SetEnabled(false);
    }
    for (TButtonFlat* b : {sbtConfirmar, sbtCancelar, sbtIncluir, sbtExcluir, sbtProcurar}) b->SetEnabled(false);
    // Back on a parameter page with a record still being edited (left for "Faturamento",
    // or the general record after a confirm of the contributions page stopped): the
    // confirm pair must stay at hand.
    if (page != tshPadrao && (cdsParamFiscal->IsEditing() || cdsParamGeral->IsEditing()))
        dtsParamGeralStateChange(cdsParamFiscal->IsEditing() ? dtsParamFiscal : dtsParamGeral);
}

void TfrmParamFiscal::CarregaFaturamento()
{
    // The billing lists are read anew every time the page is entered.
    ComProgresso(saRecebendo, msgPadrao->Msg(QStringLiteral("get_Param")), [this] {
        CarregaDoServidor(cdsTpOperComp, QStringLiteral("GetTpOperFat"), {QStringLiteral("C")});
        CarregaDoServidor(cdsTpOperDed, QStringLiteral("GetTpOperFat"), {QStringLiteral("D")});
        CarregaDoServidor(cdsBxOperComp, QStringLiteral("GetBxOperComp"));
    });
    // The composing grid lives on the first sub-page, which is shown for it; while a
    // parameter record is edited the sub-pages are closed and the focus stays put.
    if (tshOperFat->Enabled()) {
        pgcFatur->SetActivePage(tshOperFat);
        dbgCompoeFat->setFocus(Qt::OtherFocusReason);
    }
    dtsPadraoStateChange(dtsPadrao);
}

void TfrmParamFiscal::mnuRelatFiscClick(QObject*)
{
    pgcPadrao->SetActivePage(tshPadrao);
    pgcPadraoChange(pgcPadrao);
}

void TfrmParamFiscal::mnuParamGerClick(QObject*)
{
    pgcPadrao->SetActivePage(tshParamGeral);
    pgcPadraoChange(pgcPadrao);
}

void TfrmParamFiscal::mnuParamContrClick(QObject*)
{
    pgcPadrao->SetActivePage(tshParamContr);
    pgcPadraoChange(pgcPadrao);
}

void TfrmParamFiscal::mnuTpOperFatClick(QObject*)
{
    pgcPadrao->SetActivePage(tshOperFate);
    pgcPadraoChange(pgcPadrao);
}

void TfrmParamFiscal::dtsPadraoStateChange(QObject* Sender)
{
    TfrmPadraoSimples::dtsPadraoStateChange(Sender);
    const DataSetState s = dtsPadrao->State();
    TClientDataSet* d = dtsPadrao->DataSet();
    const bool rows = s == DataSetState::Browse && d && !d->IsEmpty();

    // Each button and its maintenance item show one command.
    sbtConfirmar->SetEnabled(editing(s));
    sbtCancelar->SetEnabled(editing(s));
    sbtIncluir->SetEnabled(s == DataSetState::Browse);
    for (TButtonFlat* b : {sbtAlterar, sbtExcluir, sbtProcurar, sbtVerificar}) b->SetEnabled(rows);

    if (s != DataSetState::Inactive) {
        // The code column offers its search button only while its own list is edited.
        const struct {
            TDBGrid* grid;
            const char* field;
            TClientDataSet* dataSet;
        } colunas[] = {{dbgCompoeFat, "CDTIPOOPER", cdsTpOperComp},
                       {dbgDeduzFat, "CDTIPOOPER", cdsTpOperDed},
                       {dbgBxOperComp, "CDTPBAIXAREC", cdsBxOperComp}};
        for (const auto& c : colunas) {
            const int col = IndiceCol(c.grid, QString::fromLatin1(c.field));
            if (col < 0) continue;
            c.grid->Columns(col)->SetButtonStyle(editing(s) && d == c.dataSet ? cbsEllipsis : cbsNone);
        }
    }
    // The write-off types are never added, deleted or opened for edit by a command: the
    // sub-page's rule holds over the one above, after every state change and reload.
    if (d == cdsBxOperComp) dtsBxOperCompStateChange(dtsBxOperComp);
    AtualizaAbas();
}

bool TfrmParamFiscal::TemFoco(const QWidget* control) const
{
    // The form's active control; a grid counts together with its cell editor.
    const QWidget* focused = focusWidget();
    return control && focused && (focused == control || control->isAncestorOf(focused));
}
