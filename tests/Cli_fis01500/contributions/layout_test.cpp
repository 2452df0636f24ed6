// The contributions page as built, before any record is loaded: groups, captions, items,
// tab order and the initial state of its inputs.
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/colors.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_combo_box.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/page_control.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Builds the form afresh for each test and compares what the constructor leaves on the
// contributions page with literal captions, item lists, names and states. Controls are reached
// through the form's public members or by object name through child(), so renaming either side of
// a control breaks these tests. The texts are compared to the character, with mnemonic ampersands
// and doubled blanks included. The first test also shows the form, because it compares positions
// that need a finished layout.
const QStringList kAjustes{
    "01 - Ajuste Oriundo de Ação Judicial",
    "02 - Ajuste Oriundo de Processo Administrativo",
    "03 - Ajuste Oriundo da Legislação Tributária",
    "04 - Ajuste Oriundo Especificamente do RTT",
    "05 - Ajuste Oriundo de Outras Situações",
    "06 - Estorno",
    "07 - Ajuste da CPRB: Adoção do Regime de Caixa.",
    "08 - Ajuste da CPRB: Diferimento de Valores a Recolher no Período.",
    "09 - Ajuste da CPRB: Adição de Valores Diferidos em Período(s) Anterior(es).",
};

// Collects the item texts by index, so one comparison covers count, order and wording together. A
// combo without items gives an empty list.
QStringList itemsOf(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

class ContributionsLayoutTest : public ::testing::Test {
protected:
    // The form belongs to the fixture and dies with it, so widget pointers taken in a test are
    // valid until the end of that test.
    void SetUp() override { frm = std::make_unique<TfrmParamFiscal>(); }
    template <class T>
    T* child(const char* name) const
    {
        // The search starts at the contributions page and covers all levels below it. A control
        // that has moved to another page is therefore not found, even if its name is unchanged.
        T* w = frm->tshParamContr->findChild<T*>(QString::fromLatin1(name));
        // This is EXPECT and not ASSERT because a fatal assertion needs a function that returns
        // void. The null pointer still reaches the caller, which has to check it before use.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::unique_ptr<TfrmParamFiscal> frm;
};

TEST_F(ContributionsLayoutTest, GroupsInVisualOrderWithExactBoldCaptionsInsideABorderlessScrollArea)
{
    EXPECT_EQ(frm->tshParamContr->Caption(), "Parâmetros &Contribuições");
    auto* scroll = frm->tshParamContr->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);

    const QList<std::pair<QGroupBox*, QString>> groups{
        {frm->grbDevolucaoVenda, "Devolução de Venda"},
        {frm->grbAjusteAutomatico, "Ajuste Automático Sped Contribuições  (Dif. Arredondamento)"},
        {frm->grbDiferimento, "Diferimento - Operações para Órgãos Públicos"},
        {frm->grbCreditoAnterior, "Crédito Anterior"},
        {frm->grbNfEstorno, "NF de Estorno de Cancelamento"},
        {frm->grbAjusteICMS, "ICMS Reduz a Base de Cálculo do PIS/COFINS"},
    };
    // The vertical positions below mean something after the page is active, the form is shown and
    // the pending layout events have run, so these four statements must stay ahead of the loop.
    frm->resize(900, 1400);
    frm->pgcPadrao->SetActivePage(frm->tshParamContr);
    frm->show();
    QCoreApplication::processEvents();
    // Starting at -1 lets a first group at y = 0 pass. After that each top must be strictly
    // greater: tops of 0, 120 and 120 would fail at the third group.
    int previousTop = -1;
    for (const auto& [group, title] : groups) {
        ASSERT_NE(group, nullptr);
        // Two levels up, because QScrollArea places its content widget inside the viewport and the
        // groups are children of that content widget. A further container in between would break
        // this line.
        EXPECT_EQ(group->parentWidget()->parentWidget(), scroll->viewport());
        EXPECT_EQ(group->title(), title);
        EXPECT_TRUE(group->font().bold()) << title.toStdString();
        EXPECT_GT(group->y(), previousTop) << title.toStdString();
        previousTop = group->y();
    }
    // The two sides of the automatic adjustment are untitled groups inside it.
    for (QGroupBox* side : {frm->GroupBox1, frm->GroupBox2}) {
        EXPECT_EQ(side->parentWidget(), frm->grbAjusteAutomatico);
        EXPECT_TRUE(side->title().isEmpty());
    }
}

TEST_F(ContributionsLayoutTest, CaptionsAndLabelsAreExactAndBold)
{
    // Ampersands choose the Alt key and are part of text(). The two adjustment descriptions read
    // the same on screen but differ here: one marks the D, the other the first i of "Descrição".
    // The double blank before "Dedução" and the two trailing blanks of dckAjusteICMS count as
    // well.
    const QList<std::pair<const char*, QString>> texts{
        {"lblDevolContrib", "Forma de &Escrituração Sped Contribuições"},
        {"dckAjustAut", "Gera Ajuste Crédito"},
        {"lblDsAjusAut", "&Descrição do Ajuste"},
        {"dckAjustAutDeb", "Gera Ajuste Débito"},
        {"Label3", "Descr&ição do Ajuste"},
        {"dckUtCredDiferido", "Utiliza Controle de Diferimento"},
        {"lblTpApropCredAnt", "Tipo de Apro&priação do Crédito Anterior (Apuração)"},
        {"dckGeraNfEstDD", "Gera NF de Estorno de Cancelamento como  Dedução no SPED Contribuições e Apuração"},
        {"lblDsDeduNfEst", "De&scrição da Dedução"},
        {"dckAjusteICMS",
         "Gera Ajuste Automático de Redução da Base de Cálculo com o Valor do ICMS das Inscrições da Empresa  "},
        {"lblCST", "CS&T"},
        {"lblContaContabil", "Co&nta Contábil"},
    };
    for (const auto& [name, text] : texts) {
        // Looked up as plain QWidget because the table mixes labels and check boxes.
        QWidget* w = child<QWidget>(name);
        ASSERT_NE(w, nullptr);
        // QLabel and QAbstractButton have no common base that offers text(), so the label cast is
        // tried first and the rest are taken as buttons. An entry of a third kind, such as a line
        // edit, would give a null pointer here and needs its own branch.
        const QString shown = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                       : qobject_cast<QAbstractButton*>(w)->text();
        EXPECT_EQ(shown, text) << name;
        EXPECT_TRUE(w->font().bold()) << name;
    }
    // The inputs themselves are not bold.
    for (QWidget* input : {static_cast<QWidget*>(frm->cbbAjustAutSped), static_cast<QWidget*>(frm->dbeDsAjustAut),
                           static_cast<QWidget*>(frm->dbeCst), static_cast<QWidget*>(frm->edtDsContCtbl)})
        EXPECT_FALSE(input->font().bold()) << input->objectName().toStdString();
}

TEST_F(ContributionsLayoutTest, ComboItemsAndStyles)
{
    // The credit and the debit combo are held to the same list, so a change to one set of
    // adjustment codes has to be made in both.
    EXPECT_EQ(itemsOf(frm->cbbAjustAutSped), kAjustes);
    EXPECT_EQ(itemsOf(frm->cbbAjustAutSpedDeb), kAjustes);
    EXPECT_EQ(itemsOf(frm->dbTpApropCredAnt), (QStringList{"Automático", "Manual"}));
    EXPECT_EQ(itemsOf(frm->dbDevolVendSped),
              (QStringList{"1 - Ajuste Da Contribuição. Registro (M220)", "2 - Nota fiscal.  Registros (C100/C170)"}));
    EXPECT_EQ(frm->cbbAjustAutSped->Style(), csDropDownList);
    EXPECT_EQ(frm->cbbAjustAutSpedDeb->Style(), csDropDownList);
    EXPECT_EQ(frm->dbTpApropCredAnt->Style(), csDropDownList);
    // The one combo of the four with csDropDown, which is why the styles are compared one by one.
    EXPECT_EQ(frm->dbDevolVendSped->Style(), csDropDown);

    // Pairs an object name with the column the combo edits. All four must hang on dtsParamFiscal,
    // since a right column name on another source would edit a different record.
    struct Bound { QString control, field; };
    for (const Bound& b : {Bound{"dbDevolVendSped", "IDDEVOLNCUMUSPED"}, Bound{"cbbAjustAutSped", "CDAJUSTE"},
                           Bound{"cbbAjustAutSpedDeb", "CDAJUSTEDEB"}, Bound{"dbTpApropCredAnt", "IDTPCREDANTCONT"}}) {
        auto* combo = frm->findChild<TDBComboBox*>(b.control);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->DataField(), b.field);
        EXPECT_EQ(combo->DataSource(), frm->dtsParamFiscal);
    }
}

