// Data source: automatic edit for bound controls and state reports.
#include "fixtures.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Binds a TDataSource to a record set and checks when Edit() starts an edit and which signals the
// source passes on. The binding carries the set's state to the source until SetDataSet replaces it
// or the set is deleted. Signal counts add up over a test, so each expected number depends on the
// steps before it.
TEST(DataSource, AutoEditPutsTheBoundSetIntoEdit)
{
    struct Case {
        const char* name;
        bool autoEdit;
        bool emptySet;
        // Both the result expected from Edit() and whether one state report or none should arrive.
        bool editing;
        DataSetState state;
    } cases[] = {
        {"Browse", true, false, true, DataSetState::Edit},
        {"EmptySetInserts", true, true, true, DataSetState::Insert},
        {"AutoEditOff", false, false, false, DataSetState::Browse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet ds;
        DataPacket p = samplePacket();
        if (c.emptySet) p.rows.clear();
        ds.LoadPacket(p);
        TDataSource src;
        src.SetDataSet(&ds);
        src.SetAutoEdit(c.autoEdit);
        int reports = 0;
        // Attached after the binding, which reports a state change of its own, so only the effect
        // of Edit() is counted.
        src.OnStateChange = [&](TDataSource& s) {
            ++reports;
            EXPECT_EQ(s.State(), ds.State());
        };
        EXPECT_EQ(src.Edit(), c.editing);
        EXPECT_EQ(ds.State(), c.state);
        EXPECT_EQ(reports, c.editing ? 1 : 0);
        EXPECT_EQ(src.Edit(), c.editing);  // a second call changes nothing
        EXPECT_EQ(reports, c.editing ? 1 : 0);
    }
}

TEST(DataSource, ReportsEveryStateChangeAndRewires)
{
    TClientDataSet a, b;
    a.LoadPacket(samplePacket());
    TDataSource src;
    QSignalSpy state(&src, &TDataSource::stateChanged);
    QSignalSpy rebound(&src, &TDataSource::dataSetChanged);
    QSignalSpy data(&src, &TDataSource::dataChanged);
    QSignalSpy layout(&src, &TDataSource::layoutChanged);
    EXPECT_FALSE(src.Edit());  // nothing bound
    src.SetDataSet(&a);
    EXPECT_EQ(rebound.count(), 1);
    EXPECT_EQ(state.count(), 1);
    a.Edit();
    a.FieldByName("NAME")->SetValue("x");
    a.Post();
    // One report from the binding, one from Edit and one from Post; the data signal comes once,
    // for the SetValue.
    EXPECT_EQ(state.count(), 3);
    EXPECT_EQ(data.count(), 1);

    src.SetDataSet(&b);  // the old set no longer reaches the source
    EXPECT_EQ(src.State(), DataSetState::Inactive);
    a.Edit();
    a.Delete();
    // The fourth report is the rebinding itself; the edit and delete on the old set add nothing.
    EXPECT_EQ(state.count(), 4);
    EXPECT_EQ(layout.count(), 0);
    b.LoadPacket(samplePacket());
    EXPECT_EQ(state.count(), 5);
    EXPECT_EQ(layout.count(), 1);
    b.LoadPacket(samplePacket());  // a reload of a browsing set is a state change too
    EXPECT_EQ(state.count(), 6);
}

TEST(DataSource, SurvivesTheDeletionOfItsRecordSet)
{
    auto* ds = new TClientDataSet;
    ds->LoadPacket(samplePacket());
    TDataSource src;
    src.SetDataSet(ds);
    QSignalSpy state(&src, &TDataSource::stateChanged);
    delete ds;
    EXPECT_EQ(src.DataSet(), nullptr);
    EXPECT_EQ(src.State(), DataSetState::Inactive);
    EXPECT_GE(state.count(), 1);
    EXPECT_FALSE(src.Edit());
    // Unbinding again must cope with a record set that is already gone.
    src.SetDataSet(nullptr);
}

}  // namespace
