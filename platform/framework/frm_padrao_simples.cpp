/*
 * Builds a screen's menus, toolbar and client area, and runs its commands against the record set
 * behind dtsPadrao. A TCommand joins each toolbar button to its menu item, where it has one, and
 * calls a virtual handler, so a derived screen changes behaviour by overriding the handler. State
 * changes of the data source come back through dtsPadraoStateChange, which decides which commands
 * are enabled. Closing takes a separate path: closeEvent settles a pending edit through
 * FormCloseQuery, then lets FormClose choose the fate of the window. Questions and notices are
 * looked up by key in msgMensagensPadroes.
 */
#include "platform/framework/frm_padrao_simples.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/standard_messages.h"
#include "platform/ui/command.h"
#include "platform/ui/data_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/ui/pesquisar.h"
#include "platform/ui/show_msg.h"
#include "platform/ui/standard_icons.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QVBoxLayout>

TfrmPadraoSimples::TfrmPadraoSimples(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmPadraoSimples"));

    // The data source and catalogues come first because the rest of the constructor depends on
    // them: the state connection and the final applyStandardState() both dereference dtsPadrao.
    dtsPadrao = new TDataSource(this);
    dtsPadrao->setObjectName(QStringLiteral("dtsPadrao"));
    msgPadrao = new TMessages(this);
    msgPadrao->setObjectName(QStringLiteral("msgPadrao"));
    msgMensagensPadroes = new TMessages(this);
    msgMensagensPadroes->setObjectName(QStringLiteral("msgMensagensPadroes"));
    // The handlers look their texts up by key, and an unknown key yields an empty text, so the
    // catalogue has to be filled before a handler can show a message.
    FillStandardMessages(*msgMensagensPadroes);

    // Menus
    mnuMenu = new QMenuBar(this);
    mnuMenu->setObjectName(QStringLiteral("mnuMenu"));
    // Keeps the bar inside the screen on platforms that would otherwise move it to the global menu
    // bar, away from the MDI child it belongs to.
    mnuMenu->setNativeMenuBar(false);
    mnuOperacao = new TMenuItem(QStringLiteral("&Operação"), this);
    mnuOperacao->setObjectName(QStringLiteral("mnuOperacao"));
    mnuListagem = addItem(mnuOperacao, "mnuListagem", "&Listagem");
    mnuConfigImpressora = addItem(mnuOperacao, "mnuConfigImpressora", "&Configurar Impressora");
    mnuManutencao = new TMenuItem(QStringLiteral("&Manutenção"), this);
    mnuManutencao->setObjectName(QStringLiteral("mnuManutencao"));
    mnuIncluir = addItem(mnuManutencao, "mnuIncluir", "&Incluir");
    mnuAlterar = addItem(mnuManutencao, "mnuAlterar", "&Alterar");
    mnuExcluir = addItem(mnuManutencao, "mnuExcluir", "&Excluir");
    mnuProcurar = addItem(mnuManutencao, "mnuProcurar", "&Procurar");
    mnuVerificar = addItem(mnuManutencao, "mnuVerificar", "&Verificar");
    mnuLinha3 = TMenuItem::Separator(QStringLiteral("mnuLinha3"), this);
    mnuManutencao->Add(mnuLinha3);
    mnuCancelar = addItem(mnuManutencao, "mnuCancelar", "&Cancelar");
    mnuConfirmar = addItem(mnuManutencao, "mnuConfirmar", "C&onfirmar");
    mnuMenu->addAction(mnuOperacao);
    mnuMenu->addAction(mnuManutencao);
    // Confirm and cancel from the keyboard, wherever the focus is in the screen; the menu
    // shows the keys. Neither key is one that an edit or a grid uses for itself.
    mnuConfirmar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuCancelar->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Escape));
    for (TMenuItem* item : {mnuConfirmar, mnuCancelar}) {
        // This context limits the keys to the screen that holds the focus, so several open screens
        // can use the same keys without ambiguity. The focus is measured from the widget that owns
        // the action, hence the addAction() on the screen itself.
        item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(item);
    }

    // Toolbar
    panMenu = new QFrame(this);
    panMenu->setObjectName(QStringLiteral("panMenu"));
    panMenu->setFrameShape(QFrame::StyledPanel);
    auto* bar = new QHBoxLayout(panMenu);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->setSpacing(2);
    sbtConfirmar = addButton("sbtConfirmar", "Confirmar", QStyle::SP_DialogApplyButton);
    sbtCancelar = addButton("sbtCancelar", "Cancelar", QStyle::SP_DialogCancelButton);
    sbtIncluir = addButton("sbtIncluir", "Incluir", QStyle::SP_FileDialogNewFolder);
    sbtAlterar = addButton("sbtAlterar", "Alterar", QStyle::SP_FileDialogDetailedView);
    sbtExcluir = addButton("sbtExcluir", "Excluir", QStyle::SP_TrashIcon);
    sbtProcurar = addButton("sbtProcurar", "Procurar", QStyle::SP_FileDialogContentsView);
    sbtVerificar = addButton("sbtVerificar", "Verificar", QStyle::SP_BrowserReload);
    sbtImprimir = addButton("sbtImprimir", "Imprimir", QStyle::SP_FileDialogInfoView);
    for (TButtonFlat* b : {sbtConfirmar, sbtCancelar, sbtIncluir, sbtAlterar, sbtExcluir, sbtProcurar, sbtVerificar,
                           sbtImprimir})
        bar->addWidget(b);
    bar->addStretch(1);
    lblCodTela = new QLabel(panMenu);
    lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    QFont bold = lblCodTela->font();
    bold.setBold(true);
    lblCodTela->setFont(bold);
    bar->addWidget(lblCodTela);

    // The keys are read back from the menu items, so this must stay after the setShortcut() calls;
    // changing a key there then reaches the button too.
    sbtConfirmar->AddKeys({mnuConfirmar->shortcut()});
    sbtCancelar->AddKeys({mnuCancelar->shortcut()});

    // Each maintenance item stands for the button of the same name: one command both show.
    const struct {
        TButtonFlat* button;
        TMenuItem* item;  // none for the print button
        void (TfrmPadraoSimples::*handler)(QObject*);
    } commands[] = {{sbtConfirmar, mnuConfirmar, &TfrmPadraoSimples::sbtConfirmarClick},
                    {sbtCancelar, mnuCancelar, &TfrmPadraoSimples::sbtCancelarClick},
                    {sbtIncluir, mnuIncluir, &TfrmPadraoSimples::sbtIncluirClick},
                    {sbtAlterar, mnuAlterar, &TfrmPadraoSimples::sbtAlterarClick},
                    {sbtExcluir, mnuExcluir, &TfrmPadraoSimples::sbtExcluirClick},
                    {sbtProcurar, mnuProcurar, &TfrmPadraoSimples::sbtProcurarClick},
                    {sbtVerificar, mnuVerificar, &TfrmPadraoSimples::sbtVerificarClick},
                    {sbtImprimir, nullptr, &TfrmPadraoSimples::sbtImprimirClick}};
    for (const auto& c : commands) {
        auto* command = new TCommand(this);
        // Swaps the three-letter prefix, so "sbtIncluir" gives "cmdIncluir". This relies on the
        // button names keeping a prefix of exactly three characters.
        command->setObjectName(c.button->objectName().replace(0, 3, QStringLiteral("cmd")));
        // The handler sees the button as its sender, whichever control ran the command.
        command->OnExecute = [this, button = c.button, handler = c.handler](QObject*) { (this->*handler)(button); };
        c.button->SetCommand(command);
        if (c.item) c.item->SetCommand(command);
    }

    // The data source reports a state change also when it is pointed at another record set.
    connectGuarded(dtsPadrao, &TDataSource::stateChanged, this, [this] { dtsPadraoStateChange(dtsPadrao); });

    clientArea_ = new QWidget(this);
    clientArea_->setObjectName(QStringLiteral("panClient"));
    clientLayout_ = new QVBoxLayout(clientArea_);
    clientLayout_->setContentsMargins(0, 0, 0, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(mnuMenu);
    layout->addWidget(panMenu);
    layout->addWidget(clientArea_, 1);

    // No record set is attached yet, so this disables every command. FormCreate cannot be run here
    // instead: a virtual call from a constructor would not reach the derived screen, which is why
    // DoCreate() is a separate step.
    applyStandardState();
}

