// The general page's confirm, driven through Confirmar as the user gives it: the code checks,
// the start date, the directory's stored form, the directory test and blank codes stored as
// one blank, in their order.
#include "general_page_support.h"

#include "platform/ui/button_flat.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_date_edit.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/menu_item.h"

#include <QApplication>
#include <QTest>
#include <functional>
#include <ostream>

namespace {

// Runs each case through the real confirm button: the case prepares the page, the button is
// clicked, and messages, focus, record state and server calls are compared with the table. The
// general record is sent before the directory test, so a confirm can be refused with one record
// already stored. Checks that fail earlier send nothing. The class is declared ahead because the
// case struct's callbacks take a reference to it.
class ConfirmSequence;

// One confirm scenario. The message decides which half of the test applies: with a text, a refusal
// with its focus is expected; with nullptr, a stored record, and focusAfter is not used.
struct ConfirmCase {
    const char* name;
    std::function<void(ConfirmSequence&)> userDoes;  // on the general page, the record in edit
    const char* message;                             // shown by the confirm; nullptr: stored
    std::function<QWidget*(TfrmParamFiscal&)> focusAfter;  // where a refusal leaves the focus
    bool generalStored;                              // sent before the check that refused
    std::function<void(ConfirmSequence&)> thenHolds;
};

// GoogleTest finds this overload by its name and prints the case name in failure output. Without
// it the struct would appear as raw bytes.
void PrintTo(const ConfirmCase& c, std::ostream* os) { *os << c.name; }

// The using declarations make the fixture's members public here, because the table's lambdas and
// editBoth are not members of the class.
class ConfirmSequence : public GeneralPageTest, public ::testing::WithParamInterface<ConfirmCase> {
public:
    using GeneralPageTest::focus;
    using GeneralPageTest::frm;
    using GeneralPageTest::leave;
    using GeneralPageTest::retype;
    using FrameTest::value;
};

// The edit command puts both records in edit; the general record gets a change of its own.
void editBoth(ConfirmSequence& t)
{
    QTest::mouseClick(t.frm->sbtAlterar, Qt::LeftButton);
    // Without a change of its own the general record would have nothing to send, and a case could
    // not show whether it was stored.
    t.frm->cdsParamGeral->FieldByName("CDPICTCFIS")->SetAsString("99.99.99");
}

const ConfirmCase kCases[] = {
    {"DateMissing", [](ConfirmSequence& t) { t.retype(t.frm->dbdForaPeriodo, ""); },
     "Data inicial para notas fiscais fora do período deve ser informado.",
     [](TfrmParamFiscal& f) -> QWidget* { return f.dbdForaPeriodo; }, false, nullptr},
    {"DateInvalidStaysAndIsRefusedByTheDateEdit",
     [](ConfirmSequence& t) {
         // February has no 31st day, so the edit shows 31/02/2024 but cannot turn it into a date.
         // The text must survive two visits for the confirm to refuse it.
         t.retype(t.frm->dbdForaPeriodo, "31022024");
         t.leave(t.frm->dbdForaPeriodo);
         EXPECT_EQ(t.frm->dbdForaPeriodo->text(), "31/02/2024");  // not erased on leaving
         t.focus(t.frm->dbdForaPeriodo);
         t.leave(t.frm->dbdForaPeriodo);
         EXPECT_EQ(t.frm->dbdForaPeriodo->text(), "31/02/2024");
     },
     "\"31/02/2024\" não é uma data válida.",
     [](TfrmParamFiscal& f) -> QWidget* { return f.dbdForaPeriodo; }, false,
     [](ConfirmSequence& t) { EXPECT_EQ(t.frm->dbdForaPeriodo->text(), "31/02/2024"); }},
    {"DirectoryThatDoesNotExist",
     [](ConfirmSequence& t) {
         editBoth(t);
         t.focus(t.frm->dckUtDirVirtual);
         QTest::keyClick(t.frm->dckUtDirVirtual, Qt::Key_Space);  // unticked: the directory is tested
         // Typed after the box is unticked, because changing the box empties the directory.
         t.retype(t.frm->dbeDiretorio, "/nao/existe");
     },
     "Diretório informado é inválido.",
     [](TfrmParamFiscal& f) -> QWidget* { return f.dbeDiretorio; }, true,
     [](ConfirmSequence& t) {
         // The backslash is added before the directory is tested, so the refused text already
         // carries it.
         EXPECT_EQ(t.frm->dbeDiretorio->text(), "/nao/existe\\");
         EXPECT_EQ(t.value("SELECT CDPICTCFIS FROM PARAMGERAL").toString(), "99.99.99");
     }},
    {"VirtualDirectoryStoredWithABackslash", [](ConfirmSequence& t) { t.retype(t.frm->dbeDiretorio, "srv\\arq"); },
     nullptr, nullptr, false,
     [](ConfirmSequence& t) { EXPECT_EQ(t.value("SELECT DSDIRARQMAG FROM PARAMFISCAL").toString(), "srv\\arq\\"); }},
    {"SingleBackslashStoredEmpty", [](ConfirmSequence& t) { t.retype(t.frm->dbeDiretorio, "\\"); }, nullptr, nullptr,
     false,
     [](ConfirmSequence& t) { EXPECT_EQ(t.value("SELECT DSDIRARQMAG FROM PARAMFISCAL").toString(), ""); }},
    {"BlankCodesStoredAsOneBlank",
     [](ConfirmSequence& t) {
         editBoth(t);
         t.retype(t.frm->dbeCdTpCtPagar, "");
         t.leave(t.frm->dbeCdTpCtPagar);
         t.retype(t.frm->dbeGrupAtivPerm, "");
         t.leave(t.frm->dbeGrupAtivPerm);
     },
     nullptr, nullptr, true,
     [](ConfirmSequence& t) {
         EXPECT_EQ(t.value("SELECT CDTPCTPAGAR FROM PARAMFISCAL").toString(), " ");
         EXPECT_EQ(t.value("SELECT CDGRPRODAPER FROM PARAMFISCAL").toString(), " ");
         EXPECT_EQ(t.value("SELECT CDPICTCFIS FROM PARAMGERAL").toString(), "99.99.99");
     }},
    {"CodeInTheFocusedEditCheckedAgain", [](ConfirmSequence& t) { t.retype(t.frm->dbeGrupAtivPerm, "9"); },
     "Grupo não cadastrado", [](TfrmParamFiscal& f) -> QWidget* { return f.dbeGrupAtivPerm; }, false,
     nullptr},
    {"RiceOperationTypeCheckedOnEveryConfirm",
     [](ConfirmSequence& t) {
         t.frm->cdsParamFiscal->Edit();
         t.frm->cdsParamFiscal->FieldByName("CDTPOPANTIARROZ")->SetAsString("50");  // an exit type
         // Moving the focus away shows the difference from the group code above: the rice
         // operation type is looked up even when its edit is not focused.
         t.focus(t.frm->dbeDiretorio);
     },
     "Tipo de Operação não cadastrado.",
     [](TfrmParamFiscal& f) -> QWidget* { return f.dbeTpOperAntArroz; }, false, nullptr},
};

TEST_P(ConfirmSequence, ThroughTheConfirmButton)
{
    const ConfirmCase& c = GetParam();
    openPage();
    frm->mnuParamGer->trigger();  // as the user comes to the page: its toolbar set for it
    flush();
    c.userDoes(*this);
    ASSERT_TRUE(frm->cdsParamFiscal->IsEditing());
    ASSERT_TRUE(frm->sbtConfirmar->Enabled());
    // Nothing may have been reported before the click, so that the messages compared below belong
    // to the confirm alone.
    ASSERT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();

    QTest::mouseClick(frm->sbtConfirmar, Qt::LeftButton);
    if (c.message) {
        EXPECT_EQ(errors(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(QApplication::focusWidget(), c.focusAfter(*frm));
        EXPECT_TRUE(frm->cdsParamFiscal->IsEditing());
        EXPECT_EQ(calls("SetParamFiscal"), 0);
    } else {
        EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
        EXPECT_FALSE(frm->cdsParamFiscal->IsEditing());
        EXPECT_EQ(calls("SetParamFiscal"), 1);
    }
    // False covers two situations: a check refused before the general record was sent, or the
    // confirm succeeded but that record had no change.
    EXPECT_EQ(calls("SetParamGeral"), c.generalStored ? 1 : 0);
    if (c.thenHolds) c.thenHolds(*this);
}

// Case names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, ConfirmSequence, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
