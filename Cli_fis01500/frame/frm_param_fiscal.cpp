// The screen's components: connection, record sets, data sources, pages, menus, and the
// wiring of their events to the handlers.
#include "frm_param_fiscal.h"
#include "components.h"

#include "module_globals.h"

#include "platform/data/client_data_set.h"
#include "platform/net/net_connection.h"
#include "platform/ui/menu_item.h"
#include "platform/ui/control_events.h"
#include "platform/ui/guard.h"
#include "platform/ui/page_control.h"

#include <QEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QVBoxLayout>

TfrmParamFiscal::TfrmParamFiscal(QWidget* parent) : TfrmPadraoSimples(parent)
{
    setObjectName(QStringLiteral("frmParamFiscal"));
    SetCaption(QStringLiteral("Parâmetros de Fiscal"));
    lblCodTela->setText(QStringLiteral("FIS01500"));
    SetHelpContext(kHelpContext);
    SetHelpFile(QStringLiteral("FisHelp.Hlp"));
    PreencheMsgPadrao(*msgPadrao);

    CriaComponentes();
    CriaPaginas();
    CriaMenuPaginas();
    LigaNavegacao();
    LigaEnvios();
    LigaRegrasHabilitacao();

    // At creation every toolbar command (each button with its maintenance item) and the
    // items without a button are disabled; the state rules enable them as the records load.
    for (TButtonFlat* b : {sbtConfirmar, sbtCancelar, sbtIncluir, sbtAlterar, sbtExcluir, sbtProcurar, sbtVerificar,
                           sbtImprimir})
        b->SetEnabled(false);
    for (TMenuItem* m : {mnuLinha3, mnuListagem, mnuConfigImpressora}) m->SetEnabled(false);
    mnuRelatFisc->SetChecked(true);
    resize(900, 600);
}

TfrmParamFiscal::~TfrmParamFiscal()
{
    // The record sets outlive the toolbar while children are released: no data source
    // of the screen reports to it any more.
    for (TDataSource* dts : findChildren<TDataSource*>()) {
        dts->OnStateChange = nullptr;
        QObject::disconnect(dts, nullptr, this, nullptr);
    }
    // Released without closing (the host went away): the module's globals must not
    // keep pointing at this screen.
    if (frmParamFiscal == this) {
        delete stlCodRel;
        delete stlNomRel;
        stlCodRel = stlNomRel = nullptr;
        frmParamFiscal = nullptr;
        boStCriado = false;
    }
}

void TfrmParamFiscal::CriaComponentes()
{
    netParamFiscal = new TNetConnection(this);
    netParamFiscal->setObjectName(QStringLiteral("netParamFiscal"));
    netParamFiscal->ServerName = QStringLiteral("Fis01500.rdmParamFiscal");
    netParamFiscal->ThrowException = false;
    netParamFiscal->OnBeforeConnect = [this](TNetConnection& c) { netParamFiscalBeforeConnect(&c); };

    cdsRelatUser = newDataSet(this, "cdsRelatUser");
    cdsRelatImpos = newDataSet(this, "cdsRelatImpos");
    cdsParamGeral = newDataSet(this, "cdsParamGeral");
    cdsParamFiscal = newDataSet(this, "cdsParamFiscal");
    cdsTpOperComp = newDataSet(this, "cdsTpOperComp");
    cdsTpOperDed = newDataSet(this, "cdsTpOperDed");
    cdsBxOperComp = newDataSet(this, "cdsBxOperComp");
    dtsParamGeral = newDataSource(this, "dtsParamGeral", cdsParamGeral);
    dtsParamFiscal = newDataSource(this, "dtsParamFiscal", cdsParamFiscal);
    for (TDataSource* dts : {dtsParamGeral, dtsParamFiscal})
        dts->OnStateChange = [this](TDataSource& source) {
            RunGuarded([this, &source] { dtsParamGeralStateChange(&source); });
        };
}

