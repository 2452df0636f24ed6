// Checks and normalisations run every time the fiscal parameter row is about to be stored.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/messages.h"
#include "platform/lib/strings.h"
#include "platform/ui/colors.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_combo_box.h"
#include "platform/ui/show_msg.h"

namespace {

// The automatic adjustment of one side (credit or debit) and its origin code.
struct AjusteAutomatico {
    const char* checkBox;
    const char* flagField;
    const char* combo;
    const char* codeField;
    const char* messageKey;
};

const AjusteAutomatico kAjustes[] = {
    {"dckAjustAut", "IDGERAJUSAUTSPED", "cbbAjustAutSped", "CDAJUSTE", "Cod_Ajus_Inf_Cred"},
    {"dckAjustAutDeb", "IDGERAJAUTSPEDDB", "cbbAjustAutSpedDeb", "CDAJUSTEDEB", "Cod_Ajus_Inf_Deb"},
};

}  // namespace

void TfrmParamFiscal::cdsParamFiscalBeforePost(TClientDataSet& DataSet)
{
    Vd_TpCtPagar(false);

    for (const char* name : {"CDTPCTPAGAR", "CDGRPRODAPER"}) {
        TField* field = DataSet.FieldByName(QString::fromLatin1(name));
        if (field->IsNull()) field->SetAsString(QStringLiteral(" "));
    }

    // What the boxes show is what is stored: a null or unexpected flag becomes "N".
    struct Flag { const char* field; TDBCheckBox* box; };
    for (const Flag& f : {Flag{"IDCONSINSESTA", dckConsInscEsta}, Flag{"IDGERDECMPBLOQ", dckMpBloq},
                          Flag{"IDUTDIRVIRTUAL", dckUtDirVirtual}, Flag{"IDGERCONPAGGUIA", dckEmisGuia},
                          Flag{"IDNFFORAPERAPU", dckVincNf}, Flag{"IDBLOQNFPENDE", dckNFPendente},
                          Flag{"IDBLOQNFSEMINCID", dckNFSemIncid}, Flag{"IDGERAMRNUMREDZ", dckGerReducaoZ},
                          Flag{"IDREPPARAMPML", dckReplicaParamPml}})
        DataSet.FieldByName(QString::fromLatin1(f.field))
            ->SetAsString(f.box->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));

    // An automatic adjustment needs its origin code; the credit side is reported first.
    for (const AjusteAutomatico& a : kAjustes) {
        const auto* box = findChild<QCheckBox*>(QString::fromLatin1(a.checkBox));
        auto* combo = findChild<TDBComboBox*>(QString::fromLatin1(a.combo));
        const bool ligado = box ? box->isChecked()
                                : DataSet.FieldByName(QString::fromLatin1(a.flagField))->AsString().compare(
                                      QStringLiteral("S"), Qt::CaseInsensitive) == 0;
        const QString codigo = combo ? combo->Text() : DataSet.FieldByName(QString::fromLatin1(a.codeField))->DisplayText();
        if (!ligado || !EmptyString(codigo)) continue;
        if (combo) SetColor(combo, clInfoBk);
        MensErro(msgPadrao->Msg(QString::fromLatin1(a.messageKey)), true);
    }
}