TfrmPadraoSimples::~TfrmPadraoSimples() = default;

// The button is a child of panMenu, so the panel must exist first, and the caller still has to
// place the button in the layout. The hint doubles as the accessible name, since the button is
// given only an icon.
TButtonFlat* TfrmPadraoSimples::addButton(const char* name, const char* hint, int icon)
{
    auto* button = new TButtonFlat(panMenu);
    button->setObjectName(QString::fromLatin1(name));
    button->SetHint(QString::fromUtf8(hint));
    button->setAccessibleName(QString::fromUtf8(hint));
    button->SetGlyph(StandardIcon(this, static_cast<QStyle::StandardPixmap>(icon)));
    return button;
}

// The item is owned by the screen and added to the menu at once, so the order of the calls is the
// order of the entries.
TMenuItem* TfrmPadraoSimples::addItem(TMenuItem* menu, const char* name, const char* caption)
{
    auto* item = new TMenuItem(QString::fromUtf8(caption), this);
    item->setObjectName(QString::fromLatin1(name));
    menu->Add(item);
    return item;
}

void TfrmPadraoSimples::DoCreate()
{
    if (created_) return;
    // Set before FormCreate runs, so a nested call returns at once and a failed FormCreate is not
    // tried again.
    created_ = true;
    RunGuarded([this] { FormCreate(this); });
}

