// The application-server interface: the connection's host and port, the remote call,
// and the one way every changed record set is sent to the server.
#include "frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/framework/host_services.h"
#include "platform/lib/errors.h"
#include "platform/net/net_connection.h"
#include "platform/ui/guard.h"
#include "platform/ui/progress_window.h"
#include "platform/ui/show_msg.h"

#include <QLineEdit>

namespace {

// Told after a send whose row, read back, holds values that another user stored meanwhile.
const char* const kAlteradoPorOutro =
    "O registro foi alterado por outro usuário enquanto era editado. A tela mostra o que está gravado no servidor.";

// The values of the current row, by field name.
QVariantMap linhaAtual(const TClientDataSet& dataSet)
{
    QVariantMap row;
    if (dataSet.RecNo() < 0) return row;
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        row.insert(dataSet.Field(i)->FieldName(), dataSet.rowValue(dataSet.RecNo(), i));
    return row;
}

// Whether the row read back differs from the row sent in a column this screen did not change.
bool alteradoPorOutro(const Delta& enviado, const QVariantMap& antes, const TClientDataSet& relido)
{
    if (enviado.rows.size() != 1 || enviado.rows.at(0).kind != ChangeKind::Update || relido.RecNo() < 0) return false;
    const DeltaRow& linha = enviado.rows.at(0);
    for (auto it = antes.constBegin(); it != antes.constEnd(); ++it) {
        const bool nosso = linha.current.contains(it.key()) &&
                           (!linha.original.contains(it.key()) ||
                            !sameValue(linha.original.value(it.key()), linha.current.value(it.key())));
        if (nosso) continue;
        const TField* field = relido.FindField(it.key());
        if (!field || !sameValue(field->Value(), it.value())) return true;
    }
    return false;
}

}  // namespace

void TfrmParamFiscal::netParamFiscalBeforeConnect(QObject*)
{
    // Asked anew at every connection, so a changed setting takes effect on the next connect.
    netParamFiscal->Host = WebURL();
    netParamFiscal->Port = WebPort();
    netParamFiscal->Servers = WebServers();
    const HostUser user = SignedInUser();
    netParamFiscal->User = user.login;
    netParamFiscal->Password = user.password;
    netParamFiscal->Tls = WebTls();
}

QJsonValue TfrmParamFiscal::ChamaServidor(const QString& method, const QJsonArray& args)
{
    const QJsonValue reply = netParamFiscal->AppServer().Call(method, args);
    return CheckResultServ(reply, true, 0);
}

QJsonValue TfrmParamFiscal::ChamaServidor(const QString& method, const QByteArray& argsText)
{
    return CheckResultServ(netParamFiscal->AppServer().CallWithArgsText(method, argsText), true, 0);
}

void TfrmParamFiscal::CarregaDoServidor(TClientDataSet* dataSet, const QString& method, const QJsonArray& args)
{
    // The packet is read straight from the reply, in the walk that checks it.
    dataSet->LoadPacket(netParamFiscal->AppServer().CallPacket(method, args));
}

void TfrmParamFiscal::RecarregaMantendoLinha(TClientDataSet* dataSet, const QString& keyField, const QString& method,
                                            const QJsonArray& args)
{
    // A reload keeps the user on the row they were on, found again by its key.
    const TField* key = dataSet->FindField(keyField);
    const QVariant atual = key && dataSet->RecNo() >= 0 ? key->Value() : QVariant();
    CarregaDoServidor(dataSet, method, args);
    if (atual.isValid() && !atual.isNull()) dataSet->Locate(keyField, {atual});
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
        const Delta enviado = dataSet.GetDelta();
        const QVariantMap antes = linhaAtual(dataSet);
        // After a failure the screen goes back to what the server holds: the record set's
        // own base data, or, where the rule asks for it or the outcome is not known, the
        // server's row read again (a failing read leaves the base data and the first error).
        auto voltaAoServidor = [&](bool relerSempre) {
            dataSet.CancelUpdates();
            if (rule.reload && (relerSempre || rule.reloadAfterEverySend)) {
                try {
                    rule.reload();
                } catch (...) {
                }
            }
        };
        try {
            ComProgresso(saEnviando, msgPadrao->Msg(QStringLiteral("get_Atua")), [&] {
                // The delta's text is written straight, without a JSON tree for it.
                ChamaServidor(rule.setMethod,
                              argumentListText(enviado.toSentText(), rule.extraArgs ? rule.extraArgs() : QJsonArray()));
            });
            if (dataSet.LogChanges()) dataSet.MergeChangeLog();
            if (!rule.cacheTable.isEmpty()) AtualizaLocalCache({rule.cacheTable});
        } catch (const EOutcomeUnknown&) {
            // Never sent again blindly: what is stored decides.
            voltaAoServidor(true);
            throw;
        } catch (...) {
            voltaAoServidor(false);
            throw;
        }
        if (rule.reloadAfterEverySend) {
            rule.reload();
            if (alteradoPorOutro(enviado, antes, dataSet)) {
                // The descriptions follow the codes read back; a code no longer registered
                // is reported without undoing the store.
                if (&dataSet == cdsParamFiscal)
                    RunGuarded([this] {
                        AtualizaDescricoes(
                            {dbeCdImposto, dbeGrupAtivPerm, dbeCdTpOperac, dbeTpOperAntArroz, dbeCst, dbeContCtbl});
                    });
                ShowMsg(QString::fromUtf8(kAlteradoPorOutro), mtInformation, mbOK, 0);
            }
            return;
        }
    }
    if (rule.reloadAfterStore) rule.reload();
}

