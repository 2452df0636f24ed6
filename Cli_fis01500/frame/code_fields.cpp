// The rules every code field of the screen shares: digits only, the description emptied
// while the code changes, the check against the look-up when the edit is left and at
// confirm, the search list and its pick, and the description of a stored code.
#include "frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/messages.h"
#include "platform/lib/strings.h"
#include "platform/sql/adoib_query.h"
#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/colors.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/progress_window.h"
#include "platform/ui/show_msg.h"

#include <QLineEdit>
#include <stdexcept>

namespace {

constexpr QChar kBackspace(8);

QString Coluna(const TClientDataSet* dataSet, const QString& field) { return dataSet->FieldByName(field)->AsString(); }

// Runs a look-up query for one code (or for every row when the code is null).
void AbreConsulta(TADOIBQuery* query, const QString& param, const QVariant& code)
{
    query->Close();
    query->ParamByName(param).SetValue(code);
    query->Open();
}

}  // namespace

void TfrmParamFiscal::FiltraDigitos(QChar& Key)
{
    if (Key != kBackspace && !(Key >= QLatin1Char('0') && Key <= QLatin1Char('9'))) Key = QChar();
}

void TfrmParamFiscal::AdicionaCamposCodigo(std::initializer_list<CodeField> campos)
{
    for (const CodeField& c : campos) {
        camposCodigo_.push_back(c);
        TDBEdit* edit = c.edit;
        edit->SetDataSource(dtsParamFiscal);
        edit->SetDataField(c.field);
        edit->OnKeyPress = [](QObject*, QChar& k) { FiltraDigitos(k); };
        edit->OnChange = [this, edit](QObject*) { LimpaDescricao(CampoCodigo(edit)); };
        edit->OnExit = [this, edit](QObject*) { SaiCodigo(CampoCodigo(edit)); };

        // Description boxes only show.
        c.descriptionBox->setEnabled(false);
        SetColor(c.descriptionBox, clBtnFace);
        if (auto* bound = qobject_cast<TDBEdit*>(c.descriptionBox)) {
            if (c.boxFollowsLookUp) {
                bound->SetDataSource(c.list);
                bound->SetDataField(c.descriptionColumn);
            } else if (!c.descriptionField.isEmpty()) {
                bound->SetDataSource(dtsParamFiscal);
                bound->SetDataField(c.descriptionField);
            }
        }

        c.button->SetAssociate(edit);
        c.button->SetDataSource(c.list);
        c.button->SetTitle(c.title);
        if (!c.emptyList.isEmpty()) c.button->SetEmptyError(c.emptyList);
        c.button->SetHint(QStringLiteral("Pesquisar"));
        c.button->OnBeforePesq = [this, edit](QObject*, bool&) { ListaCodigos(CampoCodigo(edit)); };
        c.button->OnAfterPesq = [this, edit](QObject*) { EscolheCodigo(CampoCodigo(edit)); };
    }
}

const CodeField& TfrmParamFiscal::CampoCodigo(const TDBEdit* edit) const
{
    for (const CodeField& c : camposCodigo_)
        if (c.edit == edit) return c;
    throw std::logic_error("not a code field: " + edit->objectName().toStdString());
}

void TfrmParamFiscal::LimpaDescricao(const CodeField& c)
{
    if (!cdsParamFiscal->IsEditing()) return;
    if (!c.descriptionField.isEmpty())
        cdsParamFiscal->FieldByName(c.descriptionField)->Clear();
    else
        c.descriptionBox->setText(QString());
}

void TfrmParamFiscal::SaiCodigo(const CodeField& c)
{
    if (c.exitChecksOnlyWhileEditing && !cdsParamFiscal->IsEditing()) return;
    ValidaCodigo(c, false);
}

