// The ICMS base-reduction adjustment: its CST, checked against the application server,
// and its ledger account, checked against the database; both searchable, each with a
// description box filled only by a successful check or search.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/picture.h"
#include "platform/lib/strings.h"
#include "platform/sql/adoib_query.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/progress_window.h"
#include "platform/ui/show_msg.h"

#include <QLineEdit>

namespace {

const QString kCampoCst = QStringLiteral("CDCSTAJBCICMS");
const QString kTodos = QStringLiteral("");  // an empty code asks for every row

}  // namespace

void TfrmParamFiscal::btnCSTBeforePesq(QObject*, bool&)
{
    ComProgresso(saRecebendo, msgPadrao->Msg(QStringLiteral("Carg_Serv")), [this] {
        CarregaDoServidor(cdsCSTRedBCContr, QStringLiteral("GetCSTRedBCContr"), {kTodos});
    });
}

void TfrmParamFiscal::btnCSTAfterPesq(QObject*)
{
    if (cdsParamFiscal->State() == DataSetState::Browse) cdsParamFiscal->Edit();
    // Setting the code empties the description (dbeCstChange); the pick then fills it.
    dbeCst->setText(cdsCSTRedBCContr->FieldByName(QStringLiteral("CDSITUTRIB"))->AsString());
    edtDsCST->setText(cdsCSTRedBCContr->FieldByName(QStringLiteral("DSSITUTRIB"))->AsString());
}

void TfrmParamFiscal::dbeCstChange(QObject*)
{
    if (cdsParamFiscal->IsEditing()) edtDsCST->clear();
}

void TfrmParamFiscal::dbeCstExit(QObject*) { Vd_CSTRedBCContr(false); }

void TfrmParamFiscal::Vd_CSTRedBCContr(bool Confirma)
{
    try {
        const QString texto = dbeCst->text();
        if (EmptyString(texto)) {
            if (!Confirma) return;
            VoltaFoco(dbeCst);
            MensErro(msgPadrao->Msg(QStringLiteral("CST_Vazio")), true);
        }
        // On confirm a code is checked again only while its edit holds the focus: it was
        // checked when the focus left it.
        if (Confirma && !TemFoco(dbeCst)) return;

        TField* campo = cdsParamFiscal->FieldByName(kCampoCst);
        if (cdsParamFiscal->IsEditing()) campo->SetAsString(Ajusta(texto, 2));
        CarregaDoServidor(cdsCSTRedBCContr, QStringLiteral("GetCSTRedBCContr"), {campo->AsString()});
        if (cdsCSTRedBCContr->IsEmpty()) {
            VoltaFoco(dbeCst);
            MensErro(msgPadrao->Msg(QStringLiteral("CST_Inv")), true);
        }
        cdsCSTRedBCContr->First();
        edtDsCST->setText(cdsCSTRedBCContr->FieldByName(QStringLiteral("DSSITUTRIB"))->AsString());
    } catch (...) {
        VoltaFoco(dbeCst);
        throw;
    }
}

void TfrmParamFiscal::btnContCtblBeforePesq(QObject*, bool&)
{
    // The list shows account codes with the separators of their levels. The code field
    // exists once the query has been opened and keeps its display format from then on.
    auto mascara = [this] {
        if (TField* codigo = qryContCtbl->FindField(QStringLiteral("CDCONTCTBL")))
            codigo->SetDisplayFormat(DBPict(pkContaContabil));
    };
    mascara();
    qryContCtbl->Close();
    qryContCtbl->ParamByName(QStringLiteral("P_CDCONTCTBL")).SetAsString(kTodos);
    qryContCtbl->Open();
    mascara();
}

void TfrmParamFiscal::btnContCtblAfterPesq(QObject*)
{
    if (cdsParamFiscal->State() == DataSetState::Browse) cdsParamFiscal->Edit();
    dbeContCtbl->setText(qryContCtbl->FieldByName(QStringLiteral("CDCONTCTBL"))->AsString());
    edtDsContCtbl->setText(qryContCtbl->FieldByName(QStringLiteral("NMCONTCTBL"))->AsString());
}

void TfrmParamFiscal::dbeContCtblChange(QObject*)
{
    if (cdsParamFiscal->IsEditing()) edtDsContCtbl->clear();
}

void TfrmParamFiscal::dbeContCtblExit(QObject*) { Vd_ContCtblRedBCContr(false); }

void TfrmParamFiscal::Vd_ContCtblRedBCContr(bool Confirma)
{
    try {
        const QString texto = dbeContCtbl->text();
        if (EmptyString(texto)) {
            if (!Confirma) return;
            VoltaFoco(dbeContCtbl);
            MensErro(msgPadrao->Msg(QStringLiteral("ContCtbl_Vazio")), true);
        }
        if (Confirma && !TemFoco(dbeContCtbl)) return;

        // Account codes are typed in full, without separators: looked up as typed. Any
        // registered account is accepted, whatever its level.
        qryContCtbl->Close();
        qryContCtbl->ParamByName(QStringLiteral("P_CDCONTCTBL")).SetAsString(texto);
        qryContCtbl->Open();
        if (qryContCtbl->IsEmpty()) {
            VoltaFoco(dbeContCtbl);
            MensErro(msgPadrao->Msg(QStringLiteral("ContCtbl_Inv")), true);
        }
        qryContCtbl->First();
        edtDsContCtbl->setText(qryContCtbl->FieldByName(QStringLiteral("NMCONTCTBL"))->AsString());
    } catch (...) {
        VoltaFoco(dbeContCtbl);
        throw;
    }
}
