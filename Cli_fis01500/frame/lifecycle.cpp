// Start-up, activation and close of the screen.
#include "frm_param_fiscal.h"

#include "module_globals.h"

#include "platform/data/client_data_set.h"
#include "platform/framework/host_services.h"
#include "platform/lib/errors.h"
#include "platform/lib/strings.h"
#include "platform/net/net_connection.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/page_control.h"
#include "platform/ui/progress_window.h"

#include <QJsonArray>
#include <QListWidget>

// Brings the screen up in a fixed order and takes it down again. Start-up opens the connection
// before any load, since the report list and the parameter records both come through it. The
// loaded reports are then copied into two parallel string lists, which also fill the list box. The
// parameter records are read last, and the controls that depend on them are set only after that.
// Closing releases the string lists, clears the module's globals and closes the connection.
void TfrmParamFiscal::FormCreate(QObject* Sender)
{
    TfrmPadraoSimples::FormCreate(Sender);
    // Before anything is loaded, so that it holds even when the server is out of reach.
    AplicaSomenteLeitura();

    // Lists left by an earlier screen are released first; on a null pointer delete does nothing.
    delete stlCodRel;
    delete stlNomRel;
    stlCodRel = new QStringList;
    stlNomRel = new QStringList;

    netParamFiscal->Open();
    CarregaRelatorios();
    pgcPadrao->SetActivePage(tshPadrao);
    MontaListasRelatorios();
    CarregaParametros();
    PreparaParametrosCarregados();
}

void TfrmParamFiscal::CarregaRelatorios()
{
    ComProgresso(saRecebendo, msgPadrao->Msg(QStringLiteral("get_RelUser")),
                 [this] { CarregaDoServidor(cdsRelatUser, QStringLiteral("GetRelatUser")); });
}

// Rebuilds both lists from the report set in one walk, so index i names the same report in each.
// When the set is not open, the lists and the list box end up empty.
void TfrmParamFiscal::MontaListasRelatorios()
{
    stlCodRel->clear();
    stlNomRel->clear();
    if (cdsRelatUser->Active()) {
        TField* codigo = cdsRelatUser->FieldByName(QStringLiteral("CDRELATORIO"));
        TField* nome = cdsRelatUser->FieldByName(QStringLiteral("DSRELATORIO"));
        cdsRelatUser->First();
        while (!cdsRelatUser->Eof()) {
            stlCodRel->append(codigo->AsString());
            stlNomRel->append(nome->AsString());
            cdsRelatUser->Next();
        }
    }
    lsbExistentes->Clear();
    lsbExistentes->addItems(*stlNomRel);
    // NoUpdate makes the first row current without selecting it.
    if (lsbExistentes->count() > 0) lsbExistentes->setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

void TfrmParamFiscal::PreparaParametrosCarregados()
{
    if (cdsParamFiscal->IsEmpty()) LimpaCheck();
    // A classification mask once stored is kept for good.
    if (!cdsParamGeral->IsEmpty())
        dbePictCFis->setEnabled(EmptyString(cdsParamGeral->FieldByName(QStringLiteral("CDPICTCFIS"))->AsString()));
    // The mask rule above needs only the general record, so it runs before this exit; everything
    // below reads the fiscal one.
    if (cdsParamFiscal->IsEmpty()) return;

    // Every page's dependent controls and descriptions follow the loaded record.
    dckAjustAutClick(dckAjustAut);
    dckAjustAutDebClick(dckAjustAutDeb);
    dckAjusteICMSClick(dckAjusteICMS);
    MostraDescricoesCarregadas();
}

// Asks for two packets in one call: index 0 is the general record, index 1 the fiscal one.
// RecarregaParametro relies on the same order.
QList<DataPacket> TfrmParamFiscal::LeParametros()
{
    // Both packets are read straight from the reply, in the walk that checks it.
    std::optional<QList<DataPacket>> parametros = netParamFiscal->AppServer().CallPackets(QStringLiteral("GetParametro"), {}, 2);
    if (!parametros) throw EPacketError(QStringLiteral("O servidor respondeu aos parâmetros com um conteúdo inesperado."));
    return *std::move(parametros);
}

void TfrmParamFiscal::CarregaParametros()
{
    QList<DataPacket> parametros;
    ComProgresso(saRecebendo, msgPadrao->Msg(QStringLiteral("get_Param")),
                 [this, &parametros] { parametros = LeParametros(); });
    // Both packets have arrived before either set is touched, so a failed read leaves the two sets
    // as they were.
    cdsParamGeral->LoadPacket(parametros.at(0));
    cdsParamFiscal->LoadPacket(parametros.at(1));
}

// Tells whether both sets are open, not whether they hold a row; an open set can still be empty.
bool TfrmParamFiscal::ParametrosCarregados() const { return cdsParamGeral->Active() && cdsParamFiscal->Active(); }

void TfrmParamFiscal::FormActivate(QObject*)
{
    repaint();
    // The transfer buttons wait for a successful tax check.
    for (TButtonFlat* b : {sbtSelectEsq, sbtTodosEsq, sbtSelecDir, sbtTodosDir}) b->SetEnabled(false);
}

void TfrmParamFiscal::FormClose(QObject* Sender, TCloseAction& Action)
{
    TfrmPadraoSimples::FormClose(Sender, Action);
    delete stlCodRel;
    delete stlNomRel;
    // Null pointers here keep the deletes of a later FormCreate harmless.
    stlCodRel = stlNomRel = nullptr;
    boStCriado = false;
    frmParamFiscal = nullptr;
    netParamFiscal->Close();
    if (ModuloAtiv() == kModuloFiscal) {
        HostServices* host = HostServices::instance();
        host->mainWindowNotify(host->mainWindow());
    }
}
