// The toolbar's edit commands: edit, insert, confirm, cancel and verify. What each does
// depends on the active page; each page's part is a step of its own below.
#include "frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/messages.h"
#include "platform/lib/strings.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_date_edit.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/page_control.h"
#include "platform/ui/progress_window.h"
#include "platform/ui/show_msg.h"

#include <QLineEdit>

// ---- Edit ----

void TfrmParamFiscal::sbtAlterarClick(QObject*)
{
    if (pgcPadrao->ActivePage() == tshOperFate) {
        const struct {
            TDBGrid* grid;
            TClientDataSet* dataSet;
        } grades[] = {{dbgCompoeFat, cdsTpOperComp}, {dbgDeduzFat, cdsTpOperDed}};
        for (const auto& g : grades) {
            if (!TemFoco(g.grid)) continue;
            g.dataSet->Edit();
            g.grid->FocusField(QStringLiteral("CDTIPOOPER"));
            return;
        }
        return;
    }
    // Records that never came from the server have nothing to edit.
    if (!ParametrosCarregados()) return;
    // An empty record set gets its row instead (with the defaults of its new-row event).
    cdsParamGeral->Edit();
    cdsParamFiscal->Edit();
    // Typing goes into the page at once.
    FocusFirstInput(pgcPadrao->ActivePage());
}

// ---- Insert ----

void TfrmParamFiscal::sbtIncluirClick(QObject* Sender)
{
    TfrmPadraoSimples::sbtIncluirClick(Sender);
    if (pgcPadrao->ActivePage() != tshOperFate) return;
    for (TDBGrid* grid : {dbgCompoeFat, dbgDeduzFat}) {
        if (!TemFoco(grid)) continue;
        grid->FocusField(QStringLiteral("CDTIPOOPER"));
        return;
    }
}

// ---- Confirm ----

void TfrmParamFiscal::sbtConfirmarClick(QObject*)
{
    QWidget* page = pgcPadrao->ActivePage();
    if (page == tshOperFate)
        ConfirmaFaturamento();
    else if (page == tshParamGeral)
        ConfirmaParamGeral();
    else
        ConfirmaParamContr();
}

void TfrmParamFiscal::ConfirmaFaturamento()
{
    // Each store runs the list's own checks and sends the row; the toolbar follows from
    // the state change of the stored list.
    for (TClientDataSet* cds : {cdsTpOperComp, cdsTpOperDed, cdsBxOperComp})
        if (cds->IsEditing()) cds->Post();
}

void TfrmParamFiscal::ConfirmaParamGeral()
{
    // The page's codes, in their fixed order; the first failure stops the command.
    if (!EmptyString(dbeCdTpOperac->text())) Vd_TpOperac(true);
    Vd_TipoOperAnt();
    if (!EmptyString(dbeCdImposto->text())) Vd_Imposto(true);
    if (!EmptyString(dbeGrupAtivPerm->text())) Vd_Grupo(true);
    if (!cdsParamFiscal->IsEditing()) cdsParamFiscal->Edit();
    dbdForaPeriodoExit(dbdForaPeriodo);
    AjustaDiretorio();

    if (cdsParamGeral->IsEditing()) cdsParamGeral->Post();

    if (cdsParamFiscal->IsEditing()) {
        // A blank code is stored as no code at all.
        if (EmptyString(dbeCdTpCtPagar->text())) cdsParamFiscal->FieldByName(QStringLiteral("CDTPCTPAGAR"))->Clear();
        if (EmptyString(dbeGrupAtivPerm->text())) cdsParamFiscal->FieldByName(QStringLiteral("CDGRPRODAPER"))->Clear();
        if (!dckUtDirVirtual->Checked()) Vd_Diretorio();
        cdsParamFiscal->Post();
    }
    pgcPadraoChange(pgcPadrao);
}

void TfrmParamFiscal::ConfirmaParamContr()
{
    if (cdsParamFiscal->IsEditing()) {
        if (dckAjusteICMS->Checked()) {
            Vd_CSTRedBCContr(true);
            Vd_ContCtblRedBCContr(true);
        }
        if (dckGeraNfEstDD->Checked() && EmptyString(dbeDsDedNfEst->text())) {
            VoltaFoco(dbeDsDedNfEst);
            MensErro(msgPadrao->Msg(QStringLiteral("DsDDEst_Inf")), true);
        }
        cdsParamFiscal->Post();
    }
    // The edit command opened the general record as well; left open it would keep the
    // other pages closed with nothing on this page to confirm it.
    if (cdsParamGeral->IsEditing()) cdsParamGeral->Post();
    pgcPadraoChange(pgcPadrao);
}

// ---- Cancel ----

void TfrmParamFiscal::sbtCancelarClick(QObject*)
{
    if (ShowMsg(msgMensagensPadroes->Msg(QStringLiteral("Canc")), mtConfirmation, mbYesNo, 0) != mrYes) return;
    CancelaEdicao();
}

