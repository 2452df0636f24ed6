// Check boxes switching their dependent inputs on and off, without touching stored values.
#include "contributions_fixture.h"

#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/colors.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_combo_box.h"
#include "platform/ui/db_edit.h"

#include <map>

namespace {

// Checks that four check boxes switch and colour the inputs depending on them, while the codes and
// descriptions in those inputs stay stored. rules() describes each box as a table row built from
// the open screen, and one test walks every row through ticked and unticked values, first by
// setting the flag field and then by calling the click handler. Other tests click real boxes on a
// browsed record. The last one works over an emptied table and so builds on FrameTest, because the
// setup of ContributionsTest demands a record.
struct Rule {
    const char* flag;
    TDBCheckBox* box;
    void (TfrmParamFiscal::*click)(QObject*);
    QList<QWidget*> followers;  // enabled exactly when ticked
    QList<QWidget*> marked;     // clInfoBk when ticked, clWindow otherwise
    QList<QWidget*> untouched;  // keep their state and colour
    QList<std::pair<const char*, QString>> kept;  // values that unticking leaves stored
};

QList<Rule> rules(TfrmParamFiscal* f)
{
    using F = TfrmParamFiscal;
    // The rows hold pointers to widgets of the given screen, so they are usable only while it
    // exists. In the two adjustment rows the description edit is a follower but not marked: it is
    // enabled with the combo yet keeps its colour.
    return {
        {"IDGERAJUSAUTSPED", f->dckAjustAut, &F::dckAjustAutClick, {f->cbbAjustAutSped, f->dbeDsAjustAut},
         {f->cbbAjustAutSped}, {}, {{"CDAJUSTE", "07"}, {"DSGERAJUSAUTSPED", "Ajuste de crédito"}}},
        {"IDGERAJAUTSPEDDB", f->dckAjustAutDeb, &F::dckAjustAutDebClick, {f->cbbAjustAutSpedDeb, f->dbeDsAjustAutDeb},
         {f->cbbAjustAutSpedDeb}, {}, {{"CDAJUSTEDEB", "08"}, {"DSAJAUTSPEDDEB", "Ajuste de débito"}}},
        {"IDGERANFESTDD", f->dckGeraNfEstDD, &F::dckGeraNfEstDDClick, {f->dbeDsDedNfEst}, {f->dbeDsDedNfEst}, {},
         {{"DSDEDUCAOEST", "Dedução do estorno"}}},
        {"IDREDUZBCICMS", f->dckAjusteICMS, &F::dckAjusteICMSClick, {f->dbeCst, f->btnCST, f->dbeContCtbl, f->btnContCtbl},
         {f->dbeCst, f->dbeContCtbl}, {f->edtDsCST, f->edtDsContCtbl},
         {{"CDCSTAJBCICMS", "02"}, {"CDCONTCTBLAJICMS", "2102020001"}}},
    };
}

TEST_F(ContributionsTest, EachBoxEnablesAndMarksItsInputsAndKeepsTheStoredValues)
{
    for (const Rule& r : rules(frm)) {
        const std::string name = r.flag;
        // Taken once before the first step, so every later step is compared with the starting
        // state and not with the one before it.
        std::map<QWidget*, std::pair<bool, TColor>> before;
        for (QWidget* m : r.untouched) before[m] = {m->isEnabled(), Color(m)};

        struct Step { QVariant value; bool ticked; };
        // Ticked and unticked values alternate, so each step has to switch something. "S" and "s"
        // both tick; "N", null and an unknown "X" all untick.
        for (const Step& s : {Step{"S", true}, Step{"N", false}, Step{"S", true}, Step{QVariant(), false},
                              Step{"s", true}, Step{"X", false}}) {
            const std::string label = name + " = '" + s.value.toString().toStdString() + "'";
            setValues({{r.flag, s.value}});
            // The rule also runs when called, as after a load.
            for (bool called : {false, true}) {
                // The first pass sees only the effect of the field change; the second calls the
                // handler as well and must find the same result, so running the rule twice is
                // harmless.
                if (called) (frm->*r.click)(r.box);
                EXPECT_EQ(r.box->Checked(), s.ticked) << label;
                for (QWidget* m : r.followers)
                    EXPECT_EQ(m->isEnabled(), s.ticked) << label << " " << m->objectName().toStdString();
                for (QWidget* m : r.marked) EXPECT_EQ(Color(m), s.ticked ? clInfoBk : clWindow) << label;
                for (QWidget* m : r.untouched) {
                    EXPECT_EQ(m->isEnabled(), before[m].first) << label;
                    EXPECT_EQ(Color(m), before[m].second) << label;
                }
            }
            // A ticked step writes the values that the following unticked step must still find.
            // The list starts with a ticked step, so they are in place before the first
            // comparison.
            if (s.ticked) {
                for (const auto& [f, v] : r.kept) field(f)->SetValue(v);
            } else {
                for (const auto& [f, v] : r.kept) EXPECT_EQ(field(f)->AsString(), v) << label << " " << f;
            }
        }
        // Unticked, the values are stored with the record.
        setValues({{r.flag, "N"}});
        // The last step left "X" in the flag, so "N" is set before the post and is what the table
        // must return.
        cds->Post();
        ASSERT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
        for (const auto& [f, v] : r.kept)
            EXPECT_EQ(value(QStringLiteral("SELECT %1 FROM PARAMFISCAL").arg(f)).toString(), v) << name << " " << f;
        EXPECT_EQ(value(QStringLiteral("SELECT %1 FROM PARAMFISCAL").arg(r.flag)).toString(), "N") << name;
    }
}

TEST_F(ContributionsTest, AdjustmentDescriptionsNeverChangeColour)
{
    for (const char* flag : {"IDGERAJUSAUTSPED", "IDGERAJAUTSPEDDB"})
        for (const char* v : {"S", "N", "S"}) setValues({{flag, v}});
    // Both flags end on "S", the state in which the combos beside these edits turn clInfoBk.
    EXPECT_EQ(Color(frm->dbeDsAjustAut), clWindow);
    EXPECT_EQ(Color(frm->dbeDsAjustAutDeb), clWindow);
}

TEST_F(ContributionsTest, ClickingABoxOnTheBrowsedRecordStartsTheEditAndSwitchesItsInputs)
{
    // The sample record generates the cancellation-reversal deduction.
    ASSERT_TRUE(frm->dckGeraNfEstDD->Checked());
    // Runs the rule once by hand, so the inputs agree with the ticked box before the click is
    // tried.
    frm->dckGeraNfEstDDClick(frm->dckGeraNfEstDD);
    ASSERT_TRUE(frm->dbeDsDedNfEst->isEnabled());
    const QString description = field("DSDEDUCAOEST")->AsString();
    // An empty description would make the later comparison pass even if unticking had erased it.
    ASSERT_FALSE(description.isEmpty());

    // One click has to do three things: start the edit, store "N" and switch the input off.
    frm->dckGeraNfEstDD->click();
    EXPECT_EQ(cds->State(), DataSetState::Edit);
    EXPECT_EQ(field("IDGERANFESTDD")->AsString(), "N");
    EXPECT_FALSE(frm->dbeDsDedNfEst->isEnabled());
    EXPECT_EQ(Color(frm->dbeDsDedNfEst), clWindow);
    EXPECT_EQ(field("DSDEDUCAOEST")->AsString(), description);

    frm->dckAjusteICMS->click();  // the sample has it ticked
    EXPECT_EQ(field("IDREDUZBCICMS")->AsString(), "N");
    EXPECT_FALSE(frm->dbeCst->isEnabled());
    EXPECT_FALSE(frm->btnContCtbl->isEnabled());
    // The second click comes with the edit already open and must restore both the state and the
    // colour.
    frm->dckAjusteICMS->click();
    EXPECT_EQ(field("IDREDUZBCICMS")->AsString(), "S");
    EXPECT_TRUE(frm->dbeCst->isEnabled());
    EXPECT_TRUE(frm->btnContCtbl->isEnabled());
    EXPECT_EQ(Color(frm->dbeContCtbl), clInfoBk);
    // The sample's CST has survived being unticked and ticked again.
    EXPECT_EQ(field("CDCSTAJBCICMS")->AsString(), "01");
}

// On an empty fiscal table no box ever changes its shown state, yet every rule holds: after
// the load, the new-row defaults of the first edit, a cancel and a verify.
TEST_F(FrameTest, OnAnEmptyFiscalTableEveryRuleHoldsAfterLoadFirstEditCancelAndVerify)
{
    // The row is deleted before the screen opens, so the load itself finds no record.
    exec("DELETE FROM PARAMFISCAL");
    TfrmParamFiscal* frm = open();
    ASSERT_NE(frm, nullptr);
    frm->mnuParamContr->trigger();
    ASSERT_TRUE(frm->cdsParamFiscal->IsEmpty());
    // The followers of all four rules together.
    const QList<QWidget*> followers{frm->cbbAjustAutSped,    frm->dbeDsAjustAut, frm->cbbAjustAutSpedDeb,
                                    frm->dbeDsAjustAutDeb,   frm->dbeDsDedNfEst, frm->dbeCst,
                                    frm->btnCST,             frm->dbeContCtbl,   frm->btnContCtbl};
    auto allDisabled = [&](const char* when) {
        for (QWidget* w : followers) EXPECT_FALSE(w->isEnabled()) << when << " " << w->objectName().toStdString();
        EXPECT_EQ(Color(frm->cbbAjustAutSped), clWindow) << when;
    };
    allDisabled("after the load");

    frm->sbtAlterar->click();
    // With no row to edit, the button inserts one, so the state is Insert and not Edit.
    ASSERT_EQ(frm->cdsParamFiscal->State(), DataSetState::Insert);
    allDisabled("after the first edit");

    // Ticked by the code (no click), the inputs follow the new value.
    frm->cdsParamFiscal->FieldByName("IDGERAJUSAUTSPED")->SetAsString("S");
    EXPECT_TRUE(frm->cbbAjustAutSped->isEnabled());
    // The answer is queued before the click, because the dialog appears while the click is being
    // handled.
    dialogs.answer(mrYes);
    frm->sbtCancelar->click();
    // Cancelling discards the row that held "S", so the combo enabled a moment ago must be
    // disabled again.
    allDisabled("after cancel");

    frm->sbtVerificar->click();
    allDisabled("after verify");
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

}  // namespace