void TfrmPadraoSimples::FormCreate(QObject*) { applyStandardState(); }

void TfrmPadraoSimples::FormClose(QObject*, TCloseAction& Action) { Action = caFree; }

void TfrmPadraoSimples::FormCloseQuery(QObject*, bool& CanClose)
{
    // CanClose is left as the caller set it, which in closeEvent means the screen may close.
    if (!HaEdicaoPendente()) return;
    switch (ShowMsg(msgMensagensPadroes->Msg(QStringLiteral("Fech_Edicao")), mtConfirmation, mbYes | mbNo | mbCancel, 0)) {
    case mrYes:
        ConfirmaEdicao();  // a failed check abandons here, and the screen stays open
        break;
    case mrNo:
        DescartaEdicao();
        break;
    default:
        CanClose = false;
        return;
    }
    // Asked again rather than assumed: if confirming or discarding returned normally but left the
    // record set in edit, the screen stays open.
    CanClose = !HaEdicaoPendente();
}

bool TfrmPadraoSimples::HaEdicaoPendente() const
{
    const TClientDataSet* set = dtsPadrao->DataSet();
    return set && set->IsEditing();
}

// Goes through the virtual command handler, so checks that a screen adds to its confirm button
// also apply when it is confirmed on closing.
void TfrmPadraoSimples::ConfirmaEdicao() { sbtConfirmarClick(sbtConfirmar); }

// Does not reuse sbtCancelarClick, because that would ask a second question after the user has
// already answered the one on closing.
void TfrmPadraoSimples::DescartaEdicao()
{
    if (TClientDataSet* set = dtsPadrao->DataSet(); set && set->IsEditing()) set->Cancel();
}