void TfrmParamFiscal::CancelaEdicao()
{
    if (cdsParamGeral->IsEditing()) cdsParamGeral->Cancel();
    if (cdsParamFiscal->IsEditing()) {
        cdsParamFiscal->Cancel();
        AtualizaDescricoes({dbeCdImposto, dbeGrupAtivPerm, dbeCdTpOperac});
        if (cdsParamFiscal->IsEmpty()) LimpaCheck();
        AtualizaDescricoes({dbeTpOperAntArroz, dbeCst, dbeContCtbl});
    }
    // The write-off list is confirmed with the others, so it is cancelled with them too.
    for (TClientDataSet* cds : {cdsTpOperComp, cdsTpOperDed, cdsBxOperComp})
        if (cds->IsEditing()) cds->Cancel();
}

// ---- Verify ----

void TfrmParamFiscal::sbtVerificarClick(QObject*)
{
    if (pgcPadrao->ActivePage() == tshOperFate)
        VerificaFaturamento();
    else
        VerificaParametros();
}

void TfrmParamFiscal::VerificaFaturamento()
{
    // A reload never throws an edit away without the cancel question.
    for (const auto& [grid, cds] : {std::pair{dbgCompoeFat, cdsTpOperComp}, std::pair{dbgDeduzFat, cdsTpOperDed},
                                    std::pair{dbgBxOperComp, cdsBxOperComp}}) {
        if (!TemFoco(grid) || !cds->IsEditing()) continue;
        if (ShowMsg(msgMensagensPadroes->Msg(QStringLiteral("Canc")), mtConfirmation, mbYesNo, 0) != mrYes) return;
        cds->Cancel();
    }
    // Only the list whose grid has the focus is read again; the user stays on their row.
    ComProgresso(saRecebendo, msgPadrao->Msg(QStringLiteral("get_Param")), [this] {
        const QString tipo = QStringLiteral("CDTIPOOPER");
        if (TemFoco(dbgCompoeFat))
            RecarregaMantendoLinha(cdsTpOperComp, tipo, QStringLiteral("GetTpOperFat"), {QStringLiteral("C")});
        else if (TemFoco(dbgDeduzFat))
            RecarregaMantendoLinha(cdsTpOperDed, tipo, QStringLiteral("GetTpOperFat"), {QStringLiteral("D")});
        else if (TemFoco(dbgBxOperComp))
            RecarregaMantendoLinha(cdsBxOperComp, QStringLiteral("CDTPBAIXAREC"), QStringLiteral("GetBxOperComp"));
    });
    dtsPadraoStateChange(dtsPadrao);
}

void TfrmParamFiscal::VerificaParametros()
{
    // A reload never throws an edit away without the cancel question.
    if (cdsParamGeral->IsEditing() || cdsParamFiscal->IsEditing()) {
        if (ShowMsg(msgMensagensPadroes->Msg(QStringLiteral("Canc")), mtConfirmation, mbYesNo, 0) != mrYes) return;
        CancelaEdicao();
    }
    // What did not load at start-up (the server was out of reach) is loaded now.
    if (!cdsRelatUser->Active()) {
        CarregaRelatorios();
        MontaListasRelatorios();
    }
    if (!ParametrosCarregados()) {
        CarregaParametros();
        PreparaParametrosCarregados();
        return;
    }
    CarregaParametros();
    AjustaFlagsCarregadas();
    if (cdsParamFiscal->IsEmpty()) LimpaCheck();
    AtualizaDescricoes({dbeCdImposto, dbeGrupAtivPerm, dbeCst, dbeContCtbl});
    // The report page shows the chosen reports of the tax typed there.
    if (!EmptyString(medCdImposto->text()) && pgcPadrao->ActivePage() == tshPadrao)
        panRelatDisponivelEnter(panRelatDisponivel);
}

void TfrmParamFiscal::AjustaFlagsCarregadas()
{
    // The controls that depend on a loaded flag follow it.
    dckAjustAutClick(dckAjustAut);
    dckAjustAutDebClick(dckAjustAutDeb);
    dckAjusteICMSClick(dckAjusteICMS);
    dckGeraNfEstDDClick(dckGeraNfEstDD);
}

// ---- Closing with a pending edit ----

bool TfrmParamFiscal::HaEdicaoPendente() const
{
    for (const TClientDataSet* cds : {cdsParamGeral, cdsParamFiscal, cdsTpOperComp, cdsTpOperDed, cdsBxOperComp})
        if (cds->IsEditing()) return true;
    return false;
}

void TfrmParamFiscal::ConfirmaEdicao()
{
    if (cdsTpOperComp->IsEditing() || cdsTpOperDed->IsEditing() || cdsBxOperComp->IsEditing()) {
        ConfirmaFaturamento();
        return;
    }
    // The parameter records are confirmed by the page that shows them, where a failing
    // check can put the focus.
    QWidget* page = pgcPadrao->ActivePage();
    if (page != tshParamGeral && page != tshParamContr) pgcPadrao->SetActivePage(tshParamGeral);
    sbtConfirmarClick(sbtConfirmar);
}

void TfrmParamFiscal::DescartaEdicao() { CancelaEdicao(); }

// ---- Flag boxes without a record ----

void TfrmParamFiscal::LimpaCheck()
{
    // Only what the boxes show changes; their click reactions keep the dependent controls in step.
    for (TDBCheckBox* box : {dckConsInscEsta, dckMpBloq, dckUtDirVirtual, dckEmisGuia, dckVincNf, dckNFPendente,
                             dckGerReducaoZ, dckNFSemIncid, dckReplicaParamPml, dckAjustAut, dckAjustAutDeb})
        box->setChecked(false);
}
