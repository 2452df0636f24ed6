// Change log: what a sequence of edits leaves pending, and how merge and cancel settle it.
#include "fixtures.h"

#include "platform/lib/errors.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs scripted edits on a small record set and compares the pending log, turned into short text
// lines, with what each script should leave. setName and appendRow act at the cursor and finish
// with Post, so the cursor moves in a script decide which row changes. The table-driven cases
// start from a freshly loaded packet and look at the delta alone. The tests after them go on to
// MergeChangeLog or CancelUpdates and compare the rows that remain.
void setName(TClientDataSet& ds, const QVariant& name)
{
    ds.Edit();
    ds.FieldByName("NAME")->SetValue(name);
    ds.Post();
}

// The cursor stays on the new row afterwards. InsertThenDelete depends on that: its Delete must
// hit 009 for the log to end up empty.
void appendRow(TClientDataSet& ds, const QString& code, const QString& name)
{
    ds.Append();
    ds.FieldByName("CODE")->SetValue(code);
    ds.FieldByName("NAME")->SetValue(name);
    ds.Post();
}

// "kind CODE NAME" for the old values, then ">CODE NAME" for the new ones.
QStringList describe(const Delta& delta)
{
    QStringList out;
    for (const DeltaRow& r : delta.rows) {
        QString s = changeKindName(r.kind);
        // An insert has no old values and a delete no new ones, so each side is printed only for
        // the kinds that have it: a changed 001 gives "update 001 Alfa >001 Outro", a deleted one
        // just "delete 001 Alfa".
        if (r.kind != ChangeKind::Insert) s += " " + shown(r.original.value("CODE")) + " " + shown(r.original.value("NAME"));
        if (r.kind != ChangeKind::Delete) s += " >" + shown(r.current.value("CODE")) + " " + shown(r.current.value("NAME"));
        out << s;
    }
    return out;
}

