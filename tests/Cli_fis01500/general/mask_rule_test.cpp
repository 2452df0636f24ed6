// The classification mask is tested when its edit is left, and only while it is edited.
#include "general_page_support.h"

#include "platform/lib/errors.h"
#include "platform/ui/db_edit.h"

#include <QApplication>

namespace {

struct MaskCase {
    const char* mask;
    const char* failure;  // catalogue text; nullptr when accepted
};

// The texts are compared whole, so the blanks at their ends count.
const char* const kPontoInf = "Máscara informada não pode começar ou terminar com ( . ).  ";
const char* const kDoisPonto = "Máscara informada não pode ter ( .. ). ";
const char* const kMaior = "Máscara inválida. Nº de caracteres válidos (9 ou a) deve ser menor ou igual a 10.";
const char* const kNiveis = "Máscara informada deve ter no máximo 9 níveis.";

// The order of the rules shows where a mask breaks two: "9..9." reports the end point, not the
// double one. Ten single 9s are 10 valid characters, still allowed, but 10 levels, so the level
// rule fails; one more "a" makes 11 and the length rule answers first. Capital A and x are not
// counted.
const MaskCase kCases[] = {
    {"9999.99.99", nullptr},
    {"aaaaa.99999", nullptr},
    {".99", kPontoInf},
    {"99.", kPontoInf},
    {".", kPontoInf},
    {" .99", nullptr},  // a blank first: no point at the start
    {"99..99", kDoisPonto},
    {"9..9.", kPontoInf},  // the first rule broken wins
    {"99999.999999", kMaior},
    {"AAAAAAAAAAAA", nullptr},
    {"xx-xx", nullptr},
    {"9.9.9.9.9.9.9.9.9", nullptr},
    {"9.9.9.9.9.9.9.9.9.9", kNiveis},
    {"9.9.9.9.9.9.9.9.9.9a", kMaior},
    {"   ", nullptr},
};

TEST_F(GeneralPageTest, MaskRuleCaseTable)
{
    openPage({"UPDATE PARAMGERAL SET CDPICTCFIS = NULL"});
    ASSERT_TRUE(frm->dbePictCFis->isEnabled());
    for (const MaskCase& c : kCases) {
        SCOPED_TRACE(c.mask);
        // A refused case expects exactly one message, so those of earlier cases must be gone.
        dialogs.clear();
        retype(frm->dbePictCFis, QString::fromUtf8(c.mask));
        // The loop neither posts nor cancels, so the cases share one edit of the record and each
        // mask replaces the last.
        ASSERT_EQ(frm->cdsParamGeral->State(), DataSetState::Edit);
        leave(frm->dbePictCFis);
        if (c.failure) {
            EXPECT_EQ(errors(), QStringList{QString::fromUtf8(c.failure)});
            // A refused mask keeps the focus in its edit; an accepted one lets Tab move on.
            EXPECT_EQ(QApplication::focusWidget(), frm->dbePictCFis);
        } else {
            EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
            EXPECT_NE(QApplication::focusWidget(), frm->dbePictCFis);
        }
        // The typed text stays as typed, accepted or not.
        EXPECT_EQ(frm->cdsParamGeral->FieldByName("CDPICTCFIS")->AsString(), QString::fromUtf8(c.mask));
    }
}

TEST_F(GeneralPageTest, MaskRuleRestsWhileTheGeneralRecordIsBrowsed)
{
    openPage();
    ASSERT_EQ(frm->cdsParamGeral->State(), DataSetState::Browse);
    // Set without keys, so the record stays browsed while the edit holds a mask that would be
    // refused.
    frm->dbePictCFis->setText("..");
    EXPECT_NO_THROW(frm->dbePictCFisExit(frm->dbePictCFis));
    EXPECT_TRUE(errors().isEmpty());

    frm->cdsParamGeral->Edit();
    frm->dbePictCFis->setText("..");
    // The exit handler is called directly so that its abort reaches the test. ".." breaks both
    // point rules, and the one on the first and last character is reported.
    EXPECT_THROW(frm->dbePictCFisExit(frm->dbePictCFis), EAbort);
    EXPECT_EQ(lastError(), QString::fromUtf8(kPontoInf));
}

}  // namespace
