// The ICMS base-reduction adjustment: its two code fields, the CST, checked against the
// application server, and the ledger account, checked against the database; the rules they
// share are the screen's code-field rules (frame/code_fields.cpp).
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/lib/picture.h"
#include "platform/sql/adoib_query.h"
#include "platform/ui/db_edit.h"

void TfrmParamFiscal::LigaCamposCodigoICMS()
{
    AdicionaCamposCodigo({
        // The CST is checked against the application server, which knows the CSTs valid here.
        {.edit = dbeCst,
         .field = QStringLiteral("CDCSTAJBCICMS"),
         .width = 2,
         .requiredKey = QStringLiteral("CST_Vazio"),
         .notFoundKey = QStringLiteral("CST_Inv"),
         .serverMethod = QStringLiteral("GetCSTRedBCContr"),
         .rows = cdsCSTRedBCContr,
         .list = dtsCSTRedBCContr,
         .codeColumn = QStringLiteral("CDSITUTRIB"),
         .descriptionColumn = QStringLiteral("DSSITUTRIB"),
         .descriptionBox = edtDsCST,
         .button = btnCST,
         .title = QStringLiteral("Código de Situação Tributária (CST)"),
         .emptyList = QStringLiteral("Não há CST cadastrado.")},
        // Account codes are typed in full, without separators: looked up as typed, and any
        // registered account is accepted, whatever its level. The list shows them with the
        // separators of their levels.
        {.edit = dbeContCtbl,
         .field = QStringLiteral("CDCONTCTBLAJICMS"),
         .requiredKey = QStringLiteral("ContCtbl_Vazio"),
         .notFoundKey = QStringLiteral("ContCtbl_Inv"),
         .query = qryContCtbl,
         .parameter = QStringLiteral("P_CDCONTCTBL"),
         .rows = qryContCtbl,
         .list = dtsContaCtbl,
         .codeColumn = QStringLiteral("CDCONTCTBL"),
         .descriptionColumn = QStringLiteral("NMCONTCTBL"),
         .descriptionBox = edtDsContCtbl,
         .button = btnContCtbl,
         .title = QStringLiteral("Conta Contábil"),
         .emptyList = QStringLiteral("Não há conta contábil cadastrada."),
         .codeDisplayFormat = [] { return DBPict(pkContaContabil); }},
    });
}

// ---- The named handlers ---------------------------------------------------------------

void TfrmParamFiscal::btnCSTBeforePesq(QObject*, bool&) { ListaCodigos(CampoCodigo(dbeCst)); }
void TfrmParamFiscal::btnCSTAfterPesq(QObject*) { EscolheCodigo(CampoCodigo(dbeCst)); }
void TfrmParamFiscal::dbeCstChange(QObject*) { LimpaDescricao(CampoCodigo(dbeCst)); }
void TfrmParamFiscal::dbeCstExit(QObject*) { SaiCodigo(CampoCodigo(dbeCst)); }
void TfrmParamFiscal::Vd_CSTRedBCContr(bool Confirma) { ValidaCodigo(CampoCodigo(dbeCst), Confirma); }

void TfrmParamFiscal::btnContCtblBeforePesq(QObject*, bool&) { ListaCodigos(CampoCodigo(dbeContCtbl)); }
void TfrmParamFiscal::btnContCtblAfterPesq(QObject*) { EscolheCodigo(CampoCodigo(dbeContCtbl)); }
void TfrmParamFiscal::dbeContCtblChange(QObject*) { LimpaDescricao(CampoCodigo(dbeContCtbl)); }
void TfrmParamFiscal::dbeContCtblExit(QObject*) { SaiCodigo(CampoCodigo(dbeContCtbl)); }
void TfrmParamFiscal::Vd_ContCtblRedBCContr(bool Confirma) { ValidaCodigo(CampoCodigo(dbeContCtbl), Confirma); }