struct ChangeCase {
    const char* name;
    // Called right after loading, with the cursor on the first row, 001.
    std::function<void(TClientDataSet&)> run;
    QStringList delta;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in reports instead
// of the raw bytes of the struct.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangeLogCase : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeLogCase, LeavesExactlyTheExpectedDelta)
{
    TClientDataSet ds;
    ds.LoadPacket(samplePacket());
    GetParam().run(ds);
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    // The count and the delta must agree, so an edit that cancels itself out has to vanish from
    // both.
    EXPECT_EQ(ds.ChangeCount(), GetParam().delta.size());
    const Delta delta = ds.GetDelta();
    EXPECT_EQ(describe(delta), GetParam().delta);
    EXPECT_EQ(delta.table, "PRODUTO");
    EXPECT_EQ(delta.fields, samplePacket().fields);
}

const ChangeCase kChangeCases[] = {
    {"PostWithoutEdit", [](TClientDataSet& ds) { ds.Edit(); ds.Post(); }, {}},
    {"PostOfSameValue", [](TClientDataSet& ds) { setName(ds, "Alfa"); }, {}},
    {"EditBackToOriginal", [](TClientDataSet& ds) { setName(ds, "Outro"); setName(ds, "Alfa"); }, {}},
    {"CancelledEdit", [](TClientDataSet& ds) { ds.Edit(); ds.FieldByName("NAME")->SetValue("X"); ds.Cancel(); }, {}},
    {"CancelledInsert", [](TClientDataSet& ds) { ds.Append(); ds.FieldByName("CODE")->SetValue("009"); ds.Cancel(); }, {}},
    {"Modify", [](TClientDataSet& ds) { setName(ds, "Outro"); }, {"update 001 Alfa >001 Outro"}},
    {"NullBecomesEmptyText", [](TClientDataSet& ds) { ds.SetRecNo(1); setName(ds, QString("")); }, {"update 002 <null> >002 "}},
    {"InsertThenDelete", [](TClientDataSet& ds) { appendRow(ds, "009", "Novo"); ds.Delete(); }, {}},
    {"ModifyThenDeleteCarriesOriginals", [](TClientDataSet& ds) { setName(ds, "Outro"); ds.Delete(); }, {"delete 001 Alfa"}},
    {"InsertThenEditStaysInsert",
     [](TClientDataSet& ds) { appendRow(ds, "009", "Novo"); setName(ds, "Novo 2"); },
     {"insert >009 Novo 2"}},
    {"DeleteOfBaseRow", [](TClientDataSet& ds) { ds.SetRecNo(1); ds.Delete(); }, {"delete 002 <null>"}},
    {"SeveralRowsInOrderOfFirstChange",
     [](TClientDataSet& ds) {
         // SetRecNo counts from zero, so this is 003. Once 001 is deleted and 009 appended the
         // rows are 002, 003, 009, which is why the later First lands on 002 and SetRecNo(1) on
         // 003.
         ds.SetRecNo(2);
         setName(ds, "Gama 2");
         ds.First();
         ds.Delete();
         appendRow(ds, "009", "Novo");
         ds.First();  // 002: changed, then changed back
         setName(ds, "Beta");
         // Null is what 002 held when loaded, so its entry disappears instead of staying as an
         // update with equal sides.
         setName(ds, QVariant());
         ds.SetRecNo(1);  // 003 again: still one entry, still first
         setName(ds, "Gama 3");
     },
     {"update 003 Gama >003 Gama 3", "delete 001 Alfa", "insert >009 Novo"}},
    {"UnloggedChangesLeaveNoEntry",
     [](TClientDataSet& ds) {
         // With the log off, an update, a delete and an insert are all applied to the rows but
         // none of them becomes pending.
         ds.SetLogChanges(false);
         setName(ds, "Outro");
         ds.Last();
         ds.Delete();
         appendRow(ds, "009", "Novo");
     },
     {}},
};

INSTANTIATE_TEST_SUITE_P(RecordSet, ChangeLogCase, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChangeLog, CancelUpdatesRestoresEveryRowInItsPlace)
{
    TClientDataSet ds;
    const DataPacket original = samplePacket();
    ds.LoadPacket(original);
    setName(ds, "Outro");  // 001 updated
    ds.SetRecNo(1);
    ds.Delete();  // 002 deleted from the middle
    appendRow(ds, "009", "Novo");
    // The cursor is still on the appended 009, so the open edit sits on a row that the cancel must
    // remove altogether.
    ds.Edit();
    ds.FieldByName("NAME")->SetValue("pendente");  // an edit still open

    // Created after the edits, so it counts only the signals that CancelUpdates sends.
    QSignalSpy layout(&ds, &TClientDataSet::layoutChanged);
    ds.CancelUpdates();
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_GE(layout.count(), 1);
    // The JSON holds the rows in order, so this also proves that 002 came back between 001 and
    // 003.
    EXPECT_EQ(ds.Data().toJson(), original.toJson());
}

TEST(ChangeLog, MergeMakesPendingChangesTheBase)
{
    TClientDataSet ds;
    ds.LoadPacket(samplePacket());
    setName(ds, "Outro");
    ds.Last();
    ds.Delete();
    ds.MergeChangeLog();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_TRUE(ds.GetDelta().rows.isEmpty());

    ds.CancelUpdates();  // nothing left to undo
    EXPECT_EQ(codes(ds), QStringList({"001", "002"}));
    ds.First();
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Outro");

    setName(ds, "Terceiro");  // the next delta starts from the merged values
    EXPECT_EQ(describe(ds.GetDelta()), QStringList({"update 001 Outro >001 Terceiro"}));
}

// Merged after a few changes among few rows, or among many, the base takes the rows in
// their order, so a later cancel brings back exactly what was merged.
class MergeKeepsOrder : public ::testing::TestWithParam<int> {};

TEST_P(MergeKeepsOrder, ACancelAfterTheMergeRestoresTheMergedRows)
{
    DataPacket p = samplePacket();
    p.rows.clear();
    for (int i = 0; i < GetParam(); ++i)
        p.rows.append({QString::number(100 + i), QStringLiteral("Nome %1").arg(i), i, QVariant()});
    TClientDataSet ds;
    ds.LoadPacket(p);
    // Traced for three rows 100, 101, 102: 901 goes in before 102, 902 before 901, 903 before the
    // last row, and 100 is deleted. That leaves 101, 902, 901, 903, 102, which is the original
    // count plus three inserts minus one delete.
    ds.SetRecNo(2);
    ds.Insert();
    ds.FieldByName("CODE")->SetValue("901");
    ds.Post();
    ds.Insert();  // just before the row inserted a moment ago
    ds.FieldByName("CODE")->SetValue("902");
    ds.Post();
    ds.Last();
    ds.Insert();
    ds.FieldByName("CODE")->SetValue("903");
    ds.Post();
    ds.First();
    ds.Delete();
    setName(ds, "Trocado");
    ds.MergeChangeLog();
    const QJsonObject merged = ds.Data().toJson();

    // Row 1 is now 902, itself an insert before the merge. Cancelling its deletion must bring it
    // back as an ordinary base row.
    ds.SetRecNo(1);
    ds.Delete();
    appendRow(ds, "904", "Depois");
    ds.CancelUpdates();
    EXPECT_EQ(ds.Data().toJson(), merged);
    const QStringList all = codes(ds);
    EXPECT_EQ(all.mid(0, 3), QStringList({"101", "902", "901"}));
    EXPECT_EQ(all.mid(all.size() - 2), QStringList({"903", QString::number(100 + GetParam() - 1)}));
    EXPECT_EQ(all.size(), GetParam() + 2);
}

INSTANTIATE_TEST_SUITE_P(ChangeLog, MergeKeepsOrder, ::testing::Values(3, 40));

TEST(ChangeLog, UnloggedChangesSurviveCancelUpdates)
{
    TClientDataSet ds;
    ds.LoadPacket(samplePacket());
    ds.SetLogChanges(false);
    ds.SetRecNo(1);
    // The rows become 001, 009, 002, 003, and deleting the first leaves 009, 002, 003. The cancel
    // has no logged change to undo and must keep that order.
    ds.Insert();  // in the middle: the base keeps it there
    ds.FieldByName("CODE")->SetValue("009");
    ds.Post();
    ds.First();
    ds.Delete();
    ds.CancelUpdates();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(codes(ds), QStringList({"009", "002", "003"}));
}

}  // namespace
