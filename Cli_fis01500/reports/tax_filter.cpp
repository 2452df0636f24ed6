// The tax row of the report page: the tax field, its search and the check that loads the
// tax's report choices into the lists.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/strings.h"
#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/progress_window.h"
#include "platform/ui/show_msg.h"

#include <QJsonArray>

void TfrmParamFiscal::medCdImpostoEnter(QObject*)
{
    // Until the next successful check no tax is current: nothing to show or move.
    lsbEscolhidos->Clear();
    for (TButtonFlat* b : {sbtSelectEsq, sbtTodosEsq, sbtSelecDir, sbtTodosDir}) b->SetEnabled(false);
}

void TfrmParamFiscal::medCdImpostoChange(QObject*) { edtNmImposto->clear(); }

void TfrmParamFiscal::medCdImpostoExit(QObject*) { VdImpostoRel(false); }

void TfrmParamFiscal::panRelatDisponivelEnter(QObject*) { VdImpostoRel(true); }

void TfrmParamFiscal::lsbEscolhidosEnter(QObject*) { VdImpostoRel(true); }

void TfrmParamFiscal::btpImpostoBeforePesq(QObject*, bool&)
{
    ComProgresso(saRecebendo, msgPadrao->Msg(QStringLiteral("Carg_Serv")),
                 [this] { CarregaDoServidor(cdsPesqImposto, QStringLiteral("GetImposto"), {QString()}); });
}

void TfrmParamFiscal::btpImpostoAfterPesq(QObject*)
{
    // Only the row is taken over; the check runs when the focus leaves the field.
    medCdImposto->SetText(cdsPesqImposto->FieldByName(QStringLiteral("CDIMPOSTONFE"))->AsString());
    edtNmImposto->setText(cdsPesqImposto->FieldByName(QStringLiteral("SGIMPOSTONFE"))->AsString());
}

void TfrmParamFiscal::VdImpostoRel(bool informa)
{
    // Any failure leaves the user in the tax field.
    auto voltaAoCampo = [this] {
        VoltaFoco(medCdImposto);
    };
    try {
        if (EmptyString(medCdImposto->Text())) {
            if (informa) {
                voltaAoCampo();
                MensErro(msgPadrao->Msg(QStringLiteral("Imposto_vazio")), true);
            }
            return;
        }
        medCdImposto->SetText(Ajusta(medCdImposto->Text(), 2));
        ComProgresso(saRecebendo, QString(), [this] {
            CarregaDoServidor(cdsPesqImposto, QStringLiteral("GetImposto"), {medCdImposto->Text()});
        });
        if (cdsPesqImposto->IsEmpty()) {
            edtNmImposto->clear();
            voltaAoCampo();
            MensErro(msgPadrao->Msg(QStringLiteral("Imposto_cad")), true);
        }
        edtNmImposto->setText(cdsPesqImposto->FieldByName(QStringLiteral("SGIMPOSTONFE"))->AsString());
        MontaRelatos();
        Habilita();
    } catch (...) {
        voltaAoCampo();
        throw;
    }
}