TEST_F(ContributionsLayoutTest, TabOrderRunsThroughTheGroupsInTheirOwnOrder)
{
    // The focus chain is a ring, so starting at dbTpApropCredAnt merely fixes where the comparison
    // begins. The list has to begin with the same control as the walk below.
    const QStringList expected{"dbTpApropCredAnt", "dbDevolVendSped", "dckAjustAut", "cbbAjustAutSped",
                               "dbeDsAjustAut", "dckAjustAutDeb", "cbbAjustAutSpedDeb", "dbeDsAjustAutDeb",
                               "dckUtCredDiferido", "dckAjusteICMS", "dbeCst", "edtDsCST", "dbeContCtbl",
                               "edtDsContCtbl", "dckGeraNfEstDD", "dbeDsDedNfEst"};
    QStringList chain;
    QWidget* w = frm->dbTpApropCredAnt;
    // The test comes after the step because the walk starts on the widget that also ends it. It
    // stops when the ring closes or the 16 names are found, so a control missing from the chain
    // gives a shorter list and not an endless loop.
    do {
        // Qt's chain also runs through widgets that take no focus, such as labels and group boxes,
        // and those are skipped. A name met twice keeps its first position.
        if (expected.contains(w->objectName()) && !chain.contains(w->objectName())) chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != frm->dbTpApropCredAnt && chain.size() < expected.size());
    EXPECT_EQ(chain, expected);
    // The search buttons are not in the tab order.
    EXPECT_EQ(frm->btnCST->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(frm->btnContCtbl->focusPolicy(), Qt::NoFocus);
}

TEST_F(ContributionsLayoutTest, InitialStatesOfTheInputs)
{
    // The casts give the braced list a single element type, which the loop needs to deduce it from
    // members of different classes.
    for (QWidget* w : {static_cast<QWidget*>(frm->cbbAjustAutSped), static_cast<QWidget*>(frm->dbeDsAjustAut),
                       static_cast<QWidget*>(frm->cbbAjustAutSpedDeb), static_cast<QWidget*>(frm->dbeDsAjustAutDeb),
                       static_cast<QWidget*>(frm->dckAjusteICMS)})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(frm->dbeDsDedNfEst->isEnabled());
    for (QWidget* w : {static_cast<QWidget*>(frm->dbeCst), static_cast<QWidget*>(frm->dbeContCtbl),
                       static_cast<QWidget*>(frm->edtDsCST), static_cast<QWidget*>(frm->edtDsContCtbl)}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // These four inputs are expected to look disabled too, with the button face colour as
        // background. For dbeDsDedNfEst above, just the disabled state is checked.
        EXPECT_EQ(Color(w), clBtnFace) << w->objectName().toStdString();
    }
    EXPECT_FALSE(frm->btnCST->isEnabled());
    EXPECT_FALSE(frm->btnContCtbl->isEnabled());
    EXPECT_EQ(frm->btnCST->Title(), "Código de Situação Tributária (CST)");
    EXPECT_EQ(frm->btnCST->EmptyError(), "Não há CST cadastrado.");
    // Each search button is tied to the input that holds the code, not to the edtDs field that
    // goes with it.
    EXPECT_EQ(frm->btnCST->Associate(), frm->dbeCst);
    EXPECT_EQ(frm->btnContCtbl->Title(), "Conta Contábil");
    EXPECT_EQ(frm->btnContCtbl->EmptyError(), "Não há conta contábil cadastrada.");
    EXPECT_EQ(frm->btnContCtbl->Associate(), frm->dbeContCtbl);
}

}  // namespace
