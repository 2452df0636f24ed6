// The toolbar's edit commands: edit, insert, confirm, cancel and verify. What each does
// depends on the active page; each page's part is a step of its own below.
#include "frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/messages.h"
#include "platform/lib/strings.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/page_control.h"
#include "platform/ui/progress_window.h"
#include "platform/ui/show_msg.h"

#include <QLineEdit>

namespace {

template <class T>
T* controle(const QObject* form, const char* name)
{
    return form->findChild<T*>(QString::fromLatin1(name));
}

QString texto(const QObject* form, const char* name)
{
    const auto* edit = controle<QLineEdit>(form, name);
    return edit ? edit->text() : QString();
}

// The flag boxes of the fiscal record that show unchecked when there is no record.
constexpr const char* kCaixasDoRegistro[] = {
    "dckConsInscEsta", "dckMpBloq",     "dckUtDirVirtual", "dckEmisGuia",        "dckVincNf",  "dckNFPendente",
    "dckGerReducaoZ",  "dckNFSemIncid", "dckReplicaParamPml", "dckAjustAut", "dckAjustAutDeb"};

}  // namespace

// ---- Edit ----

void TfrmParamFiscal::sbtAlterarClick(QObject*)
{
    if (pgcPadrao->ActivePage() == tshOperFate) {
        const struct {
            const char* grid;
            TClientDataSet* dataSet;
        } grades[] = {{"dbgCompoeFat", cdsTpOperComp}, {"dbgDeduzFat", cdsTpOperDed}};
        for (const auto& g : grades) {
            TDBGrid* grid = GradeFaturamento(g.grid);
            if (!TemFoco(grid)) continue;
            g.dataSet->Edit();
            grid->FocusField(QStringLiteral("CDTIPOOPER"));
            return;
        }
        return;
    }
    // An empty record set gets its row instead (with the defaults of its new-row event).
    cdsParamGeral->Edit();
    cdsParamFiscal->Edit();
}

// ---- Insert ----

void TfrmParamFiscal::sbtIncluirClick(QObject* Sender)
{
    TfrmPadraoSimples::sbtIncluirClick(Sender);
    if (pgcPadrao->ActivePage() != tshOperFate) return;
    for (const char* name : {"dbgCompoeFat", "dbgDeduzFat"}) {
        TDBGrid* grid = GradeFaturamento(name);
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
    // Checks of the page's codes, in their fixed order; the first failure stops here.
    if (!cdsParamFiscal->IsEditing()) cdsParamFiscal->Edit();

    if (cdsParamGeral->IsEditing()) cdsParamGeral->Post();

    if (cdsParamFiscal->IsEditing()) {
        // A blank code is stored as no code at all.
        if (EmptyString(texto(this, "dbeCdTpCtPagar")))
            cdsParamFiscal->FieldByName(QStringLiteral("CDTPCTPAGAR"))->Clear();
        if (EmptyString(texto(this, "dbeGrupAtivPerm")))
            cdsParamFiscal->FieldByName(QStringLiteral("CDGRPRODAPER"))->Clear();
        cdsParamFiscal->Post();
    }
    pgcPadraoChange(pgcPadrao);
}

void TfrmParamFiscal::ConfirmaParamContr()
{
    if (cdsParamFiscal->IsEditing()) {
        const auto* geraEstorno = controle<TDBCheckBox>(this, "dckGeraNfEstDD");
        if (geraEstorno && geraEstorno->Checked() && EmptyString(texto(this, "dbeDsDedNfEst"))) {
            if (auto* descricao = controle<QWidget>(this, "dbeDsDedNfEst")) descricao->setFocus(Qt::OtherFocusReason);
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

    if (cdsParamGeral->IsEditing()) cdsParamGeral->Cancel();
    if (cdsParamFiscal->IsEditing()) {
        cdsParamFiscal->Cancel();
        AtualizaDescricoes({1, 2, 3});
        if (cdsParamFiscal->IsEmpty()) LimpaCheck();
        AtualizaDescricoes({4, 5, 6});
    }
    // The write-off list is confirmed with the others, so it is cancelled with them too.
    for (TClientDataSet* cds : {cdsTpOperComp, cdsTpOperDed, cdsBxOperComp})
        if (cds->IsEditing()) cds->Cancel();
}

void TfrmParamFiscal::AtualizaDescricoes(std::initializer_list<int> linhas)
{
    // Each stored code shows its description; a missing code empties the boxes beside it.
    struct Linha {
        const char* field;
        std::initializer_list<const char*> boxes;
        std::function<void()> describe;
    };
    const Linha tabela[] = {
        {"CDIMPATIVPER", {"edtNomeImpo"}, {}},
        {"CDGRPRODAPER", {"edtNmGrupo"}, {}},
        {"CDTIPOOPERPREPAG", {"dbeCdTpOperac", "dbeTpOperac"}, {}},
        {"CDTPOPANTIARROZ", {"dbeTpOperAntArroz", "dbeDsTpOpAntArroz"}, {}},
        {"CDCSTAJBCICMS", {"edtDsCST"}, {}},
        {"CDCONTCTBLAJICMS", {"edtDsContCtbl"}, {}},
    };
    if (!cdsParamFiscal->Active()) return;
    for (int linha : linhas) {
        const Linha& l = tabela[linha - 1];
        TField* field = cdsParamFiscal->FindField(QString::fromLatin1(l.field));
        if (!field || field->IsNull()) {
            for (const char* name : l.boxes)
                if (auto* edit = controle<QLineEdit>(this, name)) edit->clear();
        } else if (l.describe) {
            l.describe();
        }
    }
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
    // Only the list whose grid has the focus is read again.
    ComProgresso(saRecebendo, msgPadrao->Msg(QStringLiteral("get_Param")), [this] {
        if (TemFoco(GradeFaturamento("dbgCompoeFat")))
            CarregaDoServidor(cdsTpOperComp, QStringLiteral("GetTpOperFat"), {QStringLiteral("C")});
        else if (TemFoco(GradeFaturamento("dbgDeduzFat")))
            CarregaDoServidor(cdsTpOperDed, QStringLiteral("GetTpOperFat"), {QStringLiteral("D")});
        else if (TemFoco(GradeFaturamento("dbgBxOperComp")))
            CarregaDoServidor(cdsBxOperComp, QStringLiteral("GetBxOperComp"));
    });
    dtsPadraoStateChange(dtsPadrao);
}

void TfrmParamFiscal::VerificaParametros()
{
    CarregaParametros();
    if (cdsParamFiscal->IsEmpty()) LimpaCheck();
    AtualizaDescricoes({1, 2, 5, 6});
}

// ---- Flag boxes without a record ----

void TfrmParamFiscal::LimpaCheck()
{
    // Only what the boxes show changes; their click reactions keep the dependent controls in step.
    for (const char* name : kCaixasDoRegistro)
        if (auto* box = controle<TDBCheckBox>(this, name)) box->setChecked(false);
}
