// The page "Parâmetros Gerais": its controls, their bindings and the look-ups behind them.
#include "Cli_fis01500/frame/frm_param_fiscal.h"
#include "Cli_fis01500/frame/form_page.h"

#include "Cli_fis01500/lookups/lookup_queries.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/colors.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_date_edit.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/key_route.h"
#include "platform/ui/page_control.h"
#include "ui_tsh_param_geral.h"


namespace {

// The tax list: filled by every reply of GetImpostoParamGeral.
TClientDataSet* newImpostoDataSet(QObject* owner)
{
    auto* cds = new TClientDataSet(owner);
    cds->setObjectName(QStringLiteral("cdsImposto"));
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
    cds->LoadPacket(empty);
    // Titles of the search list, kept whatever the server's packets say.
    cds->FieldByName(QStringLiteral("CDIMPOSTONFE"))->SetDisplayLabel(QStringLiteral("Código"));
    cds->FieldByName(QStringLiteral("SGIMPOSTONFE"))->SetDisplayLabel(QStringLiteral("Sigla"));
    return cds;
}

}  // namespace

void TfrmParamFiscal::CriaPaginaParamGeral()
{
    Ui::tshParamGeral ui;
    tshParamGeral = AddFormPage(pgcPadrao, QStringLiteral("tshParamGeral"), ui);

    lblClasFisc = ui.lblClasFisc;
    dbePictCFis = ui.dbePictCFis;
    lblTpConta = ui.lblTpConta;
    dbeCdTpCtPagar = ui.dbeCdTpCtPagar;
    btpTpCtPagar = ui.btpTpCtPagar;
    dbeDsTpCtPagar = ui.dbeDsTpCtPagar;
    lblTpOperac = ui.lblTpOperac;
    dbeCdTpOperac = ui.dbeCdTpOperac;
    btnTpOperac = ui.btnTpOperac;
    dbeTpOperac = ui.dbeTpOperac;
    dckConsInscEsta = ui.dckConsInscEsta;
    lblImpAtivo = ui.lblImpAtivo;
    dbeCdImposto = ui.dbeCdImposto;
    btpCdImposto = ui.btpCdImposto;
    edtNomeImpo = ui.edtNomeImpo;
    lblGrupoAtivo = ui.lblGrupoAtivo;
    dbeGrupAtivPerm = ui.dbeGrupAtivPerm;
    btpGrupo = ui.btpGrupo;
    edtNmGrupo = ui.edtNmGrupo;
    dckUtDirVirtual = ui.dckUtDirVirtual;
    lblDirArq = ui.lblDirArq;
    dbeDiretorio = ui.dbeDiretorio;
    btpDiretorio = ui.btpDiretorio;
    dckMpBloq = ui.dckMpBloq;
    dckEmisGuia = ui.dckEmisGuia;
    lblDtIniApur = ui.lblDtIniApur;
    dbdForaPeriodo = ui.dbdForaPeriodo;
    dckVincNf = ui.dckVincNf;
    dckNFPendente = ui.dckNFPendente;
    dckNFSemIncid = ui.dckNFSemIncid;
    lblTpOperAntecipArroz = ui.lblTpOperAntecipArroz;
    dbeTpOperAntArroz = ui.dbeTpOperAntArroz;
    btnTpOperAntecipArroz = ui.btnTpOperAntecipArroz;
    dbeDsTpOpAntArroz = ui.dbeDsTpOpAntArroz;
    dckGerReducaoZ = ui.dckGerReducaoZ;
    dckReplicaParamPml = ui.dckReplicaParamPml;

    qryTipoCtPagar = createQryTipoCtPagar(this);
    qryTpOperac = createQryTpOperac(this);
    qryTpOperAnt = createQryTpOperAnt(this);
    qryGrupo = createQryGrupo(this);
    dtsTipoCtPagar = createLookupDataSource(qryTipoCtPagar, this);
    dtsTpOperac = createLookupDataSource(qryTpOperac, this);
    dtsTpOperAnt = createLookupDataSource(qryTpOperAnt, this);
    dtsGrupo = createLookupDataSource(qryGrupo, this);
    cdsImposto = newImpostoDataSet(this);
    dtsImposto = new TDataSource(this);
    dtsImposto->setObjectName(QStringLiteral("dtsImposto"));
    dtsImposto->SetAutoEdit(false);
    dtsImposto->SetDataSet(cdsImposto);

    dbePictCFis->SetDataSource(dtsParamGeral);
    dbePictCFis->SetDataField(QStringLiteral("CDPICTCFIS"));
    struct Binding { TDBEdit* edit; const char* field; };
    for (const Binding& b : {Binding{dbeDiretorio, "DSDIRARQMAG"}, Binding{dbdForaPeriodo, "DTININFFORPER"}}) {
        b.edit->SetDataSource(dtsParamFiscal);
        b.edit->SetDataField(QString::fromLatin1(b.field));
    }
    struct Flag { TDBCheckBox* box; const char* field; };
    for (const Flag& f : {Flag{dckConsInscEsta, "IDCONSINSESTA"}, Flag{dckUtDirVirtual, "IDUTDIRVIRTUAL"},
                          Flag{dckMpBloq, "IDGERDECMPBLOQ"}, Flag{dckEmisGuia, "IDGERCONPAGGUIA"},
                          Flag{dckVincNf, "IDNFFORAPERAPU"}, Flag{dckNFPendente, "IDBLOQNFPENDE"},
                          Flag{dckNFSemIncid, "IDBLOQNFSEMINCID"}, Flag{dckGerReducaoZ, "IDGERAMRNUMREDZ"},
                          Flag{dckReplicaParamPml, "IDREPPARAMPML"}}) {
        f.box->SetDataSource(dtsParamFiscal);
        f.box->SetDataField(QString::fromLatin1(f.field));
        f.box->SetValueChecked(QStringLiteral("S"));
        f.box->SetValueUnchecked(QStringLiteral("N"));
    }
    LigaCamposCodigoGerais();

    // The start date is a required entry.
    SetColor(dbdForaPeriodo, clInfoBk);

    btpDiretorio->SetHint(QStringLiteral("Pesquisar"));
    RouteKeys(dbeDiretorio, btpDiretorio, SearchKeys());

    LigaEventosParamGeral();
}
