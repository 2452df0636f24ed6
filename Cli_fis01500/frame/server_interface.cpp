// The application-server interface: the connection's host and port, the remote call,
// and the one way every changed record set is sent to the server.
#include "frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/framework/host_services.h"
#include "platform/net/net_connection.h"
#include "platform/ui/progress_window.h"

#include <QLineEdit>

void TfrmParamFiscal::netParamFiscalBeforeConnect(QObject*)
{
    // Asked anew at every connection, so a changed setting takes effect on the next opening.
    netParamFiscal->Host = WebURL();
    netParamFiscal->Port = WebPort();
    netParamFiscal->Servers = WebServers();
}

QJsonValue TfrmParamFiscal::ChamaServidor(const QString& method, const QJsonArray& args)
{
    const QJsonValue reply = netParamFiscal->AppServer().Call(method, args);
    return CheckResultServ(reply, true, 0);
}

void TfrmParamFiscal::CarregaDoServidor(TClientDataSet* dataSet, const QString& method, const QJsonArray& args)
{
    dataSet->SetData(ChamaServidor(method, args));
}

void TfrmParamFiscal::ComProgresso(int kind, const QString& text, const std::function<void()>& f)
{
    ActiveShowAvi(this, kind, text);
    try {
        f();
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
    DeactiveShowAvi();
}

void TfrmParamFiscal::EnviaAlteracoes(TClientDataSet& dataSet, const SendRule& rule)
{
    if (dataSet.ChangeCount() > 0) {
        try {
            ActiveShowAvi(this, saEnviando, msgPadrao->Msg(QStringLiteral("get_Atua")));
            QJsonArray args{dataSet.DeltaJson()};
            if (rule.extraArgs)
                for (const QJsonValue& v : rule.extraArgs()) args.append(v);
            ChamaServidor(rule.setMethod, args);
            DeactiveShowAvi();
            if (dataSet.LogChanges()) dataSet.MergeChangeLog();
            if (!rule.cacheTable.isEmpty()) AtualizaLocalCache({rule.cacheTable});
        } catch (...) {
            // The screen goes back to what the server holds.
            dataSet.CancelUpdates();
            DeactiveShowAvi();
            throw;
        }
    }
    if (!rule.reloadMethod.isEmpty()) CarregaDoServidor(&dataSet, rule.reloadMethod, rule.reloadArgs);
}

void TfrmParamFiscal::cdsParamGeralAfterPost(TClientDataSet& DataSet)
{
    EnviaAlteracoes(DataSet, {QStringLiteral("SetParamGeral"), {}, QStringLiteral("PARAMGERAL"), {}, {}});
}

void TfrmParamFiscal::cdsParamFiscalAfterPost(TClientDataSet& DataSet)
{
    EnviaAlteracoes(DataSet, {QStringLiteral("SetParamFiscal"), {}, QStringLiteral("PARAMFISCAL"), {}, {}});
}

void TfrmParamFiscal::cdsRelatUserAfterPost(TClientDataSet& DataSet)
{
    EnviaAlteracoes(DataSet, {QStringLiteral("SetRelatUser"), {}, {}, {}, {}});
}

void TfrmParamFiscal::cdsRelatUserAfterDelete(TClientDataSet& DataSet) { cdsRelatUserAfterPost(DataSet); }

void TfrmParamFiscal::cdsRelatImposAfterPost(TClientDataSet& DataSet)
{
    // The choices are stored for the tax in the tax field.
    EnviaAlteracoes(DataSet, {QStringLiteral("SetRelatImpos"), [this] { return QJsonArray{medCdImposto->text()}; }, {}, {}, {}});
}

void TfrmParamFiscal::cdsRelatImposAfterDelete(TClientDataSet& DataSet) { cdsRelatImposAfterPost(DataSet); }

void TfrmParamFiscal::cdsTpOperCompAfterPost(TClientDataSet& DataSet)
{
    EnviaAlteracoes(DataSet, {QStringLiteral("SetTpOperFat"), {}, {}, QStringLiteral("GetTpOperFat"), {QStringLiteral("C")}});
}

void TfrmParamFiscal::cdsTpOperCompAfterDelete(TClientDataSet& DataSet) { cdsTpOperCompAfterPost(DataSet); }

void TfrmParamFiscal::cdsTpOperDedAfterPost(TClientDataSet& DataSet)
{
    EnviaAlteracoes(DataSet, {QStringLiteral("SetTpOperFat"), {}, {}, QStringLiteral("GetTpOperFat"), {QStringLiteral("D")}});
}

void TfrmParamFiscal::cdsTpOperDedAfterDelete(TClientDataSet& DataSet) { cdsTpOperDedAfterPost(DataSet); }

void TfrmParamFiscal::cdsBxOperCompAfterPost(TClientDataSet& DataSet)
{
    EnviaAlteracoes(DataSet, {QStringLiteral("SetBxOperComp"), {}, {}, QStringLiteral("GetBxOperComp"), {}});
}

void TfrmParamFiscal::cdsBxOperCompAfterDelete(TClientDataSet& DataSet) { cdsBxOperCompAfterPost(DataSet); }