void TfrmPadraoSimples::closeEvent(QCloseEvent* event)
{
    // An edit is never lost by closing: a question, or a failed confirm, keeps the screen open.
    bool canClose = true;
    // A handler that fails may leave canClose at true, so the failure itself has to count as a
    // refusal.
    if (!RunGuarded([&] { FormCloseQuery(this, canClose); })) canClose = false;
    if (!canClose) {
        event->ignore();
        return;
    }
    // The action used when FormClose fails or leaves it untouched: the window closes but the
    // object is not deleted. A failure here, unlike one in the query, does not keep the screen
    // open.
    TCloseAction action = caHide;
    RunGuarded([&] { FormClose(this, action); });
    // Null when the screen is shown outside an MDI area; the branches below then act on the screen
    // alone.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    switch (action) {
    // Refuses the close even though a pending edit may already have been confirmed or discarded by
    // the query.
    case caNone:
        event->ignore();
        return;
    case caMinimize:
        event->ignore();
        if (sub)
            sub->showMinimized();
        else
            showMinimized();
        return;
    case caHide:
        event->accept();
        return;
    case caFree:
        event->accept();
        // Deletion is deferred because this object is still inside its own event handler. Deleting
        // the sub-window also destroys the screen as its child, and Qt then drops the screen's own
        // pending deletion, so nothing is freed twice.
        if (sub) sub->deleteLater();
        deleteLater();
        return;
    }
}

// The base's own toolbar rule: the commands follow the state of dtsPadrao's record set
// (each maintenance item shows the command of its button). Listing and printer set-up have
// nothing behind them in the framework and stay disabled.
void TfrmPadraoSimples::applyStandardState()
{
    const TClientDataSet* set = dtsPadrao->DataSet();
    const DataSetState state = set ? set->State() : DataSetState::Inactive;
    const bool editing = state == DataSetState::Edit || state == DataSetState::Insert;
    const bool browse = state == DataSetState::Browse;
    // The test of browse comes first because it also covers a missing record set: the state is
    // then Inactive and set is not dereferenced. In Browse with no rows, for example, only Incluir
    // and Verificar are enabled; in Edit, only Confirmar and Cancelar.
    const bool rows = browse && !set->IsEmpty();
    sbtConfirmar->SetEnabled(editing);
    sbtCancelar->SetEnabled(editing);
    sbtIncluir->SetEnabled(browse);
    sbtAlterar->SetEnabled(rows);
    sbtExcluir->SetEnabled(rows);
    sbtProcurar->SetEnabled(rows);
    sbtVerificar->SetEnabled(browse);
    sbtImprimir->SetEnabled(rows);
    mnuListagem->SetEnabled(false);
    mnuConfigImpressora->SetEnabled(false);
}

void TfrmPadraoSimples::dtsPadraoStateChange(QObject*) { applyStandardState(); }

void TfrmPadraoSimples::sbtIncluirClick(QObject*)
{
    TClientDataSet* set = dtsPadrao->DataSet();
    if (!set || !set->Active()) return;
    // An insertion that the record set cancels at once leaves the user on their row.
    const int row = set->RecNo();
    set->Append();
    // The row is treated as a zero-based index, so with 10 records it must lie between 0 and 9. An
    // empty set has no row to go back to and fails the range test.
    if (!set->IsEditing() && row >= 0 && row < set->RecordCount() && set->RecNo() != row) set->SetRecNo(row);
}

void TfrmPadraoSimples::sbtAlterarClick(QObject*)
{
    TClientDataSet* set = dtsPadrao->DataSet();
    // A record already in edit or insertion is left alone, so repeating the command does not start
    // the edit again.
    if (!set || !set->Active() || set->IsEditing()) return;
    set->Edit();
}

void TfrmPadraoSimples::sbtConfirmarClick(QObject*)
{
    TClientDataSet* set = dtsPadrao->DataSet();
    // Nothing is caught here: an error raised by Post() travels to the caller. FormCloseQuery
    // depends on that to be abandoned when confirming fails.
    if (set && set->IsEditing()) set->Post();
}

void TfrmPadraoSimples::sbtCancelarClick(QObject*)
{
    TClientDataSet* set = dtsPadrao->DataSet();
    if (!set || !set->IsEditing()) return;
    // Any answer but Yes, including closing the dialog, keeps the edit as it is.
    if (ShowMsg(msgMensagensPadroes->Msg(QStringLiteral("Canc")), mtConfirmation, mbYesNo, 0) != mrYes) return;
    set->Cancel();
}