void TfrmParamFiscal::CriaPaginas()
{
    pgcPadrao = new TPageControl(ClientArea());
    pgcPadrao->setObjectName(QStringLiteral("pgcPadrao"));
    ClientLayout()->addWidget(pgcPadrao);
    CriaPaginaRelatorios();
    CriaPaginaParamGeral();
    CriaPaginaParamContr();
    CriaPaginaFaturamento();
    pgcPadrao->SetActivePage(tshPadrao);
}

void TfrmParamFiscal::CriaMenuPaginas()
{
    auto item = [this](const char* name, const QString& caption) {
        auto* m = new TMenuItem(caption, this);
        m->setObjectName(QString::fromLatin1(name));
        m->setCheckable(true);
        return m;
    };
    mnuRelatFisc = item("mnuRelatFisc", QStringLiteral("Relatórios &Fiscais"));
    mnuParamGer = item("mnuParamGer", QStringLiteral("&Parâmetros Gerais"));
    mnuParamContr = item("mnuParamContr", QStringLiteral("P&arâmetros Contribuições"));
    mnuTpOperFat = item("mnuTpOperFat", QStringLiteral("&Tipo de Operação - Faturamento"));
    N1 = TMenuItem::Separator(QStringLiteral("N1"), this);
    // The page items come first, then the separator, then the inherited listing items.
    int at = 0;
    for (TMenuItem* m : {mnuRelatFisc, mnuParamGer, mnuParamContr, mnuTpOperFat, N1}) mnuOperacao->Insert(at++, m);
}

void TfrmParamFiscal::LigaEnvios()
{
    cdsParamGeral->AfterPost = [this](TClientDataSet& d) { cdsParamGeralAfterPost(d); };
    cdsParamFiscal->AfterPost = [this](TClientDataSet& d) { cdsParamFiscalAfterPost(d); };
    cdsRelatUser->AfterPost = [this](TClientDataSet& d) { cdsRelatUserAfterPost(d); };
    cdsRelatUser->AfterDelete = [this](TClientDataSet& d) { cdsRelatUserAfterDelete(d); };
    cdsRelatImpos->AfterPost = [this](TClientDataSet& d) { cdsRelatImposAfterPost(d); };
    cdsRelatImpos->AfterDelete = [this](TClientDataSet& d) { cdsRelatImposAfterDelete(d); };
    cdsTpOperComp->AfterPost = [this](TClientDataSet& d) { cdsTpOperCompAfterPost(d); };
    cdsTpOperComp->AfterDelete = [this](TClientDataSet& d) { cdsTpOperCompAfterDelete(d); };
    cdsTpOperDed->AfterPost = [this](TClientDataSet& d) { cdsTpOperDedAfterPost(d); };
    cdsTpOperDed->AfterDelete = [this](TClientDataSet& d) { cdsTpOperDedAfterDelete(d); };
    cdsBxOperComp->AfterPost = [this](TClientDataSet& d) { cdsBxOperCompAfterPost(d); };
    cdsBxOperComp->AfterDelete = [this](TClientDataSet& d) { cdsBxOperCompAfterDelete(d); };
}

// Activation: as an MDI child the screen is active while its frame is the active
// sub-window; on its own, while it is the active window.
void TfrmParamFiscal::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
            connect(frame, &QMdiSubWindow::windowStateChanged, this,
                    [this](Qt::WindowStates before, Qt::WindowStates now) {
                        if ((now & Qt::WindowActive) && !(before & Qt::WindowActive))
                            RunGuarded([this] { FormActivate(this); });
                    });
    } else if (event->type() == QEvent::ActivationChange && isWindow()) {
        if (isActiveWindow() && !active_) RunGuarded([this] { FormActivate(this); });
        active_ = isActiveWindow();
    }
    TfrmPadraoSimples::changeEvent(event);
}

void TfrmParamFiscal::VoltaFoco(QWidget* control)
{
    // While the screen is still being prepared there is no focus to give.
    if (control->isVisible() && control->isEnabled()) control_events::returnFocus(control);
}
