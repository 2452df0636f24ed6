// The five code fields of the general page: digits only, the description cleared while a
// code changes, the code checked against its look-up when its edit is left, and the
// search lists beside them.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/messages.h"
#include "platform/lib/strings.h"
#include "platform/sql/adoib_query.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/progress_window.h"
#include "platform/ui/show_msg.h"

#include <QLineEdit>
#include <functional>

namespace {

constexpr QChar kBackspace(8);

// One code field checked against its look-up.
struct CodeCheck {
    TDBEdit* edit;
    const char* field;
    int width;
    const char* requiredKey;
    const char* notFoundKey;
    std::function<bool(const QString& code)> lookUp;  // true when the code is registered
    std::function<void()> found;                      // shows what the look-up found
};

bool Editing(const TClientDataSet* dataSet) { return dataSet->IsEditing(); }

void ValidaCodigo(TfrmParamFiscal& frm, const CodeCheck& check, bool boConfirma)
{
    try {
        const QString text = check.edit->text();
        if (EmptyString(text)) {
            if (boConfirma) MensErro(frm.msgPadrao->Msg(QString::fromLatin1(check.requiredKey)), true);
            return;
        }
        // On confirm a code is checked again only while its edit still holds the focus:
        // otherwise it was checked when the focus left it.
        if (boConfirma && !check.edit->hasFocus()) return;
        TField* field = frm.cdsParamFiscal->FieldByName(QString::fromLatin1(check.field));
        if (Editing(frm.cdsParamFiscal)) field->SetAsString(Ajusta(text, check.width));
        if (!check.lookUp(field->AsString()))
            MensErro(frm.msgPadrao->Msg(QString::fromLatin1(check.notFoundKey)), true);
        check.found();
    } catch (...) {
        frm.VoltaFoco(check.edit);
        throw;
    }
}

// Runs a look-up query for one code (or for every row when the code is null).
bool AbreConsulta(TADOIBQuery* query, const char* param, const QVariant& code)
{
    query->Close();
    query->ParamByName(QString::fromLatin1(param)).SetValue(code);
    query->Open();
    return !query->IsEmpty();
}

QString Coluna(const TClientDataSet* dataSet, const char* field)
{
    return dataSet->FieldByName(QString::fromLatin1(field))->AsString();
}

void ApenasDigitos(QChar& Key)
{
    if (Key != kBackspace && !(Key >= QLatin1Char('0') && Key <= QLatin1Char('9'))) Key = QChar();
}

}  // namespace

// ---- Digit filter -------------------------------------------------------------------

void TfrmParamFiscal::dbeCdTpCtPagarKeyPress(QObject*, QChar& Key) { ApenasDigitos(Key); }
void TfrmParamFiscal::dbeCdTpOperacKeyPress(QObject*, QChar& Key) { ApenasDigitos(Key); }
void TfrmParamFiscal::dbeTpOperAntArrozKeyPress(QObject*, QChar& Key) { ApenasDigitos(Key); }

// ---- A changed code loses its description ------------------------------------------

void TfrmParamFiscal::dbeCdTpCtPagarChange(QObject*)
{
    if (Editing(cdsParamFiscal)) cdsParamFiscal->FieldByName(QStringLiteral("DSTPCTPAGAR"))->Clear();
}

void TfrmParamFiscal::dbeCdTpOperacChange(QObject*)
{
    if (Editing(cdsParamFiscal)) dbeTpOperac->setText(QString());
}

void TfrmParamFiscal::dbeCdImpostoChange(QObject*)
{
    if (Editing(cdsParamFiscal)) edtNomeImpo->setText(QString());
}

void TfrmParamFiscal::dbeGrupAtivPermChange(QObject*)
{
    if (Editing(cdsParamFiscal)) edtNmGrupo->setText(QString());
}

void TfrmParamFiscal::dbeTpOperAntArrozChange(QObject*)
{
    if (Editing(cdsParamFiscal)) dbeDsTpOpAntArroz->setText(QString());
}

// ---- Validations --------------------------------------------------------------------

