// The five code fields of the general page, one row each; the rules they share are the
// screen's code-field rules (frame/code_fields.cpp), which the named handlers forward to.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/sql/adoib_query.h"
#include "platform/ui/db_edit.h"

// The page set-up calls this after creating the look-up queries, their data sources and
// cdsImposto, because each row stores those pointers as they are at this moment; run earlier, the
// rows would hold pointers not yet set. The edit doubles as the row's key, since the handlers
// below find their row with CampoCodigo(edit). Members left out keep their defaults, and that is
// how rows differ: the tax row names a server method instead of a query and parameter, and the
// rice row has no requiredKey because it may stay blank. Designated initialisers must follow the
// struct's declaration order.
void TfrmParamFiscal::LigaCamposCodigoGerais()
{
    // In the order the loaded record shows their descriptions.
    AdicionaCamposCodigo({
        {.edit = dbeCdTpCtPagar,
         .field = QStringLiteral("CDTPCTPAGAR"),
         .width = 6,
         .requiredKey = QStringLiteral("TpCtPagar_Inf"),
         .notFoundKey = QStringLiteral("TpCtPagar_Cad"),
         .query = qryTipoCtPagar,
         .parameter = QStringLiteral("P_CDTPCTPAGAR"),
         .rows = qryTipoCtPagar,
         .list = dtsTipoCtPagar,
         .codeColumn = QStringLiteral("CDTPCTPAGAR"),
         .descriptionColumn = QStringLiteral("DSTPCTPAGAR"),
         .descriptionBox = dbeDsTpCtPagar,
         .descriptionField = QStringLiteral("DSTPCTPAGAR"),
         .exitChecksOnlyWhileEditing = true,
         .button = btpTpCtPagar,
         .title = QStringLiteral("Tipo de Conta a Pagar")},
        {.edit = dbeCdTpOperac,
         .field = QStringLiteral("CDTIPOOPERPREPAG"),
         .width = 2,
         .requiredKey = QStringLiteral("TpOperac_Inf"),
         .notFoundKey = QStringLiteral("TpOperac_NCad"),
         .query = qryTpOperac,
         .parameter = QStringLiteral("P_CDTPOPER"),
         .rows = qryTpOperac,
         .list = dtsTpOperac,
         .codeColumn = QStringLiteral("CDTIPOOPER"),
         .descriptionColumn = QStringLiteral("NMTIPOOPER"),
         .descriptionBox = dbeTpOperac,
         .boxFollowsLookUp = true,
         .copies = {{QStringLiteral("IDENTRSAIDOP"), QStringLiteral("IDENTRSAIDPREPAG")}},
         .button = btnTpOperac,
         .title = QStringLiteral("Tipo de Operação")},
        {.edit = dbeTpOperAntArroz,
         .field = QStringLiteral("CDTPOPANTIARROZ"),
         .width = 2,
         .notFoundKey = QStringLiteral("TpOperac_NCad"),
         .query = qryTpOperAnt,
         .parameter = QStringLiteral("P_CDTIPOOPER"),
         .rows = qryTpOperAnt,
         .list = dtsTpOperAnt,
         .codeColumn = QStringLiteral("CDTIPOOPER"),
         .descriptionColumn = QStringLiteral("NMTIPOOPER"),
         .descriptionBox = dbeDsTpOpAntArroz,
         .boxFollowsLookUp = true,
         .copies = {{QStringLiteral("IDENTRSAIDOP"), QStringLiteral("IDESANTIARROZ")}},
         .blankClearsCopies = true,
         .button = btnTpOperAntecipArroz,
         .title = QStringLiteral("Tipo de Operação"),
         .emptyList = QStringLiteral("Não há tipo de operação cadastrado")},
        {.edit = dbeCdImposto,
         .field = QStringLiteral("CDIMPATIVPER"),
         .width = 2,
         .requiredKey = QStringLiteral("Imposto_vazio"),
         .notFoundKey = QStringLiteral("Imposto_cad"),
         .serverMethod = QStringLiteral("GetImpostoParamGeral"),
         .rows = cdsImposto,
         .list = dtsImposto,
         .codeColumn = QStringLiteral("CDIMPOSTONFE"),
         .descriptionColumn = QStringLiteral("SGIMPOSTONFE"),
         .descriptionBox = edtNomeImpo,
         .button = btpCdImposto,
         .title = QStringLiteral("Imposto"),
         .emptyList = QStringLiteral("Não há imposto cadastrado")},
        {.edit = dbeGrupAtivPerm,
         .field = QStringLiteral("CDGRPRODAPER"),
         .width = 10,
         .requiredKey = QStringLiteral("Grupo_Inf"),
         .notFoundKey = QStringLiteral("Grupo_Cad"),
         .query = qryGrupo,
         .parameter = QStringLiteral("P_CDGRUPO"),
         .rows = qryGrupo,
         .list = dtsGrupo,
         .codeColumn = QStringLiteral("CDGRUPPROD"),
         .descriptionColumn = QStringLiteral("NMGRUPPROD"),
         .descriptionBox = edtNmGrupo,
         .button = btpGrupo,
         .title = QStringLiteral("Grupo Ativo Permanente"),
         .emptyList = QStringLiteral("Não há grupo cadastrado")},
    });
}

// ---- The named handlers ---------------------------------------------------------------

void TfrmParamFiscal::dbeCdTpCtPagarKeyPress(QObject*, QChar& Key) { FiltraDigitos(Key); }
// Key arrives by reference, so the digit filter can alter the keystroke before the edit uses it.
void TfrmParamFiscal::dbeCdTpOperacKeyPress(QObject*, QChar& Key) { FiltraDigitos(Key); }
void TfrmParamFiscal::dbeTpOperAntArrozKeyPress(QObject*, QChar& Key) { FiltraDigitos(Key); }

