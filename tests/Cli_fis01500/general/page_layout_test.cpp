// The page's groups, captions, fonts, colours and keyboard order.
#include "general_page_support.h"

#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/colors.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_date_edit.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/page_control.h"

#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>

namespace {

// Captions are compared as a set: nine found and each of nine distinct titles present means none
// is extra or missing, whatever their order.
TEST_F(GeneralPageTest, EightGroupsInOneBorderlessScrollAreaWithExactCaptions)
{
    openPage();
    EXPECT_EQ(frm->tshParamGeral->Caption(), "Parâmetros &Gerais");
    const auto areas = frm->tshParamGeral->findChildren<QScrollArea*>();
    ASSERT_EQ(areas.size(), 1);
    EXPECT_EQ(areas.at(0)->frameShape(), QFrame::NoFrame);

    QStringList captions;
    // The search goes through all levels below the scroll area's widget, so a group nested in
    // another is listed too.
    for (const QGroupBox* g : areas.at(0)->widget()->findChildren<QGroupBox*>()) {
        captions << g->title();
        EXPECT_TRUE(g->font().bold()) << g->title().toStdString();
    }
    const QStringList expected = {" Máscara de Edição ",
                                  " Parâmetros para Preparação de Pagamento ",
                                  " Parâmetros Emissão Guia ",
                                  "",
                                  " Parâmetros para Arquivo Magnético",
                                  " Apuração de Imposto ",
                                  "Antecipação - ICMS Arroz",
                                  "Aprovação da Redução Z",
                                  " Parâmetros para Ativo Permanente "};
    EXPECT_EQ(captions.size(), 9);  // eight groups and the inner rice box
    for (const QString& c : expected) EXPECT_TRUE(captions.contains(c)) << c.toStdString();
    // The rice box stands inside the assessment group.
    const auto* arroz = frm->dbeTpOperAntArroz->parentWidget();
    while (arroz && !qobject_cast<const QGroupBox*>(arroz)) arroz = arroz->parentWidget();
    // The climb from the edit ends at its nearest group box, or at null when there is none; the
    // check has to come before the cast below.
    ASSERT_NE(arroz, nullptr);
    EXPECT_EQ(static_cast<const QGroupBox*>(arroz)->title(), "Antecipação - ICMS Arroz");
    // Only the direct parent is looked at, so a plain widget placed between the two boxes would
    // give null here.
    const auto* outer = qobject_cast<const QGroupBox*>(arroz->parentWidget());
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->title(), " Apuração de Imposto ");
}