void TfrmPadraoSimples::sbtExcluirClick(QObject*)
{
    TClientDataSet* set = dtsPadrao->DataSet();
    if (!set || !set->Active()) return;
    // Checked before the question, so the user is not asked to confirm a deletion that has no row
    // to act on.
    if (set->IsEmpty()) {
        ShowMsg(msgMensagensPadroes->Msg(QStringLiteral("Excl_Vazio")), mtInformation, mbOK, 0);
        return;
    }
    if (ShowMsg(msgMensagensPadroes->Msg(QStringLiteral("Excl")), mtConfirmation, mbYesNo, 0) != mrYes) return;
    // A row not stored yet is dropped; a stored one is deleted.
    if (set->State() == DataSetState::Insert)
        set->Cancel();
    else
        set->Delete();
}

void TfrmPadraoSimples::sbtProcurarClick(QObject*)
{
    const QString title = windowTitle().isEmpty() ? QStringLiteral("Pesquisa") : windowTitle();
    Pesquisar(dtsPadrao, title, true, true);
}

// Verifying means reloading what the screen shows; only the screen knows its source.
void TfrmPadraoSimples::sbtVerificarClick(QObject*) {}

// Lays the visible fields out as plain text in fixed-width columns: labels, a dashed rule, one
// line per row and a count. The caller must have made sure that a record set is attached, since it
// is used here without a check.
QString TfrmPadraoSimples::listing() const
{
    TClientDataSet* set = dtsPadrao->DataSet();
    QList<TField*> fields;
    QList<int> widths;
    for (int i = 0; i < set->FieldCount(); ++i) {
        TField* f = set->Field(i);
        // Hidden fields are skipped before either list grows, so index c means the same column in
        // fields, widths and the cells of a line.
        if (!f->Visible()) continue;
        fields.append(f);
        // The wider of data and label, held between 1 and 60: a width of 5 under a 9-letter label
        // gives 9, and a width of 200 gives 60.
        widths.append(std::clamp(std::max(f->DisplayWidth(), int(f->DisplayLabel().size())), 1, 60));
    }
    // Cuts or pads each cell to its column, so with width 5 "AB" becomes "AB   " and "ABCDEFG"
    // becomes "ABCDE". Spaces at the end of the finished line are removed, so an empty last column
    // leaves no trailing padding.
    auto line = [&](const QStringList& cells) {
        QString out;
        for (int c = 0; c < cells.size(); ++c) {
            if (c) out += QStringLiteral("  ");
            out += cells.at(c).left(widths.at(c)).leftJustified(widths.at(c));
        }
        while (out.endsWith(u' ')) out.chop(1);
        return out + u'\n';
    };
    QStringList header;
    QStringList rule;
    for (int c = 0; c < fields.size(); ++c) {
        header << fields.at(c)->DisplayLabel();
        rule << QString(widths.at(c), u'-');
    }
    QString text = line(header) + line(rule);
    // The callback ignores the row index it is given and reads the fields themselves, which show
    // the row that the walk has reached.
    ForEachRow(
        *set,
        [&](int) {
            QStringList cells;
            for (const TField* f : fields) cells << f->DisplayText();
            text += line(cells);
        },
        msgMensagensPadroes->Msg(QStringLiteral("Impr_Edicao")));
    text += QStringLiteral("\n%1 registro(s)\n").arg(set->RecordCount());
    return text;
}

void TfrmPadraoSimples::sbtImprimirClick(QObject*)
{
    TClientDataSet* set = dtsPadrao->DataSet();
    // This test also keeps the precondition of listing(), which does not check for a missing
    // record set.
    if (!set || !set->Active() || set->IsEmpty()) {
        ShowMsg(msgMensagensPadroes->Msg(QStringLiteral("Impr_Vazio")), mtInformation, mbOK, 0);
        return;
    }
    const QString code = lblCodTela->text();
    QString title = windowTitle().isEmpty() ? msgMensagensPadroes->Msg(QStringLiteral("Titulo_Impr")) : windowTitle();
    // With the code "X12" and the caption "Clientes" the title becomes "X12 - Clientes"; without a
    // code the caption stands alone.
    if (!code.isEmpty()) title = code + QStringLiteral(" - ") + title;
    Dialogs::instance().showText(title, listing());
}