void TfrmParamFiscal::Vd_TpCtPagar(bool boConfirma)
{
    ValidaCodigo(*this,
                 {dbeCdTpCtPagar, "CDTPCTPAGAR", 6, "TpCtPagar_Inf", "TpCtPagar_Cad",
                  [this](const QString& code) { return AbreConsulta(qryTipoCtPagar, "P_CDTPCTPAGAR", code); },
                  [this] {
                      if (Editing(cdsParamFiscal))
                          cdsParamFiscal->FieldByName(QStringLiteral("DSTPCTPAGAR"))
                              ->SetAsString(Coluna(qryTipoCtPagar, "DSTPCTPAGAR"));
                  }},
                 boConfirma);
}

void TfrmParamFiscal::Vd_TpOperac(bool boConfirma)
{
    ValidaCodigo(*this,
                 {dbeCdTpOperac, "CDTIPOOPERPREPAG", 2, "TpOperac_Inf", "TpOperac_NCad",
                  [this](const QString& code) { return AbreConsulta(qryTpOperac, "P_CDTPOPER", code); },
                  [this] {
                      dbeTpOperac->setText(Coluna(qryTpOperac, "NMTIPOOPER"));
                      if (Editing(cdsParamFiscal))
                          cdsParamFiscal->FieldByName(QStringLiteral("IDENTRSAIDPREPAG"))
                              ->SetAsString(Coluna(qryTpOperac, "IDENTRSAIDOP"));
                  }},
                 boConfirma);
}

void TfrmParamFiscal::Vd_Imposto(bool boConfirma)
{
    ValidaCodigo(*this,
                 {dbeCdImposto, "CDIMPATIVPER", 2, "Imposto_vazio", "Imposto_cad",
                  [this](const QString& code) {
                      cdsImposto->SetData(ChamaServidor(QStringLiteral("GetImpostoParamGeral"), {code}));
                      return !cdsImposto->IsEmpty();
                  },
                  [this] {
                      cdsImposto->First();
                      edtNomeImpo->setText(Coluna(cdsImposto, "SGIMPOSTONFE"));
                  }},
                 boConfirma);
}

void TfrmParamFiscal::Vd_Grupo(bool boConfirma)
{
    ValidaCodigo(*this,
                 {dbeGrupAtivPerm, "CDGRPRODAPER", 10, "Grupo_Inf", "Grupo_Cad",
                  [this](const QString& code) { return AbreConsulta(qryGrupo, "P_CDGRUPO", code); },
                  [this] { edtNmGrupo->setText(Coluna(qryGrupo, "NMGRUPPROD")); }},
                 boConfirma);
}

void TfrmParamFiscal::Vd_TipoOperAnt()
{
    try {
        const QString text = dbeTpOperAntArroz->text();
        if (EmptyString(text)) {
            if (Editing(cdsParamFiscal)) cdsParamFiscal->FieldByName(QStringLiteral("IDESANTIARROZ"))->Clear();
            return;
        }
        if (Editing(cdsParamFiscal))
            cdsParamFiscal->FieldByName(QStringLiteral("CDTPOPANTIARROZ"))->SetAsString(Ajusta(text, 2));
        if (!AbreConsulta(qryTpOperAnt, "P_CDTIPOOPER", dbeTpOperAntArroz->text()))
            MensErro(msgPadrao->Msg(QStringLiteral("TpOperac_NCad")), true);
        dbeDsTpOpAntArroz->setText(Coluna(qryTpOperAnt, "NMTIPOOPER"));
        if (Editing(cdsParamFiscal))
            cdsParamFiscal->FieldByName(QStringLiteral("IDESANTIARROZ"))
                ->SetAsString(Coluna(qryTpOperAnt, "IDENTRSAIDOP"));
    } catch (...) {
        VoltaFoco(dbeTpOperAntArroz);
        throw;
    }
}

// ---- Leaving a code edit ------------------------------------------------------------

void TfrmParamFiscal::dbeCdTpCtPagarExit(QObject*)
{
    if (dtsParamFiscal->State() == DataSetState::Edit || dtsParamFiscal->State() == DataSetState::Insert)
        Vd_TpCtPagar(false);
}

void TfrmParamFiscal::dbeCdTpOperacExit(QObject*)
{
    Vd_TpOperac(false);
}

void TfrmParamFiscal::dbeCdImpostoExit(QObject*)
{
    Vd_Imposto(false);
}

void TfrmParamFiscal::dbeGrupAtivPermExit(QObject*)
{
    Vd_Grupo(false);
}