// Fonts, colours, captions and bindings are read from the live widgets, each kind of control by
// its own small table; the text streamed with a check names the control that failed.
TEST_F(GeneralPageTest, LabelsBoldEditsRegularDescriptionsDisabledOnButtonFace)
{
    openPage();
    struct Label { QLabel* label; const char* text; };
    // The texts include the ampersand that marks the shortcut letter, so moving it to another
    // letter fails even though the words stay the same.
    for (const Label& l : {Label{frm->lblClasFisc, "C&lassificação Fiscal"}, Label{frm->lblTpConta, "Tipo de Co&nta a Pagar"},
                           Label{frm->lblTpOperac, "Tipo de O&peração"}, Label{frm->lblImpAtivo, "&Imposto"},
                           Label{frm->lblGrupoAtivo, "Grupo Ati&vo Permanente"},
                           Label{frm->lblDirArq, "&Diretório para geração"}, Label{frm->lblDtIniApur, "Da&ta Inicial"},
                           Label{frm->lblTpOperAntecipArroz, "Tipo d&e Operação"}}) {
        EXPECT_EQ(l.label->text(), QString::fromUtf8(l.text));
        EXPECT_TRUE(l.label->font().bold()) << l.text;
    }
    // Qt hands a parent's font down to children that set none of their own, so an edit inside a
    // bold group turns bold unless it is given a regular font.
    for (QWidget* e : std::initializer_list<QWidget*>{frm->dbePictCFis, frm->dbeCdTpCtPagar, frm->dbeCdTpOperac,
                                                      frm->dbeCdImposto, frm->dbeGrupAtivPerm, frm->dbeDiretorio,
                                                      frm->dbdForaPeriodo, frm->dbeTpOperAntArroz})
        EXPECT_FALSE(e->font().bold()) << e->objectName().toStdString();
    // These show the description belonging to a code and are not typed into, hence disabled and in
    // the colour of the button face.
    for (QWidget* d : std::initializer_list<QWidget*>{frm->dbeDsTpCtPagar, frm->dbeTpOperac, frm->edtNomeImpo,
                                                      frm->edtNmGrupo, frm->dbeDsTpOpAntArroz}) {
        EXPECT_FALSE(d->isEnabled()) << d->objectName().toStdString();
        EXPECT_EQ(Color(d), clBtnFace) << d->objectName().toStdString();
    }
    EXPECT_EQ(Color(frm->dbdForaPeriodo), clInfoBk);

    // Ties each box to the field it writes; two boxes with swapped fields would look right on the
    // screen and store the wrong flag.
    struct Check { TDBCheckBox* box; const char* caption; const char* field; };
    for (const Check& c :
         {Check{frm->dckConsInscEsta, "Consiste Inscrição Estadual para Fornecedores e Clientes.", "IDCONSINSESTA"},
          Check{frm->dckUtDirVirtual, "Utiliza Diretório Virtual", "IDUTDIRVIRTUAL"},
          Check{frm->dckMpBloq, "Gerar Declarações Acessórias com Mapa Bloqueado", "IDGERDECMPBLOQ"},
          Check{frm->dckEmisGuia, "Gera Conta Pagar Guia", "IDGERCONPAGGUIA"},
          Check{frm->dckVincNf, "Vincula NF fora do Período no Mapa de Apuração", "IDNFFORAPERAPU"},
          Check{frm->dckNFPendente, "Bloqueia Apuração (Nota Fiscal Pendente) ", "IDBLOQNFPENDE"},
          Check{frm->dckNFSemIncid, "Bloqueia Apuração (Nota Fiscal sem Incidência) ", "IDBLOQNFSEMINCID"},
          Check{frm->dckGerReducaoZ, "Gera NF do mapa resumo com o mesmo número do contador da Redução Z", "IDGERAMRNUMREDZ"},
          Check{frm->dckReplicaParamPml, "Replica as alíquotas da Parametrização Fiscal Centralizada para o Pramelo",
                "IDREPPARAMPML"}}) {
        EXPECT_EQ(c.box->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(c.box->DataField(), c.field);
        // The defaults of a new fiscal row put N in all nine of these fields, so on such a row
        // every box listed here is unchecked.
        EXPECT_EQ(c.box->ValueChecked(), "S");
        EXPECT_EQ(c.box->ValueUnchecked(), "N");
        EXPECT_TRUE(c.box->font().bold()) << c.field;
    }

    // Each search button has to point at its own code edit.
    struct Search { TBtnPesquisa* button; QWidget* edit; const char* title; const char* empty; };
    for (const Search& s :
         {Search{frm->btpTpCtPagar, frm->dbeCdTpCtPagar, "Tipo de Conta a Pagar", ""},
          Search{frm->btnTpOperac, frm->dbeCdTpOperac, "Tipo de Operação", ""},
          Search{frm->btpCdImposto, frm->dbeCdImposto, "Imposto", "Não há imposto cadastrado"},
          Search{frm->btpGrupo, frm->dbeGrupAtivPerm, "Grupo Ativo Permanente", "Não há grupo cadastrado"},
          Search{frm->btnTpOperAntecipArroz, frm->dbeTpOperAntArroz, "Tipo de Operação",
                 "Não há tipo de operação cadastrado"}}) {
        // Compared by pointer: the same edit object, not just one of the same kind.
        EXPECT_EQ(s.button->Associate(), s.edit);
        EXPECT_EQ(s.button->Title(), QString::fromUtf8(s.title));
        EXPECT_EQ(s.button->EmptyError(), QString::fromUtf8(s.empty));
        EXPECT_EQ(s.button->Hint(), "Pesquisar");
        // Without a focus policy the button is skipped by Tab and a click leaves the focus where
        // it was, which is why the keyboard order below lists no buttons.
        EXPECT_EQ(s.button->focusPolicy(), Qt::NoFocus);
    }
    // Only the hint is checked for the directory button; it is not in the table of associated
    // edits above.
    EXPECT_EQ(frm->btpDiretorio->Hint(), "Pesquisar");
    // A bound edit takes at most its field's width.
    EXPECT_EQ(frm->dbeCdTpCtPagar->maxLength(), 6);
    EXPECT_EQ(frm->dbeGrupAtivPerm->maxLength(), 10);
    EXPECT_EQ(frm->dbeDiretorio->maxLength(), 100);
    // Twenty is just enough for the longest mask in the mask rule's cases, "9.9.9.9.9.9.9.9.9.9a":
    // eleven characters and nine points.
    EXPECT_EQ(frm->dbePictCFis->maxLength(), 20);
}

// Follows Qt's focus chain rather than sending Tab keys, so it checks the order in which the
// controls are linked.
TEST_F(GeneralPageTest, TabWalksTheGroupsInTheirOwnOrder)
{
    openPage();
    // The 17 controls in the order expected; the same list also serves as the filter for the walk.
    const QList<QWidget*> order = {frm->dbePictCFis,     frm->dbeCdTpCtPagar,  frm->dbeCdTpOperac,     frm->dckConsInscEsta,
                                   frm->dbeCdImposto,    frm->dbeGrupAtivPerm, frm->dckUtDirVirtual,   frm->dbeDiretorio,
                                   frm->dckMpBloq,       frm->dckEmisGuia,     frm->dbdForaPeriodo,    frm->dckVincNf,
                                   frm->dckNFPendente,   frm->dckNFSemIncid,   frm->dbeTpOperAntArroz, frm->dckGerReducaoZ,
                                   frm->dckReplicaParamPml};
    // The order in which the keyboard reaches the page's controls.
    QList<QWidget*> reached;
    // The chain is a ring, so the walk needs a starting point. The mask edit is thereby first by
    // choice, and the test proves the order of the rest after it.
    QWidget* w = order.first();
    // The body runs once before the test, since the walk starts on the very widget that ends it.
    // It stops after a full round or once all 17 are found, so a control missing from the chain
    // cannot make it endless.
    do {
        // The chain also holds labels, groups and other widgets that are not in the list; they are
        // passed over.
        if (order.contains(w) && !reached.contains(w)) reached << w;
        w = w->nextInFocusChain();
    } while (w != order.first() && reached.size() < order.size());
    // Names are compared instead of pointers so that a failure prints a readable order; a control
    // not reached shows as a shorter list.
    QStringList names, expected;
    for (QWidget* r : reached) names << r->objectName();
    for (QWidget* o : order) expected << o->objectName();
    EXPECT_EQ(names, expected);
}

}  // namespace
