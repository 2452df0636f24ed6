// The page "Faturamento" with its two sub-pages: the record sets, grids and events of
// the operation-type lists and of the write-off types.
#include "Cli_fis01500/frame/frm_param_fiscal.h"
#include "Cli_fis01500/frame/components.h"
#include "Cli_fis01500/frame/form_page.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/colors.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/guard.h"
#include "platform/ui/page_control.h"

namespace {

// The position of a tuple in the list becomes the column's index, which callers rely on when they
// later address a column by number.
void addColumns(TDBGrid* grid, const QList<std::tuple<const char*, QString, int, bool>>& columns)
{
    for (const auto& [field, title, width, readOnly] : columns)
        grid->AddColumn(QString::fromLatin1(field), title, width)->SetReadOnly(readOnly);
    SetColor(grid, clInfoBk);
}

}  // namespace

void TfrmParamFiscal::CriaPaginaFaturamento()
{
    tshOperFate = AddFormPage<Ui::tshOperFate>(pgcPadrao, QStringLiteral("tshOperFate"), *this);
    LigaFaturamento();
}

// The three record sets cdsTpOperComp, cdsTpOperDed and cdsBxOperComp must exist before this runs,
// as must the page's grids; only the search set cdsTipoOperac is created here.
void TfrmParamFiscal::LigaFaturamento()
{
    cdsTipoOperac = newDataSet(this, "cdsTipoOperac");

    // The fields arrive with the first packet; their settings are made before any
    // control bound to them sees the new content.
    for (TClientDataSet* cds : {cdsTpOperComp, cdsTpOperDed, cdsBxOperComp, cdsTipoOperac})
        connectGuarded(cds, &TClientDataSet::layoutChanged, this, [this] { AjustaCamposFaturamento(); });

    dtsTpOperComp = newDataSource(this, "dtsTpOperComp", cdsTpOperComp);
    dtsTpOperDed = newDataSource(this, "dtsTpOperDed", cdsTpOperDed);
    dtsBxOperComp = newDataSource(this, "dtsBxOperComp", cdsBxOperComp);
    // No grid shows this source: PesquisaTipoOper opens it as the search list.
    dtsTipoOperac = newDataSource(this, "dtsTipoOperac", cdsTipoOperac);

    const QString codigo = QStringLiteral("Código");
    const QString nome = QStringLiteral("Nome");
    const QString es = QStringLiteral("E/S");
    dbgCompoeFat->SetDataSource(dtsTpOperComp);
    addColumns(dbgCompoeFat, {{"CDTIPOOPER", codigo, 43, false}, {"NMTIPOOPER", nome, 251, true}, {"IDENTRSAIDOP", es, 0, true}});
    dbgDeduzFat->SetDataSource(dtsTpOperDed);
    addColumns(dbgDeduzFat, {{"CDTIPOOPER", codigo, 42, false}, {"NMTIPOOPER", nome, 252, true}, {"IDENTRSAIDOP", es, 24, true}});
    dbgBxOperComp->SetDataSource(dtsBxOperComp);
    addColumns(dbgBxOperComp, {{"CDTPBAIXAREC", codigo, 70, false},
                               {"NMTPBAIXAREC", nome, 317, true},
                               {"IDTPFATAPURAB", QStringLiteral("Compõe Faturamento"), 114, false}});
    // Index 2 is IDTPFATAPURAB, the third column added above. The set-text handler compares the
    // picked text with these same catalogue entries, so both sides must use the keys S and N.
    dbgBxOperComp->Columns(2)->SetPickList({msgPadrao->Msg(QStringLiteral("S")), msgPadrao->Msg(QStringLiteral("N"))});

    // Entering a grid points dtsPadrao at that grid's record set.
    dbgCompoeFat->OnEnter = [this](QObject* s) { dbgCompoeFatEnter(s); };
    dbgDeduzFat->OnEnter = [this](QObject* s) { dbgDeduzFatEnter(s); };
    dbgCompoeFat->OnEditButtonClick = [this](QObject* s) { dbgCompoeFatEditButtonClick(s); };
    dbgDeduzFat->OnEditButtonClick = [this](QObject* s) { dbgDeduzFatEditButtonClick(s); };
    // Both checks end in Vd_TipoOper, which looks the code up again and fills name, direction and
    // flag from the row found, so a typed code needs no search first.
    cdsTpOperComp->BeforePost = [this](TClientDataSet& d) { cdsTpOperCompBeforePost(d); };
    cdsTpOperDed->BeforePost = [this](TClientDataSet& d) { cdsTpOperDedBeforePost(d); };

    pgcFatur->OnChange = [this](QObject* s) { pgcFaturChange(s); };
    dbgBxOperComp->OnEnter = [this](QObject* s) { dbgBxOperCompEnter(s); };
    dbgBxOperComp->OnKeyDown = [this](QObject* s, int& key, Qt::KeyboardModifiers shift) {
        dbgBxOperCompKeyDown(s, key, shift);
    };
    dbgBxOperComp->OnKeyPress = [this](QObject* s, QChar& key) { dbgBxOperCompKeyPress(s, key); };
    // An inserted row is cancelled at once, so write-off types cannot be added even when the
    // insert does not come from the toolbar.
    cdsBxOperComp->AfterInsert = [this](TClientDataSet& d) { cdsBxOperCompAfterInsert(d); };
    dtsBxOperComp->OnStateChange = [this](TDataSource& source) {
        RunGuarded([this, &source] { dtsBxOperCompStateChange(&source); });
    };
}

