// The tax row and the lists of the report page: settings, tab order and focus.
#include "report_page_support.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/colors.h"

#include <QLabel>

namespace {

TEST_F(ReportPageTest, TaxRowSettings)
{
    EXPECT_EQ(frm->lblFilImposto->text(), "&Imposto");
    EXPECT_TRUE(frm->lblFilImposto->font().bold());
    EXPECT_EQ(frm->medCdImposto->EditMaskText(), "99;0; ");
    EXPECT_EQ(frm->medCdImposto->maxLength(), 2);
    EXPECT_EQ(Color(frm->medCdImposto), clInfoBk);
    EXPECT_FALSE(frm->edtNmImposto->isEnabled());
    EXPECT_EQ(Color(frm->edtNmImposto), clBtnFace);
    EXPECT_EQ(frm->btpImposto->Hint(), "Pesquisar");
    EXPECT_EQ(frm->btpImposto->Title(), "Imposto");
    EXPECT_EQ(frm->btpImposto->Associate(), frm->medCdImposto);
    EXPECT_EQ(frm->btpImposto->DataSource(), frm->dtsPesqImposto);
    EXPECT_EQ(frm->findChild<TClientDataSet*>("cdsPesqImposto"), frm->cdsPesqImposto);
    // A click on one of these buttons must leave the focus where it is. If the focus moved,
    // leaving and entering the controls would check the tax again and reload the chosen list in
    // the middle of a command.
    for (QWidget* w : std::initializer_list<QWidget*>{frm->btpImposto, frm->sbtSelecDir, frm->sbtTodosDir,
                                                      frm->sbtSelectEsq, frm->sbtTodosEsq})
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();

    // Letters are refused, two digits at most.
    typeTax("a1b23", false);
    // Of "a1b23" the letters are dropped, 1 and 2 are taken and 3 no longer fits. The field is not
    // left, so no tax check runs here.
    EXPECT_EQ(frm->medCdImposto->Text(), "12");
}

TEST_F(ReportPageTest, TabGoesFromTheTaxFieldToTheAvailableAndThenTheChosenList)
{
    // A single digit is filled up to two on leaving the field: "1" becomes "01".
    typeTax("1");
    EXPECT_EQ(QApplication::focusWidget(), frm->lsbExistentes);
    EXPECT_EQ(frm->medCdImposto->Text(), "01");
    EXPECT_EQ(frm->edtNmImposto->text(), "ICMS");
    // Leaving the field and entering the list area each check the tax anew.
    EXPECT_EQ(calls("GetImposto"), 2);
    // Each of the two checks also loads the choices of the tax once.
    EXPECT_EQ(calls("GetRelatImpos"), 2);
    QStringList names;
    for (const QString& code : stored("01")) names << nameOf(code);
    EXPECT_EQ(frm->lsbEscolhidos->ItemsList(), names);
    // lsbCodigo holds the codes of the entries in lsbEscolhidos, row by row, so both must have the
    // same order.
    EXPECT_EQ(frm->lsbCodigo, stored("01"));

    // The arrow buttons take no focus from the list.
    QTest::mouseClick(frm->sbtSelectEsq, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), frm->lsbExistentes);

    QTest::keyClick(frm->lsbExistentes, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), frm->lsbEscolhidos);
    // Entering the chosen list loads the choices once more, the third load in all.
    EXPECT_EQ(calls("GetRelatImpos"), 3);
    for (TButtonFlat* b : {frm->sbtSelecDir, frm->sbtTodosDir, frm->sbtSelectEsq, frm->sbtTodosEsq})
        EXPECT_TRUE(b->Enabled()) << b->objectName().toStdString();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

TEST_F(ReportPageTest, EnteringTheTaxFieldEmptiesTheChosenListAndLeavingItReloadsTheSameChoices)
{
    typeTax("01");
    const QStringList before = frm->lsbEscolhidos->ItemsList();
    // With no choices at the start, the emptying and the reloading below would prove nothing.
    ASSERT_FALSE(before.isEmpty());
    clickInto(frm->medCdImposto);
    EXPECT_TRUE(frm->lsbEscolhidos->ItemsList().isEmpty());
    for (TButtonFlat* b : {frm->sbtSelecDir, frm->sbtTodosDir, frm->sbtSelectEsq, frm->sbtTodosEsq})
        EXPECT_FALSE(b->Enabled()) << b->objectName().toStdString();
    const int loads = calls("GetRelatImpos");
    QTest::keyClick(frm->medCdImposto, Qt::Key_Tab);
    // Two loads again: one for leaving the tax field and one for entering the list area.
    EXPECT_EQ(calls("GetRelatImpos"), loads + 2);
    EXPECT_EQ(frm->lsbEscolhidos->ItemsList(), before);
}

// Tax 10 is known but has no stored reports. The check succeeds, so adding is allowed, while both
// remove buttons have nothing to work on.
TEST_F(ReportPageTest, TaxWithoutChoicesLeavesTheRemoveButtonsDisabled)
{
    typeTax("10");
    EXPECT_EQ(frm->edtNmImposto->text(), "INSS");
    EXPECT_EQ(frm->lsbEscolhidos->Count(), 0);
    EXPECT_FALSE(frm->sbtSelectEsq->Enabled());
    EXPECT_FALSE(frm->sbtTodosEsq->Enabled());
    EXPECT_TRUE(frm->sbtSelecDir->Enabled());
    EXPECT_TRUE(frm->sbtTodosDir->Enabled());
}

}  // namespace
