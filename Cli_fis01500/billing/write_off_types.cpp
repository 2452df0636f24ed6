// The receivable write-off types: only their "Compõe Faturamento" flag is edited, by its
// pick list; the grid adds, deletes and types nothing.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/errors.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/page_control.h"

namespace {

// The toolbar commands (each button with its menu item) that would add, delete or open a
// write-off type.
void desabilitaManutencao(const TfrmParamFiscal& frm)
{
    for (TButtonFlat* b : {frm.sbtIncluir, frm.sbtExcluir, frm.sbtAlterar}) b->SetEnabled(false);
}

}  // namespace

void TfrmParamFiscal::pgcFaturChange(QObject*)
{
    if (pgcFatur->ActivePage() != tshBxOperComp) return;
    desabilitaManutencao(*this);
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
    desabilitaManutencao(*this);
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
