// The page "Parâmetros Gerais": its controls, their bindings and the look-ups behind them.
#include "Cli_fis01500/frame/frm_param_fiscal.h"
#include "Cli_fis01500/frame/form_page.h"

#include "Cli_fis01500/lookups/lookup_queries.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/colors.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_date_edit.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/key_route.h"
#include "platform/ui/page_control.h"
#include "ui_tsh_param_geral.h"

#include <QLineEdit>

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
    struct Binding { TDBEdit* edit; TDataSource* source; const char* field; };
    for (const Binding& b : {Binding{dbeCdTpCtPagar, dtsParamFiscal, "CDTPCTPAGAR"},
                             Binding{dbeDsTpCtPagar, dtsParamFiscal, "DSTPCTPAGAR"},
                             Binding{dbeCdTpOperac, dtsParamFiscal, "CDTIPOOPERPREPAG"},
                             Binding{dbeTpOperac, dtsTpOperac, "NMTIPOOPER"},
                             Binding{dbeCdImposto, dtsParamFiscal, "CDIMPATIVPER"},
                             Binding{dbeGrupAtivPerm, dtsParamFiscal, "CDGRPRODAPER"},
                             Binding{dbeDiretorio, dtsParamFiscal, "DSDIRARQMAG"},
                             Binding{dbdForaPeriodo, dtsParamFiscal, "DTININFFORPER"},
                             Binding{dbeTpOperAntArroz, dtsParamFiscal, "CDTPOPANTIARROZ"},
                             Binding{dbeDsTpOpAntArroz, dtsTpOperAnt, "NMTIPOOPER"}}) {
        b.edit->SetDataSource(b.source);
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

    // Description boxes only show; the start date is a required entry.
    for (QWidget* box : std::initializer_list<QWidget*>{dbeDsTpCtPagar, dbeTpOperac, edtNomeImpo, edtNmGrupo,
                                                        dbeDsTpOpAntArroz}) {
        box->setEnabled(false);
        SetColor(box, clBtnFace);
    }
    SetColor(dbdForaPeriodo, clInfoBk);

    struct Search { TBtnPesquisa* button; QWidget* edit; TDataSource* source; const char* title; const char* empty; };
    for (const Search& s :
         {Search{btpTpCtPagar, dbeCdTpCtPagar, dtsTipoCtPagar, "Tipo de Conta a Pagar", nullptr},
          Search{btnTpOperac, dbeCdTpOperac, dtsTpOperac, "Tipo de Operação", nullptr},
          Search{btpCdImposto, dbeCdImposto, dtsImposto, "Imposto", "Não há imposto cadastrado"},
          Search{btpGrupo, dbeGrupAtivPerm, dtsGrupo, "Grupo Ativo Permanente", "Não há grupo cadastrado"},
          Search{btnTpOperAntecipArroz, dbeTpOperAntArroz, dtsTpOperAnt, "Tipo de Operação",
                 "Não há tipo de operação cadastrado"}}) {
        s.button->SetAssociate(s.edit);
        s.button->SetDataSource(s.source);
        s.button->SetTitle(QString::fromUtf8(s.title));
        if (s.empty) s.button->SetEmptyError(QString::fromUtf8(s.empty));
        s.button->SetHint(QStringLiteral("Pesquisar"));
    }
    btpDiretorio->SetHint(QStringLiteral("Pesquisar"));
    RouteKeys(dbeDiretorio, btpDiretorio, SearchKeys());

    LigaEventosParamGeral();
}
