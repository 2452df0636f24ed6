// The tax check of the report page: blank and unknown taxes, failures and the search.
#include "report_page_support.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/progress_window.h"

namespace {

// The message must match these texts in full, because the tests compare whole lists of errors and
// not parts of them.
const QString kVazio = QStringLiteral("Imposto deve ser informado.");
const QString kNaoCadastrado = QStringLiteral("Imposto não cadastrado.");

// Used after every outcome that leaves no tax loaded: without one, none of the four move buttons
// may act on the lists. The object name in the failure tells which button was left enabled.
void expectArrowsDisabled(TfrmParamFiscal* frm)
{
    for (TButtonFlat* b : {frm->sbtSelecDir, frm->sbtTodosDir, frm->sbtSelectEsq, frm->sbtTodosEsq})
        EXPECT_FALSE(b->Enabled()) << b->objectName().toStdString();
}

// Into which list the user clicks after leaving the blank tax field.
class BlankTax : public ReportPageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BlankTax, LeavingShowsNothingClickingIntoAListAsksForTheTax)
{
    typeTax(QString(), false);
    TListBox* list = GetParam() ? frm->lsbEscolhidos : frm->lsbExistentes;
    clickInto(list);
    // Comparing the whole list also fails when the same message comes twice, not just when it is
    // missing.
    EXPECT_EQ(errors(), QStringList{kVazio});
    EXPECT_EQ(QApplication::focusWidget(), frm->medCdImposto);
    // A blank code is turned down before the server is asked, so its log holds no lookup at all.
    EXPECT_EQ(calls("GetImposto"), 0);
    EXPECT_EQ(frm->lsbEscolhidos->Count(), 0);
    expectArrowsDisabled(frm);
}

// The suffix replaces the bare index, so a failing case is listed as /Chosen (true) or /Available
// (false).
INSTANTIATE_TEST_SUITE_P(Lists, BlankTax, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Chosen" : "Available"); });

TEST_F(ReportPageTest, LeavingABlankTaxFieldWithTabShowsNothingOnLeavingAndAsksOnEnteringTheList)
{
    typeTax(QString());
    // The exit accepts the blank field; the list area then asks for the tax once.
    EXPECT_EQ(errors(), QStringList{kVazio});
    EXPECT_EQ(QApplication::focusWidget(), frm->medCdImposto);
}

TEST_F(ReportPageTest, UnknownTaxIsReportedOnceAndNothingIsLoaded)
{
    typeTax("01");
    // The list has to be filled first; otherwise the zero count after the unknown tax would prove
    // nothing.
    ASSERT_GT(frm->lsbEscolhidos->Count(), 0);
    ASSERT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    typeTax("99");
    EXPECT_EQ(errors(), QStringList{kNaoCadastrado});
    EXPECT_EQ(QApplication::focusWidget(), frm->medCdImposto);
    EXPECT_TRUE(frm->edtNmImposto->text().isEmpty());
    EXPECT_EQ(frm->lsbEscolhidos->Count(), 0);
    // The count runs from the start of the server: tax 01 made two calls, so a total of 2 means
    // that 99 added none.
    EXPECT_EQ(calls("GetRelatImpos"), 2);  // only those of the tax 01
    expectArrowsDisabled(frm);
    EXPECT_EQ(ShowAviWindow(), nullptr);

    // Entering a list area with the unknown code reports it again.
    clickInto(frm->lsbEscolhidos);
    // errors() gathers the messages of the whole test, so the second report is seen as a list of
    // two.
    EXPECT_EQ(errors(), (QStringList{kNaoCadastrado, kNaoCadastrado}));
    EXPECT_EQ(QApplication::focusWidget(), frm->medCdImposto);
}

// What fails while the tax is checked: reading its choices (0), or the tax itself
// because the server went away (1).
class FailingCheck : public ReportPageTest, public ::testing::WithParamInterface<int> {};

TEST_P(FailingCheck, LeavesTheListsEmptyAndTheFocusInTheTaxField)
{
    typeTax("01", false);
    // The Tab is sent separately below, so that the failure falls between typing the code and
    // checking it. Renaming the table breaks the reading of the choices but leaves the tax itself
    // readable.
    if (GetParam() == 0) exec("ALTER TABLE RELATIMPOS RENAME TO RELATIMPOS_FORA");
    else server->stop();
    QTest::keyClick(frm->medCdImposto, Qt::Key_Tab);
    // The two causes give different texts, so just the number of messages is checked, and the text
    // is printed on a mismatch.
    EXPECT_EQ(errors().size(), 1) << errors().join('\n').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), frm->medCdImposto);
    EXPECT_EQ(frm->lsbEscolhidos->Count(), 0);
    EXPECT_TRUE(frm->lsbCodigo.isEmpty());
    expectArrowsDisabled(frm);
    EXPECT_EQ(ShowAviWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Causes, FailingCheck, ::testing::Values(0, 1), [](const auto& info) {
    return std::string(info.param == 0 ? "ChoicesUnreadable" : "StoppedServer");
});

TEST_F(ReportPageTest, SearchPickFillsCodeAndAbbreviationAndLoadsNothingUntilTheFieldIsLeft)
{
    typeTax("01");
    ASSERT_GT(frm->lsbEscolhidos->Count(), 0);
    // Typing 01 has already called both methods, so the later checks compare against these
    // starting counts.
    const int taxes = calls("GetImposto");
    const int loads = calls("GetRelatImpos");
    // Created after tax 01 was loaded, so that the progress window of that load is not counted.
    ProgressSpy progress;
    // The answer is prepared before the click, because the click is what opens the search dialog.
    // Rows count from zero.
    dialogs.pickRow(4);  // the fifth tax of the list: 05 ISS
    QTest::mouseClick(frm->btpImposto, Qt::LeftButton);

    ASSERT_FALSE(dialogs.calls().isEmpty());
    EXPECT_EQ(dialogs.calls().last().pick.title, "Imposto");
    EXPECT_EQ(dialogs.calls().last().pick.rows.size(), 15);
    QStringList titles;
    for (const PickColumn& c : dialogs.calls().last().pick.columns) titles << c.title;
    EXPECT_EQ(titles, (QStringList{"Código", "Sigla"}));
    EXPECT_EQ(progress.shown.size(), 1);
    // value(0) gives an empty text when nothing was shown, so the check fails instead of reading
    // past the end.
    EXPECT_TRUE(progress.shown.value(0).endsWith(": Carregando dados do servidor...")) << progress.shown.value(0).toStdString();
    EXPECT_EQ(frm->medCdImposto->Text(), "05");
    EXPECT_EQ(frm->edtNmImposto->text(), "ISS");
    EXPECT_EQ(QApplication::focusWidget(), frm->medCdImposto);
    // One search costs one reading of the tax list, and writing the picked code into the field
    // adds no further lookup.
    EXPECT_EQ(calls("GetImposto"), taxes + 1);
    EXPECT_EQ(calls("GetRelatImpos"), loads);
    // The choices of 01 must be gone as soon as the code reads 05, or they would pass for those of
    // the new tax.
    EXPECT_EQ(frm->lsbEscolhidos->Count(), 0);
    expectArrowsDisabled(frm);

    QTest::keyClick(frm->medCdImposto, Qt::Key_Tab);
    // Leaving the field now does the load that the pick held back: two calls, the same number tax
    // 01 needs.
    EXPECT_EQ(calls("GetRelatImpos"), loads + 2);
    EXPECT_EQ(frm->lsbCodigo, stored("05"));
    EXPECT_EQ(frm->edtNmImposto->text(), "ISS");
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

}  // namespace