// Runs when any of the four sets changes layout but visits them all, so a set still without fields
// is normal and each FindField result is tested.
void TfrmParamFiscal::AjustaCamposFaturamento()
{
    for (TClientDataSet* cds : {cdsTpOperComp, cdsTpOperDed}) {
        if (TField* f = cds->FindField(QStringLiteral("CDTIPOOPER"))) f->SetEditMask(QStringLiteral("99;1; "));
        // Hidden because the user never types it: Vd_TipoOper stores C for a composing type and D
        // for a deducting one.
        if (TField* f = cds->FindField(QStringLiteral("IDTPFATAPURA"))) f->SetVisible(false);
    }
    // The search lists code and name only.
    if (TField* f = cdsTipoOperac->FindField(QStringLiteral("CDTIPOOPER"))) f->SetDisplayLabel(QStringLiteral("Código"));
    if (TField* f = cdsTipoOperac->FindField(QStringLiteral("NMTIPOOPER"))) f->SetDisplayLabel(QStringLiteral("Nome"));
    // Hidden but still needed: the search copies both fields into the edited row, and Vd_TipoOper
    // refuses a type whose IDTPFATAPURA is already filled.
    for (const char* name : {"IDENTRSAIDOP", "IDTPFATAPURA"})
        if (TField* f = cdsTipoOperac->FindField(QString::fromLatin1(name))) f->SetVisible(false);

    // The grid column itself was added as editable; this setting on the field is what locks the
    // code.
    if (TField* f = cdsBxOperComp->FindField(QStringLiteral("CDTPBAIXAREC"))) f->SetReadOnly(true);
    if (TField* f = cdsBxOperComp->FindField(QStringLiteral("IDTPFATAPURAB"))) {
        // Later layout changes come through here again, so a handler already in place is kept. A
        // stored S is shown as its catalogue text, and a value other than S or N as blank.
        if (!f->OnGetText)
            f->OnGetText = [this](TField& field, QString& text, bool display) {
                cdsBxOperCompIDTPFATAPURABGetText(field, text, display);
            };
        // A text matching neither catalogue entry leaves the stored flag unchanged.
        if (!f->OnSetText)
            f->OnSetText = [this](TField& field, const QString& text) { cdsBxOperCompIDTPFATAPURABSetText(field, text); };
    }
}
