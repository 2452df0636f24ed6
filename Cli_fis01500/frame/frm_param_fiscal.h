#pragma once
// The fiscal-parameters screen FIS01500. One class holds every handler; each handler is
// defined in the folder of the subsystem it belongs to (frame/, reports/, general/,
// contributions/, billing/).
#include "platform/framework/frm_padrao_simples.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class TBtnPesquisa;
class TButtonFlat;
class TClientDataSet;
class TDataSource;
class TMenuItem;
class TNetConnection;
class TPageControl;
class TTabSheet;

class TfrmParamFiscal : public TfrmPadraoSimples {
    Q_OBJECT
public:
    explicit TfrmParamFiscal(QWidget* parent = nullptr);
    ~TfrmParamFiscal() override;

    static constexpr int kHelpContext = 11501500;
    static constexpr int kModuloFiscal = 17;  // the host's number of the fiscal module

    // Connection to the remote data module Fis01500.rdmParamFiscal.
    TNetConnection* netParamFiscal;

    // Record sets and their data sources.
    TClientDataSet* cdsRelatUser;   // report catalogue
    TClientDataSet* cdsRelatImpos;  // report choices of the current tax
    TClientDataSet* cdsParamGeral;
    TClientDataSet* cdsParamFiscal;
    TClientDataSet* cdsTpOperComp;  // operation types composing billing
    TClientDataSet* cdsTpOperDed;   // operation types deducting billing
    TClientDataSet* cdsBxOperComp;  // receivable write-off types
    TDataSource* dtsParamGeral;
    TDataSource* dtsParamFiscal;

    // Pages.
    TPageControl* pgcPadrao;
    TTabSheet* tshPadrao;      // "Relatórios Fiscais"
    TTabSheet* tshParamGeral;  // "Parâmetros Gerais"
    TTabSheet* tshParamContr;  // "Parâmetros Contribuições"
    TTabSheet* tshOperFate;    // "Faturamento"
    TPageControl* pgcFatur;
    TTabSheet* tshOperFat;
    TTabSheet* tshBxOperComp;

    // Page menu items (in mnuOperacao, before N1, mnuListagem and mnuConfigImpressora).
    TMenuItem* mnuRelatFisc;
    TMenuItem* mnuParamGer;
    TMenuItem* mnuParamContr;
    TMenuItem* mnuTpOperFat;
    TMenuItem* N1;

    // Report page.
    QLabel* lblFilImposto;
    QLineEdit* medCdImposto;  // the tax whose report choices the lists show
    TBtnPesquisa* btpImposto;
    QLineEdit* edtNmImposto;
    QFrame* panRelatDisponivel;
    QLabel* lblRelatDisponivel;
    QListWidget* lsbExistentes;
    QLabel* lblRelatEscolhido;
    QListWidget* lsbEscolhidos;
    TButtonFlat* sbtSelecDir;
    TButtonFlat* sbtTodosDir;
    TButtonFlat* sbtSelectEsq;
    TButtonFlat* sbtTodosEsq;

    // Lifecycle (frame/lifecycle.cpp).
    void FormCreate(QObject* Sender) override;
    void FormActivate(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action) override;

    // State rules (frame/navigation.cpp).
    void dtsParamGeralStateChange(QObject* Sender);  // for dtsParamGeral and dtsParamFiscal
    void AtualizaAbas();

    // Application-server interface (frame/server_interface.cpp).
    void netParamFiscalBeforeConnect(QObject* Sender);
    // Calls a method of the remote data module and returns the checked payload.
    QJsonValue ChamaServidor(const QString& method, const QJsonArray& args = {});
    // Calls a Get method and replaces the record set's content with its packet.
    void CarregaDoServidor(TClientDataSet* dataSet, const QString& method, const QJsonArray& args = {});

