// The edit mask of the fiscal classification code, checked when its edit is left.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/messages.h"
#include "platform/lib/strings.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/show_msg.h"

namespace {

constexpr int kMaxPosicoes = 10;  // characters that stand for a digit ("9") or a letter ("a")
constexpr int kMaxPontos = 8;     // nine levels

// The catalogue key of the first rule the mask breaks; empty when it is accepted.
QString RegraQuebrada(const QString& mask)
{
    if (mask.startsWith(QLatin1Char('.')) || mask.endsWith(QLatin1Char('.')))
        return QStringLiteral("PictProd_ponto_inf");
    if (mask.contains(QLatin1String(".."))) return QStringLiteral("PictProd_dois_ponto");
    if (mask.count(QLatin1Char('a')) + mask.count(QLatin1Char('9')) > kMaxPosicoes)
        return QStringLiteral("PictProd_maior");
    if (mask.count(QLatin1Char('.')) > kMaxPontos) return QStringLiteral("PictProd_inv");
    return QString();
}

}  // namespace

void TfrmParamFiscal::dbePictCFisExit(QObject*)
{
    if (dtsParamGeral->State() != DataSetState::Edit && dtsParamGeral->State() != DataSetState::Insert) return;
    const QString mask = dbePictCFis->text();
    if (EmptyString(mask)) return;
    const QString key = RegraQuebrada(mask);
    if (key.isEmpty()) return;
    VoltaFoco(dbePictCFis);
    MensErro(msgPadrao->Msg(key), true);
}
