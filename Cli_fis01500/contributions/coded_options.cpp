// Fields of the fiscal record stored as short codes and shown as texts: the adjustment
// origin codes (texts from the catalogue) and the two-value options (texts of their combo).
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/errors.h"
#include "platform/ui/db_combo_box.h"

namespace {

const char* const kCodigosAjuste[] = {"01", "02", "03", "04", "05", "06", "07", "08", "09"};

// The catalogue text of a stored adjustment code; empty for anything but the nine codes.
QString textoDoAjuste(const TMessages& msg, const TField& field)
{
    const QString codigo = field.AsString();
    for (const char* c : kCodigosAjuste)
        if (codigo == QLatin1String(c)) return msg.Msg(codigo);
    return {};
}

// Stores the code whose catalogue text is exactly the given one; nothing otherwise.
void gravaAjuste(const TMessages& msg, TField& field, const QString& text)
{
    for (const char* c : kCodigosAjuste) {
        const QString codigo = QString::fromLatin1(c);
        if (text == msg.Msg(codigo)) {
            field.SetValue(codigo);
            return;
        }
    }
}

// A two-value option shows the text of its combo's item: "A" item 0, the other code item 1.
QString textoDaOpcao(const TField& field, const TDBComboBox* combo, const QString& segundo)
{
    const QString valor = field.AsString();
    if (valor == QLatin1String("A")) return combo->itemText(0);
    if (valor == segundo) return combo->itemText(1);
    return {};
}

// The combo's selection decides what a two-value option stores, and only while editing.
void gravaOpcao(const TDataSource* source, TField& field, const TDBComboBox* combo, const QString& segundo)
{
    if (source->State() != DataSetState::Edit && source->State() != DataSetState::Insert) return;
    switch (combo->ItemIndex()) {
    case 0: field.SetValue(QStringLiteral("A")); break;
    case 1: field.SetValue(segundo); break;
    default: break;
    }
}

const QString kManual = QStringLiteral("M");
const QString kNotaFiscal = QStringLiteral("C");

}  // namespace

void TfrmParamFiscal::cdsParamFiscalCDAJUSTEGetText(TField& Sender, QString& Text, bool)
{
    Text = textoDoAjuste(*msgPadrao, Sender);
}

void TfrmParamFiscal::cdsParamFiscalCDAJUSTESetText(TField& Sender, const QString& Text)
{
    gravaAjuste(*msgPadrao, Sender, Text);
}

void TfrmParamFiscal::cdsParamFiscalCDAJUSTEDEBGetText(TField& Sender, QString& Text, bool)
{
    Text = textoDoAjuste(*msgPadrao, Sender);
}

void TfrmParamFiscal::cdsParamFiscalCDAJUSTEDEBSetText(TField& Sender, const QString& Text)
{
    gravaAjuste(*msgPadrao, Sender, Text);
}

void TfrmParamFiscal::cdsParamFiscalIDTPCREDANTCONTGetText(TField& Sender, QString& Text, bool)
{
    Text = textoDaOpcao(Sender, dbTpApropCredAnt, kManual);
}

void TfrmParamFiscal::cdsParamFiscalIDTPCREDANTCONTSetText(TField& Sender, const QString&)
{
    gravaOpcao(dtsParamFiscal, Sender, dbTpApropCredAnt, kManual);
}

void TfrmParamFiscal::dbTpApropCredAntChange(QObject*)
{
    gravaOpcao(dtsParamFiscal, *cdsParamFiscal->FieldByName(QStringLiteral("IDTPCREDANTCONT")), dbTpApropCredAnt, kManual);
}

void TfrmParamFiscal::cdsParamFiscalIDDEVOLNCUMUSPEDGetText(TField& Sender, QString& Text, bool)
{
    Text = textoDaOpcao(Sender, dbDevolVendSped, kNotaFiscal);
}

void TfrmParamFiscal::cdsParamFiscalIDDEVOLNCUMUSPEDSetText(TField& Sender, const QString&)
{
    gravaOpcao(dtsParamFiscal, Sender, dbDevolVendSped, kNotaFiscal);
}

void TfrmParamFiscal::dbDevolVendSpedChange(QObject*)
{
    gravaOpcao(dtsParamFiscal, *cdsParamFiscal->FieldByName(QStringLiteral("IDDEVOLNCUMUSPED")), dbDevolVendSped,
               kNotaFiscal);
}

// The coded combos are pick-only: typed characters never reach them.
void TfrmParamFiscal::cbbAjustAutSpedKeyPress(QObject*, QChar& Key) { Key = QChar(); }

void TfrmParamFiscal::cbbAjustAutSpedDebKeyPress(QObject*, QChar& Key) { Key = QChar(); }

void TfrmParamFiscal::dbDevolVendSpedKeyPress(QObject*, QChar& Key) { Key = QChar(); }

void TfrmParamFiscal::dbDevolVendSpedKeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    // The editable combo's text must not be erased either.
    if (Key == Qt::Key_Delete) throw EAbort();
}