void TfrmParamFiscal::ValidaCodigo(const CodeField& c, bool boConfirma)
{
    try {
        const bool editando = cdsParamFiscal->IsEditing();
        const QString text = c.edit->text();
        if (EmptyString(text)) {
            if (c.blankClearsCopies && editando)
                for (const auto& copy : c.copies) cdsParamFiscal->FieldByName(copy.second)->Clear();
            if (boConfirma && !c.requiredKey.isEmpty()) MensErro(msgPadrao->Msg(c.requiredKey), true);
            return;
        }
        // On confirm a code is checked again only while its edit still holds the focus:
        // otherwise it was checked when the focus left it.
        if (boConfirma && !TemFoco(c.edit)) return;

        QString code = text;
        if (c.width > 0) {
            TField* field = cdsParamFiscal->FieldByName(c.field);
            if (editando) field->SetAsString(Ajusta(text, c.width));
            code = field->AsString();
        }
        if (c.query)
            AbreConsulta(c.query, c.parameter, code);
        else
            c.rows->SetData(ChamaServidor(c.serverMethod, {code}));
        if (c.rows->IsEmpty()) MensErro(msgPadrao->Msg(c.notFoundKey), true);

        c.rows->First();
        const QString description = Coluna(c.rows, c.descriptionColumn);
        if (c.descriptionField.isEmpty())
            c.descriptionBox->setText(description);
        else if (editando)
            cdsParamFiscal->FieldByName(c.descriptionField)->SetAsString(description);
        if (editando)
            for (const auto& [column, field] : c.copies)
                cdsParamFiscal->FieldByName(field)->SetAsString(Coluna(c.rows, column));
    } catch (...) {
        VoltaFoco(c.edit);
        throw;
    }
}

void TfrmParamFiscal::ListaCodigos(const CodeField& c)
{
    if (!c.query) {
        ComProgresso(saRecebendo, msgPadrao->Msg(QStringLiteral("Carg_Serv")),
                     [&] { c.rows->SetData(ChamaServidor(c.serverMethod, {QString()})); });
        return;
    }
    AbreConsulta(c.query, c.parameter, {});
    if (c.codeDisplayFormat)
        if (TField* code = c.query->FindField(c.codeColumn)) code->SetDisplayFormat(c.codeDisplayFormat());
    // A box bound to the query shows its current row: the query stays on the row of the
    // code in the edit, so that the box shows that code's name while the list is open and
    // after it was closed without a pick. A code the list lacks shows no name.
    if (c.boxFollowsLookUp) {
        const QString code = c.edit->Text();
        if (EmptyString(code) || !c.query->Locate(c.codeColumn, {Ajusta(code, c.width)}))
            c.descriptionBox->setText(QString());
    }
}

void TfrmParamFiscal::EscolheCodigo(const CodeField& c)
{
    // A pick changes the record: a browsed record starts its edit (an empty one gets its row).
    if (!cdsParamFiscal->IsEditing()) cdsParamFiscal->Edit();
    const QString code = Coluna(c.rows, c.codeColumn);
    const QString description = Coluna(c.rows, c.descriptionColumn);
    if (!c.descriptionField.isEmpty()) {
        cdsParamFiscal->FieldByName(c.field)->SetAsString(code);
        cdsParamFiscal->FieldByName(c.descriptionField)->SetAsString(description);
        return;
    }
    // The binding carries the code into the field, and the change rule empties the
    // description, which the pick then fills. Nothing is checked until the edit is left.
    c.edit->setText(code);
    c.descriptionBox->setText(description);
}

void TfrmParamFiscal::AtualizaDescricoes(std::initializer_list<const TDBEdit*> edits)
{
    // Each stored code shows its description; a missing code empties the edit and the box.
    if (!cdsParamFiscal->Active()) return;
    for (const TDBEdit* edit : edits) {
        const CodeField& c = CampoCodigo(edit);
        const TField* field = cdsParamFiscal->FindField(c.field);
        if (!field || field->IsNull()) {
            c.edit->clear();
            c.descriptionBox->clear();
        } else {
            ValidaCodigo(c, false);
        }
    }
}

void TfrmParamFiscal::MostraDescricoesCarregadas()
{
    for (const CodeField& c : camposCodigo_) SaiCodigo(c);
}
