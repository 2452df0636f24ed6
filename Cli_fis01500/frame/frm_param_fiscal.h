#pragma once
// The fiscal-parameters screen FIS01500. One class holds every handler; each handler is
// defined in the folder of the subsystem it belongs to (frame/, reports/, general/,
// contributions/, billing/).
#include "code_field.h"

#include "platform/data/packet.h"
#include "platform/framework/frm_padrao_simples.h"
#include "platform/ui/list_box.h"
#include "platform/ui/mask_edit.h"

#include "ui_tsh_oper_fate.h"
#include "ui_tsh_padrao.h"
#include "ui_tsh_param_contr.h"
#include "ui_tsh_param_geral.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class TADOIBQuery;
class TBtnPesquisa;
class TDBCheckBox;
class TDBDateEditPlus;
class TDBEdit;
class TButtonFlat;
class TClientDataSet;
class TDBGrid;
class TDataSource;
class TMenuItem;
class TNetConnection;
class TPageControl;
class TTabSheet;

// The screen derives from the Designer form of each page rather than holding it: the forms'
// controls are the screen's own members by their names (frm->dbeCdImposto), as handlers,
// other pages and tests address them, with no line that copies one form member over.
class TfrmParamFiscal : public TfrmPadraoSimples,
                        public Ui::tshPadrao,
                        public Ui::tshParamGeral,
                        public Ui::tshParamContr,
                        public Ui::tshOperFate {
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
    TTabSheet* tshOperFate;    // "Faturamento", with pgcFatur, tshOperFat and tshBxOperComp

    // Page menu items (in mnuOperacao, before N1, mnuListagem and mnuConfigImpressora).
    TMenuItem* mnuRelatFisc;
    TMenuItem* mnuParamGer;
    TMenuItem* mnuParamContr;
    TMenuItem* mnuTpOperFat;
    TMenuItem* N1;

    // The controls of each page are members from its form (Ui::tsh*, the .ui of its folder).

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
    // The same, with the argument list already written as JSON text.
    QJsonValue ChamaServidor(const QString& method, const QByteArray& argsText);
    // Calls a Get method and replaces the record set's content with its packet.
    void CarregaDoServidor(TClientDataSet* dataSet, const QString& method, const QJsonArray& args = {});
    // The same, keeping the current row (found again by its key field) when it is still there.
    void RecarregaMantendoLinha(TClientDataSet* dataSet, const QString& keyField, const QString& method,
                                const QJsonArray& args = {});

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
    // Page changes and the page menu (frame/navigation.cpp).
    void pgcPadraoChange(QObject* Sender);
    void mnuRelatFiscClick(QObject* Sender);
    void mnuParamGerClick(QObject* Sender);
    void mnuParamContrClick(QObject* Sender);
    void mnuTpOperFatClick(QObject* Sender);
    void dtsPadraoStateChange(QObject* Sender) override;

    // Edit, insert, confirm, cancel and verify (frame/commands.cpp).
    void sbtAlterarClick(QObject* Sender) override;
    void sbtIncluirClick(QObject* Sender) override;
    void sbtConfirmarClick(QObject* Sender) override;
    void sbtCancelarClick(QObject* Sender) override;
    void sbtVerificarClick(QObject* Sender) override;
    // Shows the flag check boxes of the fiscal record unchecked.
    void LimpaCheck();

    // An edit of a parameter record or of a billing row is pending.
    bool HaEdicaoPendente() const override;
    // Closing with a pending edit: confirm it (every check of the confirm command), or
    // discard it (as the cancel command, without its question).
    void ConfirmaEdicao() override;
    void DescartaEdicao() override;

    // Whether the signed-in user's role only reads (read_only.cpp).
    static bool SomenteLeitura();

private:
    // For a user who only reads: edit commands kept disabled, no edit started by typing, and
    // a status bar saying why.
    void AplicaSomenteLeitura();
    void CarregaRelatorios();  // the report catalogue, with the progress window
    void MontaListasRelatorios();  // the report lists and the available list from the catalogue
    void CarregaParametros();  // both parameter records, with the progress window
    QList<DataPacket> LeParametros();  // the two packets of GetParametro
    void RecarregaParametro(TClientDataSet* dataSet);  // one parameter record read back after a send
    // The controls that follow the parameter records the first time they are loaded.
    void PreparaParametrosCarregados();
    bool ParametrosCarregados() const;  // both parameter records came from the server
    void CancelaEdicao();  // the cancel command after its question
    void LigaNavegacao();
    void CarregaFaturamento();  // the three billing lists, with the progress window
    bool TemFoco(const QWidget* control) const;  // the control is the form's active control
    void ConfirmaFaturamento();
    void ConfirmaParamGeral();
    void ConfirmaParamContr();
    void VerificaFaturamento();
    void VerificaParametros();
    void AjustaFlagsCarregadas();  // the enabling rules of the loaded flags
    // Shows the descriptions of the stored codes of the fiscal record, by their edits.
    void AtualizaDescricoes(std::initializer_list<const TDBEdit*> edits);

    // Code fields (frame/code_fields.cpp): each page adds its own; the handlers named after
    // a code edit or its search button forward to the rule they share.
    void AdicionaCamposCodigo(std::initializer_list<CodeField> campos);
    const CodeField& CampoCodigo(const TDBEdit* edit) const;
    static void FiltraDigitos(QChar& Key);  // digits and backspace only
    void LimpaDescricao(const CodeField& campo);
    void SaiCodigo(const CodeField& campo);
    // With boConfirma a blank code is missing, and a filled one is looked up again only
    // while its edit has the focus; abandons after its message, with the focus on the edit.
    void ValidaCodigo(const CodeField& campo, bool boConfirma);
    void ListaCodigos(const CodeField& campo);
    void EscolheCodigo(const CodeField& campo);
    void MostraDescricoesCarregadas();  // each code field as its edit was left
    void LigaCamposCodigoGerais();      // general/code_lookups.cpp
    void LigaCamposCodigoICMS();        // contributions/icms_adjustment.cpp
    std::vector<CodeField> camposCodigo_;

public:
    // Puts the focus back on a control whose check failed. The exit checks this move causes
    // are not run, so two failing controls never pull the focus from each other.
    void VoltaFoco(QWidget* control);
    // ==== end frame ====

    // ==== Tax report assignment (reports/) ====
    // The tax look-up and the list of its search button.
    TClientDataSet* cdsPesqImposto;
    TDataSource* dtsPesqImposto;
    // Report codes parallel to lsbEscolhidos: entry j is the code of its entry j.
    QStringList lsbCodigo;

    // Tax filter (reports/tax_filter.cpp).
    void medCdImpostoEnter(QObject* Sender);
    void medCdImpostoChange(QObject* Sender);
    void medCdImpostoExit(QObject* Sender);
    void panRelatDisponivelEnter(QObject* Sender);
    void lsbEscolhidosEnter(QObject* Sender);
    void btpImpostoBeforePesq(QObject* Sender, bool& Continue);
    void btpImpostoAfterPesq(QObject* Sender);
    // Checks the tax in the tax field and loads its report choices; informa reports a blank field.
    void VdImpostoRel(bool informa);

    // Report lists and transfer (reports/report_lists.cpp).
    void MontaRelatos();
    void MontaLista(TListBox* origem, int modo);
    void Habilita();
    void sbtSelecDirClick(QObject* Sender);
    void sbtTodosDirClick(QObject* Sender);
    void sbtSelectEsqClick(QObject* Sender);
    void sbtTodosEsqClick(QObject* Sender);
    void lsbExistentesDblClick(QObject* Sender);
    void lsbEscolhidosDblClick(QObject* Sender);
    // Adds report i of the catalogue to the tax's choices (skipped when already chosen).
    void IncluiRelatorio(int i);
    void LigaPaginaRelatorios();  // events of the page's controls
    // ==== end reports ====

    // ==== General parameters (general/) ====
    // Page "Parâmetros Gerais" (general/general_page.cpp); its controls come from its form.
    // Look-ups of the page: queries on the host's connection and the taxes from the server.
    TADOIBQuery* qryTipoCtPagar;
    TADOIBQuery* qryTpOperac;
    TADOIBQuery* qryTpOperAnt;
    TADOIBQuery* qryGrupo;
    TDataSource* dtsTipoCtPagar;
    TDataSource* dtsTpOperac;
    TDataSource* dtsTpOperAnt;
    TDataSource* dtsGrupo;
    TClientDataSet* cdsImposto;  // CDIMPOSTONFE "Código", SGIMPOSTONFE "Sigla"
    TDataSource* dtsImposto;

    // Fiscal parameter records (general/fiscal_records.cpp).
    void LigaEventosParamGeral();  // the page's controls and the fiscal record's events
    void cdsParamFiscalNewRecord(TClientDataSet& DataSet);

    // Classification mask (general/mask_rule.cpp).
    void dbePictCFisExit(QObject* Sender);

    // Code fields with look-ups (general/code_lookups.cpp).
    void dbeCdTpCtPagarKeyPress(QObject* Sender, QChar& Key);  // digits and backspace only
    void dbeCdTpOperacKeyPress(QObject* Sender, QChar& Key);
    void dbeTpOperAntArrozKeyPress(QObject* Sender, QChar& Key);
    void dbeCdTpCtPagarChange(QObject* Sender);
    void dbeCdTpOperacChange(QObject* Sender);
    void dbeCdImpostoChange(QObject* Sender);
    void dbeGrupAtivPermChange(QObject* Sender);
    void dbeTpOperAntArrozChange(QObject* Sender);
    void dbeCdTpCtPagarExit(QObject* Sender);
    void dbeCdTpOperacExit(QObject* Sender);
    void dbeCdImpostoExit(QObject* Sender);  // also when the focus leaves dbeDiretorio
    void dbeGrupAtivPermExit(QObject* Sender);
    void dbeTpOperAntArrozExit(QObject* Sender);
    void btpTpCtPagarBeforePesq(QObject* Sender, bool& Continue);
    void btnTpOperacBeforePesq(QObject* Sender, bool& Continue);
    void btpCdImpostoBeforePesq(QObject* Sender, bool& Continue);
    void btpGrupoBeforePesq(QObject* Sender, bool& Continue);
    void btnTpOperAntecipArrozBeforePesq(QObject* Sender, bool& Continue);
    void btpTpCtPagarAfterPesq(QObject* Sender);
    void btnTpOperacAfterPesq(QObject* Sender);
    void btpCdImpostoAfterPesq(QObject* Sender);
    void btpGrupoAfterPesq(QObject* Sender);
    void btnTpOperAntecipArrozAfterPesq(QObject* Sender);
    // Validations; with boConfirma a blank code is missing, and a filled one is looked up
    // again only while its edit has the focus. Each abandons after its message.
    void Vd_TpCtPagar(bool boConfirma);
    void Vd_TpOperac(bool boConfirma);
    void Vd_Imposto(bool boConfirma);
    void Vd_Grupo(bool boConfirma);
    void Vd_TipoOperAnt();

    // Magnetic-file directory and start date (general/directory_date.cpp).
    void btpDiretorioClick(QObject* Sender);
    void dckUtDirVirtualClick(QObject* Sender);
    // Brings the typed directory to its stored form: "\" or nothing becomes the empty
    // text, anything else ends with a backslash. The confirm command calls it before storing.
    void AjustaDiretorio();
    void Vd_Diretorio();
    void dbdForaPeriodoExit(QObject* Sender);

    // Checks before the fiscal record is stored (general/before_post.cpp).
    void cdsParamFiscalBeforePost(TClientDataSet& DataSet);
    // ==== end general ====

    // ==== Contributions parameters (contributions/) ====
    // Page "Parâmetros Contribuições" (contributions/contributions_page.cpp); its controls
    // come from its form.
    // CSTs valid for the ICMS base-reduction adjustment, and the ledger accounts.
    TClientDataSet* cdsCSTRedBCContr;
    TDataSource* dtsCSTRedBCContr;
    TADOIBQuery* qryContCtbl;
    TDataSource* dtsContaCtbl;

    // Coded option fields (contributions/coded_options.cpp).
    void cdsParamFiscalCDAJUSTEGetText(class TField& Sender, QString& Text, bool DisplayText);
    void cdsParamFiscalCDAJUSTESetText(class TField& Sender, const QString& Text);
    void cdsParamFiscalCDAJUSTEDEBGetText(class TField& Sender, QString& Text, bool DisplayText);
    void cdsParamFiscalCDAJUSTEDEBSetText(class TField& Sender, const QString& Text);
    void cdsParamFiscalIDTPCREDANTCONTGetText(class TField& Sender, QString& Text, bool DisplayText);
    void cdsParamFiscalIDTPCREDANTCONTSetText(class TField& Sender, const QString& Text);
    void dbTpApropCredAntChange(QObject* Sender);
    void cdsParamFiscalIDDEVOLNCUMUSPEDGetText(class TField& Sender, QString& Text, bool DisplayText);
    void cdsParamFiscalIDDEVOLNCUMUSPEDSetText(class TField& Sender, const QString& Text);
    void dbDevolVendSpedChange(QObject* Sender);
    void cbbAjustAutSpedKeyPress(QObject* Sender, QChar& Key);
    void cbbAjustAutSpedDebKeyPress(QObject* Sender, QChar& Key);
    void dbDevolVendSpedKeyPress(QObject* Sender, QChar& Key);
    void dbDevolVendSpedKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);

    // Enabling rules (contributions/enabling_rules.cpp).
    void dckAjustAutClick(QObject* Sender);
    void dckAjustAutDebClick(QObject* Sender);
    void dckGeraNfEstDDClick(QObject* Sender);
    void dckAjusteICMSClick(QObject* Sender);

    // ICMS base-reduction adjustment (contributions/icms_adjustment.cpp).
    void btnCSTBeforePesq(QObject* Sender, bool& Continue);
    void btnCSTAfterPesq(QObject* Sender);
    void dbeCstChange(QObject* Sender);
    void dbeCstExit(QObject* Sender);
    void Vd_CSTRedBCContr(bool Confirma);
    void btnContCtblBeforePesq(QObject* Sender, bool& Continue);
    void btnContCtblAfterPesq(QObject* Sender);
    void dbeContCtblChange(QObject* Sender);
    void dbeContCtblExit(QObject* Sender);
    void Vd_ContCtblRedBCContr(bool Confirma);

    // Ties the page's controls, fields and searches to their handlers.
    void LigaParamContr();
    // The enabling rules follow every new content and state of the fiscal record.
    void LigaRegrasHabilitacao();
    // ==== end contributions ====

    // ==== Billing composition (billing/) ====
    // Page "Faturamento": the operation-type grids and the write-off grid (from its form),
    // their record sets and data sources.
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

    // ==== History of changes (history/) ====
    TMenuItem* mnuHistAlteracao;  // last item of mnuManutencao
    void CriaMenuHistorico();
    void mnuHistAlteracaoClick(QObject* Sender);
    // ==== end history ====

protected:
    void changeEvent(QEvent* event) override;

private:
    // How one record set is sent to the server.
    struct SendRule {
        QString setMethod;
        std::function<QJsonArray()> extraArgs;  // after the delta
        QString cacheTable;                     // refreshed in the host after a send
        // Reads the record set back from the server: always when the outcome of a send is
        // not known, and as the two flags say.
        std::function<void()> reload;
        bool reloadAfterEverySend = false;  // after every send, refused or not
        bool reloadAfterStore = false;      // after every store or delete, also with nothing to send
    };
    void EnviaAlteracoes(TClientDataSet& dataSet, const SendRule& rule);
    // A billing list: sent with its Set method, read back with its Get method, the user kept
    // on their row (found again by its key).
    struct ListaFaturamento {
        QString setMethod;
        TClientDataSet* dataSet = nullptr;
        QString keyField;
        QString getMethod;
        QJsonArray getArgs;
    };
    SendRule RegraFaturamento(const ListaFaturamento& lista);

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
