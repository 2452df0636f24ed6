// The receivable write-off types: only their "Compõe Faturamento" flag is edited, by its
// pick list; the grid adds, deletes and types nothing.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/errors.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/menu_item.h"
#include "platform/ui/page_control.h"

namespace {

// The toolbar commands that would add, delete or open a write-off type, and their menu
// items, which stand for the same commands.
void desabilitaManutencao(TButtonFlat* incluir, TButtonFlat* excluir, TButtonFlat* alterar, TMenuItem* mnuIncluir,
                          TMenuItem* mnuExcluir, TMenuItem* mnuAlterar)
{
    for (TButtonFlat* b : {incluir, excluir, alterar}) b->SetEnabled(false);
    for (TMenuItem* m : {mnuIncluir, mnuExcluir, mnuAlterar}) m->SetEnabled(false);
}

}  // namespace

void TfrmParamFiscal::pgcFaturChange(QObject*)
{
    if (pgcFatur->ActivePage() != tshBxOperComp) return;
    desabilitaManutencao(sbtIncluir, sbtExcluir, sbtAlterar, mnuIncluir, mnuExcluir, mnuAlterar);
}

void TfrmParamFiscal::dbgBxOperCompEnter(QObject*) { dtsPadrao->SetDataSet(cdsBxOperComp); }

void TfrmParamFiscal::dbgBxOperCompKeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_Delete) throw EAbort();
}

void TfrmParamFiscal::dbgBxOperCompKeyPress(QObject*, QChar& Key) { Key = QChar(); }

void TfrmParamFiscal::cdsBxOperCompAfterInsert(TClientDataSet& DataSet) { DataSet.Cancel(); }

void TfrmParamFiscal::dtsBxOperCompStateChange(QObject*)
{
    desabilitaManutencao(sbtIncluir, sbtExcluir, sbtAlterar, mnuIncluir, mnuExcluir, mnuAlterar);
}

void TfrmParamFiscal::cdsBxOperCompIDTPFATAPURABGetText(TField& Sender, QString& Text, bool)
{
    const QString flag = Sender.AsString();
    if (flag == QLatin1String("S") || flag == QLatin1String("N"))
        Text = msgPadrao->Msg(flag);
    else
        Text.clear();
}

void TfrmParamFiscal::cdsBxOperCompIDTPFATAPURABSetText(TField& Sender, const QString& Text)
{
    for (const QString& flag : {QStringLiteral("S"), QStringLiteral("N")})
        if (Text == msgPadrao->Msg(flag)) {
            Sender.SetAsString(flag);
            return;
        }
}
