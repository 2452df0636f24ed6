#pragma once
// The base screen of the system: an MDI child with the standard toolbar, the
// operation and maintenance menus, the standard data source and the catalogues.
// A screen derives from it, puts its content into ClientLayout(), and overrides the
// handlers it needs (calling the base's first where it builds on it).
//
// Creation: construct the screen, then call DoCreate() once; it runs FormCreate
// behind the handler guard (a failure is shown and the screen still opens).
// Closing first runs FormCloseQuery: while an edit is pending (HaEdicaoPendente) the user is asked
// whether to confirm it (ConfirmaEdicao, with every check of the confirm command; a failed
// check keeps the screen open), discard it (DescartaEdicao) or stay in it. Then FormClose,
// whose close action decides what happens: caFree (the base default) releases the screen
// (and its MDI sub-window) after it closes.
#include "platform/lib/messages.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/menu_item.h"

#include <QWidget>

class QFrame;
class QLabel;
class QMenuBar;
class QVBoxLayout;
class TDataSource;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

class TfrmPadraoSimples : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPadraoSimples(QWidget* parent = nullptr);
    ~TfrmPadraoSimples() override;

    // Runs FormCreate once, behind the guard.
    void DoCreate();
    bool Created() const { return created_; }

    QVBoxLayout* ClientLayout() const { return clientLayout_; }
    QWidget* ClientArea() const { return clientArea_; }

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int context) { helpContext_ = context; }
    QString HelpFile() const { return helpFile_; }
    void SetHelpFile(const QString& file) { helpFile_ = file; }

    // Toolbar
    QFrame* panMenu;
    TButtonFlat* sbtConfirmar;
    TButtonFlat* sbtCancelar;
    TButtonFlat* sbtIncluir;
    TButtonFlat* sbtAlterar;
    TButtonFlat* sbtExcluir;
    TButtonFlat* sbtProcurar;
    TButtonFlat* sbtVerificar;
    TButtonFlat* sbtImprimir;
    QLabel* lblCodTela;

    // Menus
    QMenuBar* mnuMenu;
    TMenuItem* mnuOperacao;
    TMenuItem* mnuListagem;
    TMenuItem* mnuConfigImpressora;
    TMenuItem* mnuManutencao;
    TMenuItem* mnuIncluir;
    TMenuItem* mnuAlterar;
    TMenuItem* mnuExcluir;
    TMenuItem* mnuProcurar;
    TMenuItem* mnuVerificar;
    TMenuItem* mnuLinha3;
    TMenuItem* mnuCancelar;
    TMenuItem* mnuConfirmar;

    // Standard data source (no record set until the screen points it at one) and catalogues.
    TDataSource* dtsPadrao;
    TMessages* msgPadrao;            // the screen's own texts, filled by the screen
    TMessages* msgMensagensPadroes;  // the framework's standard texts

    // Handlers. A screen overrides them; the base versions act on dtsPadrao's record set.
    virtual void FormCreate(QObject* Sender);
    virtual void FormCloseQuery(QObject* Sender, bool& CanClose);
    virtual void FormClose(QObject* Sender, TCloseAction& Action);
    // A pending edit, and what confirming or discarding it means; the base versions act
    // on dtsPadrao's record set (confirm as sbtConfirmar, discard without the question).
    virtual bool HaEdicaoPendente() const;
    virtual void ConfirmaEdicao();
    virtual void DescartaEdicao();
    virtual void dtsPadraoStateChange(QObject* Sender);
    virtual void sbtConfirmarClick(QObject* Sender);
    virtual void sbtCancelarClick(QObject* Sender);
    virtual void sbtIncluirClick(QObject* Sender);
    virtual void sbtAlterarClick(QObject* Sender);
    virtual void sbtExcluirClick(QObject* Sender);
    virtual void sbtProcurarClick(QObject* Sender);
    virtual void sbtVerificarClick(QObject* Sender);
    virtual void sbtImprimirClick(QObject* Sender);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TButtonFlat* addButton(const char* name, const char* hint, int icon);
    TMenuItem* addItem(TMenuItem* menu, const char* name, const char* caption);
    void applyStandardState();
    QString listing() const;

    QWidget* clientArea_;
    QVBoxLayout* clientLayout_;
    int helpContext_ = 0;
    QString helpFile_;
    bool created_ = false;
};