void TfrmParamFiscal::RecarregaParametro(TClientDataSet* dataSet)
{
    // Only the record just sent is read again: the other may still be in edit.
    const QList<DataPacket> parametros = LeParametros();
    dataSet->LoadPacket(parametros.at(dataSet == cdsParamGeral ? 0 : 1));
}

void TfrmParamFiscal::cdsParamGeralAfterPost(TClientDataSet& DataSet)
{
    EnviaAlteracoes(DataSet, {.setMethod = QStringLiteral("SetParamGeral"),
                              .extraArgs = {},
                              .cacheTable = QStringLiteral("PARAMGERAL"),
                              .reload = [this] { RecarregaParametro(cdsParamGeral); },
                              .reloadAfterEverySend = true,
                              .reloadAfterStore = false});
}

void TfrmParamFiscal::cdsParamFiscalAfterPost(TClientDataSet& DataSet)
{
    EnviaAlteracoes(DataSet, {.setMethod = QStringLiteral("SetParamFiscal"),
                              .extraArgs = {},
                              .cacheTable = QStringLiteral("PARAMFISCAL"),
                              .reload = [this] { RecarregaParametro(cdsParamFiscal); },
                              .reloadAfterEverySend = true,
                              .reloadAfterStore = false});
}

void TfrmParamFiscal::cdsRelatUserAfterPost(TClientDataSet& DataSet)
{
    EnviaAlteracoes(DataSet, {.setMethod = QStringLiteral("SetRelatUser"),
                              .extraArgs = {},
                              .cacheTable = {},
                              .reload = [this] { CarregaDoServidor(cdsRelatUser, QStringLiteral("GetRelatUser")); },
                              .reloadAfterEverySend = false,
                              .reloadAfterStore = false});
}

void TfrmParamFiscal::cdsRelatUserAfterDelete(TClientDataSet& DataSet) { cdsRelatUserAfterPost(DataSet); }

void TfrmParamFiscal::cdsRelatImposAfterPost(TClientDataSet& DataSet)
{
    // The choices are stored for the tax in the tax field; read back, the chosen list
    // is rebuilt with them.
    EnviaAlteracoes(DataSet, {.setMethod = QStringLiteral("SetRelatImpos"),
                              .extraArgs = [this] { return QJsonArray{medCdImposto->text()}; },
                              .cacheTable = {},
                              .reload = [this] { MontaRelatos(); },
                              .reloadAfterEverySend = false,
                              .reloadAfterStore = false});
}

void TfrmParamFiscal::cdsRelatImposAfterDelete(TClientDataSet& DataSet) { cdsRelatImposAfterPost(DataSet); }

TfrmParamFiscal::SendRule TfrmParamFiscal::RegraFaturamento(const ListaFaturamento& lista)
{
    // Stored, or with nothing to send, the list is read again from the server.
    return {.setMethod = lista.setMethod,
            .extraArgs = {},
            .cacheTable = {},
            .reload = [=, this] { RecarregaMantendoLinha(lista.dataSet, lista.keyField, lista.getMethod, lista.getArgs); },
            .reloadAfterEverySend = false,
            .reloadAfterStore = true};
}

void TfrmParamFiscal::cdsTpOperCompAfterPost(TClientDataSet& DataSet)
{
    EnviaAlteracoes(DataSet, RegraFaturamento({.setMethod = QStringLiteral("SetTpOperFat"),
                                               .dataSet = cdsTpOperComp,
                                               .keyField = QStringLiteral("CDTIPOOPER"),
                                               .getMethod = QStringLiteral("GetTpOperFat"),
                                               .getArgs = {QStringLiteral("C")}}));
}

void TfrmParamFiscal::cdsTpOperCompAfterDelete(TClientDataSet& DataSet) { cdsTpOperCompAfterPost(DataSet); }

void TfrmParamFiscal::cdsTpOperDedAfterPost(TClientDataSet& DataSet)
{
    EnviaAlteracoes(DataSet, RegraFaturamento({.setMethod = QStringLiteral("SetTpOperFat"),
                                               .dataSet = cdsTpOperDed,
                                               .keyField = QStringLiteral("CDTIPOOPER"),
                                               .getMethod = QStringLiteral("GetTpOperFat"),
                                               .getArgs = {QStringLiteral("D")}}));
}

void TfrmParamFiscal::cdsTpOperDedAfterDelete(TClientDataSet& DataSet) { cdsTpOperDedAfterPost(DataSet); }

void TfrmParamFiscal::cdsBxOperCompAfterPost(TClientDataSet& DataSet)
{
    EnviaAlteracoes(DataSet, RegraFaturamento({.setMethod = QStringLiteral("SetBxOperComp"),
                                               .dataSet = cdsBxOperComp,
                                               .keyField = QStringLiteral("CDTPBAIXAREC"),
                                               .getMethod = QStringLiteral("GetBxOperComp"),
                                               .getArgs = {}}));
}

void TfrmParamFiscal::cdsBxOperCompAfterDelete(TClientDataSet& DataSet) { cdsBxOperCompAfterPost(DataSet); }
