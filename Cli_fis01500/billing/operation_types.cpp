// The operation types that compose and deduct billing: the search from the code cell
// and the check of a row against the server before it is stored.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/strings.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/pesquisar.h"
#include "platform/ui/progress_window.h"
#include "platform/ui/show_msg.h"

namespace {

const QStringList kCopiedFields{QStringLiteral("CDTIPOOPER"), QStringLiteral("NMTIPOOPER"),
                                QStringLiteral("IDENTRSAIDOP"), QStringLiteral("IDTPFATAPURA")};

}  // namespace

void TfrmParamFiscal::dbgCompoeFatEnter(QObject*) { dtsPadrao->SetDataSet(cdsTpOperComp); }

void TfrmParamFiscal::dbgDeduzFatEnter(QObject*) { dtsPadrao->SetDataSet(cdsTpOperDed); }

namespace {

struct Lado {
    TDBGrid* grid;
    TClientDataSet* dataSet;
    QString direction;  // as the server knows the operation types
    QString invalidKey;
    QString flag;
};

}  // namespace

// Search from the edit button of a code cell; the picked type is checked when the row is stored.
void TfrmParamFiscal::PesquisaTipoOper(TDBGrid* grid, TClientDataSet* cds, const QString& direction)
{
    const int coluna = IndiceCol(grid, QStringLiteral("CDTIPOOPER"));
    if (grid->SelectedIndex() != coluna) return;
    const QString titulo = msgPadrao->Msg(QStringLiteral("Cod_Tp"));
    ComProgresso(saRecebendo, titulo, [&] {
        if (!cds->IsEditing()) return;
        CarregaDoServidor(cdsTipoOperac, QStringLiteral("GetVdTipoOper"), {QStringLiteral("T"), direction});
        if (!Pesquisar(dtsTipoOperac, titulo, false, true)) return;
        cds->Edit();
        for (const QString& name : kCopiedFields)
            cds->FieldByName(name)->SetValue(cdsTipoOperac->FieldByName(name)->Value());
        // An open code cell would write its old text back when it is left.
        const QModelIndex cell = static_cast<QAbstractItemView*>(grid)->model()->index(cds->RecNo(), coluna);
        if (QWidget* editor = grid->indexWidget(cell)) grid->itemDelegate()->setEditorData(editor, cell);
    });
}

void TfrmParamFiscal::dbgCompoeFatEditButtonClick(QObject*) { PesquisaTipoOper(dbgCompoeFat, cdsTpOperComp, QStringLiteral("S")); }

void TfrmParamFiscal::dbgDeduzFatEditButtonClick(QObject*) { PesquisaTipoOper(dbgDeduzFat, cdsTpOperDed, QStringLiteral("E")); }

void TfrmParamFiscal::cdsTpOperCompBeforePost(TClientDataSet&) { Vd_TipoOper(QStringLiteral("C")); }

void TfrmParamFiscal::cdsTpOperDedBeforePost(TClientDataSet&) { Vd_TipoOper(QStringLiteral("D")); }

void TfrmParamFiscal::Vd_TipoOper(const QString& side)
{
    const bool compoe = side == QLatin1String("C");
    const Lado lado = compoe ? Lado{dbgCompoeFat, cdsTpOperComp, QStringLiteral("S"), QStringLiteral("TpOperC_Inv"),
                                    QStringLiteral("C")}
                             : Lado{dbgDeduzFat, cdsTpOperDed, QStringLiteral("E"), QStringLiteral("TpOperD_Inv"),
                                    QStringLiteral("D")};
    TClientDataSet* cds = lado.dataSet;

    // Every failure puts the focus in the code cell, shows its message and abandons the store.
    auto falha = [&](const QString& key) {
        lado.grid->FocusField(QStringLiteral("CDTIPOOPER"));
        MensErro(msgPadrao->Msg(key), true);
    };
    // The cell's text is what the user sees, also while the cell is still open.
    const QString texto = GridText(lado.grid, QStringLiteral("CDTIPOOPER"), false);
    if (EmptyString(texto)) falha(QStringLiteral("TpOperac_Inf"));
    TField* codigo = cds->FieldByName(QStringLiteral("CDTIPOOPER"));
    codigo->SetAsString(Ajusta(texto, 2));

    CarregaDoServidor(cdsTipoOperac, QStringLiteral("GetVdTipoOper"), {codigo->AsString(), lado.direction});
    if (cdsTipoOperac->IsEmpty()) falha(lado.invalidKey);
    cdsTipoOperac->First();
    if (!EmptyString(cdsTipoOperac->FieldByName(QStringLiteral("IDTPFATAPURA"))->AsString())) falha(QStringLiteral("TpOper_Cad"));

    for (const QString& name : {QStringLiteral("CDTIPOOPER"), QStringLiteral("NMTIPOOPER"), QStringLiteral("IDENTRSAIDOP")})
        cds->FieldByName(name)->SetValue(cdsTipoOperac->FieldByName(name)->Value());
    cds->FieldByName(QStringLiteral("IDTPFATAPURA"))->SetAsString(lado.flag);
}
