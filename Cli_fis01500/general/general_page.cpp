// The page "Parâmetros Gerais": its controls, their bindings and the look-ups behind them.
#include "Cli_fis01500/frame/frm_param_fiscal.h"
#include "Cli_fis01500/frame/components.h"
#include "Cli_fis01500/frame/form_page.h"

#include "Cli_fis01500/lookups/lookup_queries.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/colors.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_date_edit.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/key_route.h"
#include "platform/ui/page_control.h"


namespace {

// The tax list: filled by every reply of GetImpostoParamGeral.
TClientDataSet* newImpostoDataSet(QObject* owner)
{
    // The data set gets its two columns from a packet without rows, so its fields exist before the
    // first server reply and can be bound, titled and looked up by name.
    TClientDataSet* cds = newDataSet(owner, "cdsImposto");
    DataPacket empty;
    empty.table = QStringLiteral("IMPOSTONFE");
    FieldDef codigo;
    codigo.name = QStringLiteral("CDIMPOSTONFE");
    codigo.type = FieldType::String;
    codigo.size = 2;
    codigo.displayLabel = QStringLiteral("Código");
    FieldDef sigla;
    sigla.name = QStringLiteral("SGIMPOSTONFE");
    sigla.type = FieldType::String;
    sigla.size = 10;
    sigla.displayLabel = QStringLiteral("Sigla");
    empty.fields = {codigo, sigla};
    // Must come before the titles are set: the fields that FieldByName looks for are defined by
    // this packet.
    cds->LoadPacket(empty);
    // Titles of the search list, kept whatever the server's packets say.
    cds->FieldByName(QStringLiteral("CDIMPOSTONFE"))->SetDisplayLabel(QStringLiteral("Código"));
    cds->FieldByName(QStringLiteral("SGIMPOSTONFE"))->SetDisplayLabel(QStringLiteral("Sigla"));
    return cds;
}

}  // namespace

// Order matters throughout: controls first, then queries and data sources, then the code-field
// rows that store pointers to both, and the event handlers last.
void TfrmParamFiscal::CriaPaginaParamGeral()
{
    tshParamGeral = AddFormPage<Ui::tshParamGeral>(pgcPadrao, QStringLiteral("tshParamGeral"), *this);


    qryTipoCtPagar = createQryTipoCtPagar(this);
    qryTpOperac = createQryTpOperac(this);
    qryTpOperAnt = createQryTpOperAnt(this);
    qryGrupo = createQryGrupo(this);
    dtsTipoCtPagar = createLookupDataSource(qryTipoCtPagar, this);
    dtsTpOperac = createLookupDataSource(qryTpOperac, this);
    dtsTpOperAnt = createLookupDataSource(qryTpOperAnt, this);
    dtsGrupo = createLookupDataSource(qryGrupo, this);
    // Created before dtsImposto, which takes it as its data set, and before the tax row, which
    // stores both.
    cdsImposto = newImpostoDataSet(this);
    dtsImposto = newDataSource(this, "dtsImposto", cdsImposto, false);

    // The mask belongs to the dtsParamGeral record, unlike the other controls bound here, so its
    // exit check tests the state of that source and not of dtsParamFiscal.
    dbePictCFis->SetDataSource(dtsParamGeral);
    dbePictCFis->SetDataField(QStringLiteral("CDPICTCFIS"));
    struct Binding { TDBEdit* edit; const char* field; };
    for (const Binding& b : {Binding{dbeDiretorio, "DSDIRARQMAG"}, Binding{dbdForaPeriodo, "DTININFFORPER"}}) {
        b.edit->SetDataSource(dtsParamFiscal);
        b.edit->SetDataField(QString::fromLatin1(b.field));
    }
    // The same nine box and field pairs appear in BeforePost, and the new-record handler starts
    // each of these fields at "N". A flag added here needs adding in both places.
    struct Flag { TDBCheckBox* box; const char* field; };
    for (const Flag& f : {Flag{dckConsInscEsta, "IDCONSINSESTA"}, Flag{dckUtDirVirtual, "IDUTDIRVIRTUAL"},
                          Flag{dckMpBloq, "IDGERDECMPBLOQ"}, Flag{dckEmisGuia, "IDGERCONPAGGUIA"},
                          Flag{dckVincNf, "IDNFFORAPERAPU"}, Flag{dckNFPendente, "IDBLOQNFPENDE"},
                          Flag{dckNFSemIncid, "IDBLOQNFSEMINCID"}, Flag{dckGerReducaoZ, "IDGERAMRNUMREDZ"},
                          Flag{dckReplicaParamPml, "IDREPPARAMPML"}}) {
        f.box->SetDataSource(dtsParamFiscal);
        f.box->SetDataField(QString::fromLatin1(f.field));
        // These values must match the "S" and "N" that BeforePost writes from the boxes.
        f.box->SetValueChecked(QStringLiteral("S"));
        f.box->SetValueUnchecked(QStringLiteral("N"));
    }
    LigaCamposCodigoGerais();

    // The start date is a required entry.
    SetColor(dbdForaPeriodo, clInfoBk);

    btpDiretorio->SetHint(QStringLiteral("Pesquisar"));
    // The search keys pressed in the directory edit go to the button that opens the directory
    // dialog.
    RouteKeys(dbeDiretorio, btpDiretorio, SearchKeys());

    LigaEventosParamGeral();
}