    // Send handlers: every stored or deleted row goes to the server at once.
    void cdsParamGeralAfterPost(TClientDataSet& DataSet);
    void cdsParamFiscalAfterPost(TClientDataSet& DataSet);
    void cdsRelatUserAfterPost(TClientDataSet& DataSet);
    void cdsRelatUserAfterDelete(TClientDataSet& DataSet);
    void cdsRelatImposAfterPost(TClientDataSet& DataSet);
    void cdsRelatImposAfterDelete(TClientDataSet& DataSet);
    void cdsTpOperCompAfterPost(TClientDataSet& DataSet);
    void cdsTpOperCompAfterDelete(TClientDataSet& DataSet);
    void cdsTpOperDedAfterPost(TClientDataSet& DataSet);
    void cdsTpOperDedAfterDelete(TClientDataSet& DataSet);
    void cdsBxOperCompAfterPost(TClientDataSet& DataSet);
    void cdsBxOperCompAfterDelete(TClientDataSet& DataSet);

    // ==== Navigation and toolbar rules, edit commands (frame/) ====
    // ==== end frame ====

    // ==== Tax report assignment (reports/) ====
    // ==== end reports ====

    // ==== General parameters (general/) ====
    // ==== end general ====

    // ==== Contributions parameters (contributions/) ====
    // ==== end contributions ====

    // ==== Billing composition (billing/) ====
    // Page "Faturamento": the operation-type grids and the write-off grid.
    QFrame* panCompoeFat;
    QLabel* lblCompoeFat;
    class TDBGrid* dbgCompoeFat;
    QFrame* panDeduzFat;
    QLabel* lblDeduzFat;
    class TDBGrid* dbgDeduzFat;
    class TDBGrid* dbgBxOperComp;
    TDataSource* dtsTpOperComp;
    TDataSource* dtsTpOperDed;
    TDataSource* dtsBxOperComp;
    TClientDataSet* cdsTipoOperac;  // candidates of the search and of the validation
    TDataSource* dtsTipoOperac;

    // Operation types composing and deducting billing (billing/operation_types.cpp).
    void dbgCompoeFatEnter(QObject* Sender);
    void dbgDeduzFatEnter(QObject* Sender);
    void dbgCompoeFatEditButtonClick(QObject* Sender);
    void dbgDeduzFatEditButtonClick(QObject* Sender);
    void cdsTpOperCompBeforePost(TClientDataSet& DataSet);
    void cdsTpOperDedBeforePost(TClientDataSet& DataSet);
    void Vd_TipoOper(const QString& side);  // "C" the compose list, anything else the deduct list
    void PesquisaTipoOper(class TDBGrid* grid, TClientDataSet* dataSet, const QString& direction);

    // Receivable write-off types (billing/write_off_types.cpp).
    void pgcFaturChange(QObject* Sender);
    void dbgBxOperCompEnter(QObject* Sender);
    void dbgBxOperCompKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void dbgBxOperCompKeyPress(QObject* Sender, QChar& Key);
    void cdsBxOperCompAfterInsert(TClientDataSet& DataSet);
    void dtsBxOperCompStateChange(QObject* Sender);
    void cdsBxOperCompIDTPFATAPURABGetText(class TField& Sender, QString& Text, bool DisplayText);
    void cdsBxOperCompIDTPFATAPURABSetText(class TField& Sender, const QString& Text);

    // Field settings, columns and events of the billing record sets and grids.
    void LigaFaturamento();
    void AjustaCamposFaturamento();  // again after each load: the fields come with the packet
    // ==== end billing ====

protected:
    void changeEvent(QEvent* event) override;

private:
    // How one record set is sent to the server.
    struct SendRule {
        QString setMethod;
        std::function<QJsonArray()> extraArgs;  // after the delta
        QString cacheTable;                     // refreshed in the host after a send
        QString reloadMethod;                   // reloaded after every store or delete
        QJsonArray reloadArgs;
    };
    void EnviaAlteracoes(TClientDataSet& dataSet, const SendRule& rule);

    // Shows the progress window around f; hides it however f ends.
    void ComProgresso(int kind, const QString& text, const std::function<void()>& f);

    void CriaComponentes();
    void CriaPaginas();
    void CriaPaginaRelatorios();     // reports/report_page.cpp
    void CriaPaginaParamGeral();     // general/general_page.cpp
    void CriaPaginaParamContr();     // contributions/contributions_page.cpp
    void CriaPaginaFaturamento();    // billing/billing_page.cpp
    void CriaMenuPaginas();
    void LigaEnvios();
    static void PreencheMsgPadrao(TMessages& catalogue);  // frame/msg_padrao.cpp

    bool active_ = false;  // as a window of its own
};
