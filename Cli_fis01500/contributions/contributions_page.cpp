// The page "Parâmetros Contribuições": its controls, their bindings to the fiscal record
// and their events.
#include "Cli_fis01500/frame/frm_param_fiscal.h"
#include "Cli_fis01500/frame/components.h"
#include "Cli_fis01500/frame/form_page.h"

#include "Cli_fis01500/lookups/lookup_queries.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/colors.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_combo_box.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/guard.h"
#include "platform/ui/page_control.h"

#include <QGroupBox>

namespace {

// The adjustment origin codes; each one's text is the catalogue entry of the same key.
const char* const kCodigosAjuste[] = {"01", "02", "03", "04", "05", "06", "07", "08", "09"};

}  // namespace

void TfrmParamFiscal::CriaPaginaParamContr()
{
    tshParamContr = AddFormPage<Ui::tshParamContr>(pgcPadrao, QStringLiteral("tshParamContr"), *this);


    LigaParamContr();
}

void TfrmParamFiscal::LigaParamContr()
{
    cdsCSTRedBCContr = newDataSet(this, "cdsCSTRedBCContr");
    dtsCSTRedBCContr = newDataSource(this, "dtsCSTRedBCContr", cdsCSTRedBCContr, false);
    qryContCtbl = createQryContCtbl(this);
    dtsContaCtbl = createLookupDataSource(qryContCtbl, this);

    // Bindings.
    struct Binding {
        QWidget* control;
        const char* field;
    };
    for (const Binding& b : {Binding{dbDevolVendSped, "IDDEVOLNCUMUSPED"}, Binding{cbbAjustAutSped, "CDAJUSTE"},
                             Binding{cbbAjustAutSpedDeb, "CDAJUSTEDEB"}, Binding{dbTpApropCredAnt, "IDTPCREDANTCONT"}}) {
        auto* combo = static_cast<TDBComboBox*>(b.control);
        combo->SetDataSource(dtsParamFiscal);
        combo->SetDataField(QString::fromLatin1(b.field));
    }
    for (const Binding& b : {Binding{dckAjustAut, "IDGERAJUSAUTSPED"}, Binding{dckAjustAutDeb, "IDGERAJAUTSPEDDB"},
                             Binding{dckUtCredDiferido, "IDUTCREDDIFER"}, Binding{dckGeraNfEstDD, "IDGERANFESTDD"},
                             Binding{dckAjusteICMS, "IDREDUZBCICMS"}}) {
        auto* check = static_cast<TDBCheckBox*>(b.control);
        check->SetDataSource(dtsParamFiscal);
        check->SetDataField(QString::fromLatin1(b.field));
    }
    for (const Binding& b : {Binding{dbeDsAjustAut, "DSGERAJUSAUTSPED"}, Binding{dbeDsAjustAutDeb, "DSAJAUTSPEDDEB"},
                             Binding{dbeDsDedNfEst, "DSDEDUCAOEST"}}) {
        auto* edit = static_cast<TDBEdit*>(b.control);
        edit->SetDataSource(dtsParamFiscal);
        edit->SetDataField(QString::fromLatin1(b.field));
    }

    // The adjustment combos list exactly the catalogue texts of the nine codes.
    QStringList ajustes;
    for (const char* codigo : kCodigosAjuste) ajustes << msgPadrao->Msg(QString::fromLatin1(codigo));
    for (TDBComboBox* combo : {cbbAjustAutSped, cbbAjustAutSpedDeb}) {
        combo->SetStyle(csDropDownList);
        combo->SetItems(ajustes);
    }
    dbTpApropCredAnt->SetStyle(csDropDownList);
    dbDevolVendSped->SetStyle(csDropDown);

    // Combo events.
    cbbAjustAutSped->OnKeyPress = [this](QObject* s, QChar& k) { cbbAjustAutSpedKeyPress(s, k); };
    cbbAjustAutSpedDeb->OnKeyPress = [this](QObject* s, QChar& k) { cbbAjustAutSpedDebKeyPress(s, k); };
    dbDevolVendSped->OnKeyPress = [this](QObject* s, QChar& k) { dbDevolVendSpedKeyPress(s, k); };
    dbDevolVendSped->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { dbDevolVendSpedKeyDown(s, k, m); };
    dbDevolVendSped->OnChange = [this](QObject* s) { dbDevolVendSpedChange(s); };
    dbTpApropCredAnt->OnChange = [this](QObject* s) { dbTpApropCredAntChange(s); };

    // Enabling rules follow their check boxes.
    dckAjustAut->OnClick = [this](QObject* s) { dckAjustAutClick(s); };
    dckAjustAutDeb->OnClick = [this](QObject* s) { dckAjustAutDebClick(s); };
    dckGeraNfEstDD->OnClick = [this](QObject* s) { dckGeraNfEstDDClick(s); };
    dckAjusteICMS->OnClick = [this](QObject* s) { dckAjusteICMSClick(s); };

    // ICMS base-reduction adjustment: code edits, searches and description boxes; the
    // code edits start disabled, until the enabling rule first runs.
    LigaCamposCodigoICMS();
    for (QWidget* w : std::initializer_list<QWidget*>{dbeCst, dbeContCtbl}) SetColor(w, clBtnFace);

    // The coded fields translate between code and text. Their field objects appear with
    // the first packet and are kept by later loads, so the handlers are attached as soon
    // as a load brings them; the bound controls show the field anew right after.
    auto ligaCampos = [this] {
        auto liga = [this](const char* name, TField::GetTextHandler get, TField::SetTextHandler set) {
            if (TField* f = cdsParamFiscal->FindField(QString::fromLatin1(name))) {
                f->OnGetText = std::move(get);
                f->OnSetText = std::move(set);
            }
        };
        liga("CDAJUSTE",
             [this](TField& f, QString& t, bool d) { cdsParamFiscalCDAJUSTEGetText(f, t, d); },
             [this](TField& f, const QString& t) { cdsParamFiscalCDAJUSTESetText(f, t); });
        liga("CDAJUSTEDEB",
             [this](TField& f, QString& t, bool d) { cdsParamFiscalCDAJUSTEDEBGetText(f, t, d); },
             [this](TField& f, const QString& t) { cdsParamFiscalCDAJUSTEDEBSetText(f, t); });
        liga("IDTPCREDANTCONT",
             [this](TField& f, QString& t, bool d) { cdsParamFiscalIDTPCREDANTCONTGetText(f, t, d); },
             [this](TField& f, const QString& t) { cdsParamFiscalIDTPCREDANTCONTSetText(f, t); });
        liga("IDDEVOLNCUMUSPED",
             [this](TField& f, QString& t, bool d) { cdsParamFiscalIDDEVOLNCUMUSPEDGetText(f, t, d); },
             [this](TField& f, const QString& t) { cdsParamFiscalIDDEVOLNCUMUSPEDSetText(f, t); });
    };
    ligaCampos();
    connectGuarded(cdsParamFiscal, &TClientDataSet::layoutChanged, this, ligaCampos);
}