// The row is found from the edit named here and not from the sender, so these handlers work
// whoever calls them.
void TfrmParamFiscal::dbeCdTpCtPagarChange(QObject*) { LimpaDescricao(CampoCodigo(dbeCdTpCtPagar)); }
void TfrmParamFiscal::dbeCdTpOperacChange(QObject*) { LimpaDescricao(CampoCodigo(dbeCdTpOperac)); }
void TfrmParamFiscal::dbeCdImpostoChange(QObject*) { LimpaDescricao(CampoCodigo(dbeCdImposto)); }
void TfrmParamFiscal::dbeGrupAtivPermChange(QObject*) { LimpaDescricao(CampoCodigo(dbeGrupAtivPerm)); }
void TfrmParamFiscal::dbeTpOperAntArrozChange(QObject*) { LimpaDescricao(CampoCodigo(dbeTpOperAntArroz)); }

// The record's BeforePost calls this with false before it replaces a null CDTPCTPAGAR with a
// single space, so a blank code has to get past that call. With this order the check sees the code
// as entered, not the filler space.
void TfrmParamFiscal::Vd_TpCtPagar(bool boConfirma) { ValidaCodigo(CampoCodigo(dbeCdTpCtPagar), boConfirma); }
void TfrmParamFiscal::Vd_TpOperac(bool boConfirma) { ValidaCodigo(CampoCodigo(dbeCdTpOperac), boConfirma); }
// boConfirma is handed on unchanged; the row supplies the rest, here the server method
// GetImpostoParamGeral, whose replies fill cdsImposto.
void TfrmParamFiscal::Vd_Imposto(bool boConfirma) { ValidaCodigo(CampoCodigo(dbeCdImposto), boConfirma); }
// BeforePost does not run this check: it only turns a null CDGRPRODAPER into a single space before
// the row is stored.
void TfrmParamFiscal::Vd_Grupo(bool boConfirma) { ValidaCodigo(CampoCodigo(dbeGrupAtivPerm), boConfirma); }
// A blank rice operation type is allowed at any time.
void TfrmParamFiscal::Vd_TipoOperAnt() { ValidaCodigo(CampoCodigo(dbeTpOperAntArroz), false); }

// This is the one row with exitChecksOnlyWhileEditing set, so leaving this edit follows a
// different rule from leaving the other four.
void TfrmParamFiscal::dbeCdTpCtPagarExit(QObject*) { SaiCodigo(CampoCodigo(dbeCdTpCtPagar)); }
void TfrmParamFiscal::dbeCdTpOperacExit(QObject*) { SaiCodigo(CampoCodigo(dbeCdTpOperac)); }
// Also runs when the directory edit is left, with that edit as sender. It still checks the tax,
// because the row comes from dbeCdImposto; using the sender here would break that second route.
void TfrmParamFiscal::dbeCdImpostoExit(QObject*) { SaiCodigo(CampoCodigo(dbeCdImposto)); }
void TfrmParamFiscal::dbeGrupAtivPermExit(QObject*) { SaiCodigo(CampoCodigo(dbeGrupAtivPerm)); }
void TfrmParamFiscal::dbeTpOperAntArrozExit(QObject*) { SaiCodigo(CampoCodigo(dbeTpOperAntArroz)); }

// The bool reference is unnamed in these five handlers, so none of them changes the search
// button's flag; they only have the row's list prepared before the search opens.
void TfrmParamFiscal::btpTpCtPagarBeforePesq(QObject*, bool&) { ListaCodigos(CampoCodigo(dbeCdTpCtPagar)); }
void TfrmParamFiscal::btnTpOperacBeforePesq(QObject*, bool&) { ListaCodigos(CampoCodigo(dbeCdTpOperac)); }
void TfrmParamFiscal::btpCdImpostoBeforePesq(QObject*, bool&) { ListaCodigos(CampoCodigo(dbeCdImposto)); }
void TfrmParamFiscal::btpGrupoBeforePesq(QObject*, bool&) { ListaCodigos(CampoCodigo(dbeGrupAtivPerm)); }
void TfrmParamFiscal::btnTpOperAntecipArrozBeforePesq(QObject*, bool&) { ListaCodigos(CampoCodigo(dbeTpOperAntArroz)); }

// Counterpart of the BeforePesq handler: both must name the same edit, or the choice made in one
// field's list would be applied to another field.
void TfrmParamFiscal::btpTpCtPagarAfterPesq(QObject*) { EscolheCodigo(CampoCodigo(dbeCdTpCtPagar)); }
// This row also carries a copy pair, IDENTRSAIDOP with IDENTRSAIDPREPAG, so the operation type's
// direction flag has to stay in step with the chosen code.
void TfrmParamFiscal::btnTpOperacAfterPesq(QObject*) { EscolheCodigo(CampoCodigo(dbeCdTpOperac)); }
void TfrmParamFiscal::btpCdImpostoAfterPesq(QObject*) { EscolheCodigo(CampoCodigo(dbeCdImposto)); }
void TfrmParamFiscal::btpGrupoAfterPesq(QObject*) { EscolheCodigo(CampoCodigo(dbeGrupAtivPerm)); }
// The rice row pairs the same IDENTRSAIDOP column with IDESANTIARROZ, and its blankClearsCopies
// setting covers the case of a code left empty.
void TfrmParamFiscal::btnTpOperAntecipArrozAfterPesq(QObject*) { EscolheCodigo(CampoCodigo(dbeTpOperAntArroz)); }