void TfrmParamFiscal::dbeTpOperAntArrozExit(QObject*)
{
    Vd_TipoOperAnt();
}

// ---- Search lists -------------------------------------------------------------------

namespace {

// An operation type's name box is bound to its query, which the search fills with every
// row: the query stays on the row of the code in the edit, so that the box shows that
// code's name while the list is open and after it was closed without a pick. A code the
// list lacks shows no name.
void ListaTodosNoCodigo(TADOIBQuery* query, const char* param, const TDBEdit* codeEdit, QLineEdit* nameBox)
{
    AbreConsulta(query, param, {});
    const QString code = codeEdit->Text();
    if (EmptyString(code) || !query->Locate(QStringLiteral("CDTIPOOPER"), {Ajusta(code, 2)})) nameBox->setText(QString());
}

}  // namespace

void TfrmParamFiscal::btpTpCtPagarBeforePesq(QObject*, bool&) { AbreConsulta(qryTipoCtPagar, "P_CDTPCTPAGAR", {}); }
void TfrmParamFiscal::btnTpOperacBeforePesq(QObject*, bool&)
{
    ListaTodosNoCodigo(qryTpOperac, "P_CDTPOPER", dbeCdTpOperac, dbeTpOperac);
}
void TfrmParamFiscal::btpGrupoBeforePesq(QObject*, bool&) { AbreConsulta(qryGrupo, "P_CDGRUPO", {}); }
void TfrmParamFiscal::btnTpOperAntecipArrozBeforePesq(QObject*, bool&)
{
    ListaTodosNoCodigo(qryTpOperAnt, "P_CDTIPOOPER", dbeTpOperAntArroz, dbeDsTpOpAntArroz);
}

void TfrmParamFiscal::btpCdImpostoBeforePesq(QObject*, bool&)
{
    ComProgresso(saRecebendo, msgPadrao->Msg(QStringLiteral("Carg_Serv")), [this] {
        cdsImposto->SetData(ChamaServidor(QStringLiteral("GetImpostoParamGeral"), {QString()}));
    });
}

namespace {

// A pick changes the record: a browsed record starts its edit (an empty one gets its row).
void EditaParaEscolha(TClientDataSet* dataSet)
{
    if (!dataSet->IsEditing()) dataSet->Edit();
}

}  // namespace

void TfrmParamFiscal::btpTpCtPagarAfterPesq(QObject*)
{
    EditaParaEscolha(cdsParamFiscal);
    cdsParamFiscal->FieldByName(QStringLiteral("CDTPCTPAGAR"))->SetAsString(Coluna(qryTipoCtPagar, "CDTPCTPAGAR"));
    cdsParamFiscal->FieldByName(QStringLiteral("DSTPCTPAGAR"))->SetAsString(Coluna(qryTipoCtPagar, "DSTPCTPAGAR"));
}

void TfrmParamFiscal::btnTpOperacAfterPesq(QObject*)
{
    EditaParaEscolha(cdsParamFiscal);
    dbeCdTpOperac->setText(Coluna(qryTpOperac, "CDTIPOOPER"));
    dbeTpOperac->setText(Coluna(qryTpOperac, "NMTIPOOPER"));
}

void TfrmParamFiscal::btpCdImpostoAfterPesq(QObject*)
{
    EditaParaEscolha(cdsParamFiscal);
    dbeCdImposto->setText(Coluna(cdsImposto, "CDIMPOSTONFE"));
    edtNomeImpo->setText(Coluna(cdsImposto, "SGIMPOSTONFE"));
}

void TfrmParamFiscal::btpGrupoAfterPesq(QObject*)
{
    EditaParaEscolha(cdsParamFiscal);
    dbeGrupAtivPerm->setText(Coluna(qryGrupo, "CDGRUPPROD"));
    edtNmGrupo->setText(Coluna(qryGrupo, "NMGRUPPROD"));
}

void TfrmParamFiscal::btnTpOperAntecipArrozAfterPesq(QObject*)
{
    EditaParaEscolha(cdsParamFiscal);
    dbeTpOperAntArroz->setText(Coluna(qryTpOperAnt, "CDTIPOOPER"));
    dbeDsTpOpAntArroz->setText(Coluna(qryTpOperAnt, "NMTIPOOPER"));
}
