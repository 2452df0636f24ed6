// Record set states, navigation, events and look-up.
#include "fixtures.h"

#include "platform/lib/errors.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Drives a TClientDataSet through loading, moving, editing, look-up and failing handlers, and
// checks its state, row position, change count and events. The fixture loads a fresh sample packet
// before each of its tests, so row 0 is current and no change is pending; the parameterised suites
// build their own set instead. Edits go through TField objects into a row buffer, and Post, or a
// move that posts first, stores them and counts a change. Expected positions rest on the sample
// rows 001 Alfa, 002 with a null NAME and 003 Gama, so altering that packet shifts many of the
// numbers here.
class RecordSet : public ::testing::Test {
protected:
    void SetUp() override { ds.LoadPacket(samplePacket()); }
    TField* f(const char* name) { return ds.FieldByName(name); }
    TClientDataSet ds;
};

TEST_F(RecordSet, LoadStartsOnFirstRowAndEmptyLoadHasNoRow)
{
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_FALSE(ds.Eof());
    QStringList seen;
    // Eof turns true only when Next is tried on the last row, not on arrival there; otherwise
    // "003" would be missing from the list. Bof works the same way for Prior.
    for (ds.First(); !ds.Eof(); ds.Next()) seen << f("CODE")->AsString();
    EXPECT_EQ(seen, QStringList({"001", "002", "003"}));
    QStringList back;
    for (ds.Last(); !ds.Bof(); ds.Prior()) back << f("CODE")->AsString();
    EXPECT_EQ(back, QStringList({"003", "002", "001"}));

    DataPacket empty = samplePacket();
    empty.rows.clear();
    ds.LoadPacket(empty);
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.RecNo(), -1);
    EXPECT_TRUE(ds.Eof());
    // With no current row a field reads as an invalid QVariant instead of throwing.
    EXPECT_FALSE(f("CODE")->Value().isValid());
    ds.Close();
    EXPECT_EQ(ds.State(), DataSetState::Inactive);
    EXPECT_EQ(ds.FieldCount(), 0);
}

TEST_F(RecordSet, MovingAwayPostsThePendingEdit)
{
    // Each move leaves row 0 by a different route, and each has to post first. SetRecNo counts
    // from zero, so 2 is the third row.
    const std::function<void(TClientDataSet&)> moves[] = {
        [](TClientDataSet& d) { d.Next(); },
        [](TClientDataSet& d) { d.Last(); },
        [](TClientDataSet& d) { d.SetRecNo(2); },
        [](TClientDataSet& d) { d.Locate("CODE", {"003"}); },
    };
    for (const auto& move : moves) {
        // The reload resets the change count and returns to row 0, so every pass expects exactly 1
        // instead of a growing total.
        ds.LoadPacket(samplePacket());
        ds.Edit();
        f("NAME")->SetValue("Outro");
        move(ds);
        EXPECT_EQ(ds.State(), DataSetState::Browse);
        EXPECT_EQ(ds.ChangeCount(), 1);
        // Read by row number, because the cursor has left row 0 and the field itself now shows
        // another row.
        EXPECT_EQ(ds.rowValue(0, f("NAME")->Index()).toString(), "Outro");
    }
}

TEST_F(RecordSet, EditingStates)
{
    EXPECT_THROW(f("NAME")->SetValue("x"), EDataSetError);  // not editing
    ds.Edit();
    f("NAME")->SetValue("x");
    ds.Edit();  // already editing: keeps the buffer
    EXPECT_EQ(f("NAME")->AsString(), "x");
    ds.Insert();  // posts the edit, then inserts at the current row
    EXPECT_EQ(ds.State(), DataSetState::Insert);
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(ds.RecNo(), 0);
    // The unposted row already counts: three loaded rows plus the pending one.
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_TRUE(f("CODE")->IsNull());
    ds.Cancel();
    EXPECT_EQ(codes(ds), QStringList({"001", "002", "003"}));
    EXPECT_EQ(ds.State(), DataSetState::Browse);

    ds.Edit();
    f("NAME")->SetValue("y");
    ds.Delete();  // the open edit is dropped, the row goes
    EXPECT_EQ(codes(ds), QStringList({"002", "003"}));
    // The delta keeps the value as loaded: "x" was posted and "y" was pending, yet the original is
    // still "Alfa".
    EXPECT_EQ(ds.GetDelta().rows.value(0).original.value("NAME").toString(), "Alfa");
    ds.Append();
    ds.Delete();  // deleting the row being inserted only drops it
    EXPECT_EQ(codes(ds), QStringList({"002", "003"}));

    // These two calls remove 002 and 003, so the third finds no row to delete and throws.
    ds.Delete();
    ds.Delete();
    EXPECT_THROW(ds.Delete(), EDataSetError);
    ds.Edit();  // an empty record set inserts instead
    EXPECT_EQ(ds.State(), DataSetState::Insert);
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(RecordSet, ValuesAreTypedAndNullIsNotEmptyText)
{
    ds.Edit();
    f("QTY")->SetValue(QStringLiteral("42"));
    EXPECT_EQ(f("QTY")->Value().metaType().id(), QMetaType::LongLong);
    // A date field keeps only the date; the 13:05 is dropped when the value is converted.
    f("DT")->SetValue(QDateTime(QDate(2024, 2, 29), QTime(13, 5)));
    EXPECT_EQ(f("DT")->Value(), QVariant(QDate(2024, 2, 29)));
    EXPECT_THROW(f("QTY")->SetValue(QStringLiteral("abc")), EDataSetError);
    // A failed conversion throws before touching the buffer, so the earlier 42 survives.
    EXPECT_EQ(f("QTY")->Value().toLongLong(), 42);
    f("NAME")->SetValue(QString(""));
    EXPECT_FALSE(f("NAME")->IsNull());
    f("NAME")->Clear();
    EXPECT_TRUE(f("NAME")->IsNull());
    f("CODE")->SetReadOnly(true);
    f("CODE")->SetValue("007");  // read-only binds controls, not code
    EXPECT_EQ(f("CODE")->AsString(), "007");
}

TEST_F(RecordSet, EventsRunInOrderAndOnlyWhenSomethingHappens)
{
    QStringList log;
    // Runs once the state is already Insert, which is why the handler may set field values, and
    // before AfterInsert.
    ds.OnNewRecord = [&](TClientDataSet& d) {
        log << "new:" + QString::number(int(d.State()));
        d.FieldByName("QTY")->SetValue(1);
    };
    ds.AfterInsert = [&](TClientDataSet&) { log << "afterInsert"; };
    ds.BeforePost = [&](TClientDataSet&) { log << "beforePost"; };
    ds.AfterPost = [&](TClientDataSet& d) { log << "afterPost:" + QString::number(d.ChangeCount()); };
    ds.AfterDelete = [&](TClientDataSet& d) { log << "afterDelete:" + QString::number(d.RecordCount()); };

    ds.Post();  // browse: nothing
    ds.Append();
    EXPECT_EQ(f("QTY")->Value().toLongLong(), 1);
    EXPECT_FALSE(ds.Modified());  // defaults are not the user's change
    ds.Post();
    ds.Edit();
    ds.Post();  // no change, still stored
    ds.Delete();
    // The second "afterPost:1" shows that posting the unchanged edit after the insert adds no
    // further change. The delete then takes the count from four rows back to three.
    EXPECT_EQ(log, QStringList({"new:" + QString::number(int(DataSetState::Insert)), "afterInsert", "beforePost",
                                "afterPost:1", "beforePost", "afterPost:1", "afterDelete:3"}));
}

struct FailureCase {
    const char* name;
    bool inserting;  // fails during Insert (OnNewRecord) or during Post (BeforePost)
};

// GoogleTest finds this by argument-dependent look-up, so it must stay in the namespace of
// FailureCase; without it a failure would print raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class HandlerFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(HandlerFailure, LeavesTheRowInEditWithItsValues)
{
    TClientDataSet ds;
    ds.LoadPacket(samplePacket());
    const QJsonObject before = ds.Data().toJson();
    if (GetParam().inserting) {
        ds.OnNewRecord = [](TClientDataSet& d) {
            // Set before the throw, so the test can tell that the buffer outlives the failed
            // handler.
            d.FieldByName("CODE")->SetValue("009");
            throw EAbort();
        };
        EXPECT_THROW(ds.Append(), EAbort);
        EXPECT_EQ(ds.State(), DataSetState::Insert);
        EXPECT_EQ(ds.FieldByName("CODE")->AsString(), "009");
    } else {
        ds.BeforePost = [](TClientDataSet&) { throw EDataSetError("recusado"); };
        ds.Edit();
        ds.FieldByName("NAME")->SetValue("Outro");
        EXPECT_THROW(ds.Post(), EDataSetError);
        EXPECT_EQ(ds.State(), DataSetState::Edit);
        EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Outro");
        // Next posts the open edit first, BeforePost throws again, and the exception gets out
        // before the cursor moves.
        EXPECT_THROW(ds.Next(), EDataSetError);  // cannot leave the row either
        EXPECT_EQ(ds.RecNo(), 0);
    }
    EXPECT_EQ(ds.ChangeCount(), 0);
    // In the inserting case the new row is still pending here, so Data() must leave unposted rows
    // out.
    EXPECT_EQ(ds.Data().toJson(), before);  // nothing half-stored
    ds.Cancel();
    EXPECT_EQ(ds.Data().toJson(), before);
}

INSTANTIATE_TEST_SUITE_P(RecordSet, HandlerFailure,
                         ::testing::Values(FailureCase{"OnNewRecord", true}, FailureCase{"BeforePost", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike a throw from BeforePost, one from an After handler arrives when the change is stored and
// the state is back to Browse. The caller sees an exception although the change count is 1, and
// has to undo the change itself.
TEST_F(RecordSet, AfterHandlerFailurePropagatesWithTheChangeDone)
{
    ds.AfterPost = [](TClientDataSet&) { throw EServerError("servidor recusou"); };
    ds.AfterDelete = ds.AfterPost;
    ds.Edit();
    f("NAME")->SetValue("Outro");
    EXPECT_THROW(ds.Post(), EServerError);
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_THROW(ds.Delete(), EServerError);
    EXPECT_EQ(ds.RecordCount(), 2);
    ds.CancelUpdates();  // what the caller's failure path does
    EXPECT_EQ(ds.Data().toJson(), samplePacket().toJson());
}

TEST_F(RecordSet, SignalsFollowStateRowAndLayout)
{
    // The spies record from here on, so the signals of the load in SetUp are not counted.
    QSignalSpy state(&ds, &TClientDataSet::stateChanged);
    QSignalSpy data(&ds, &TClientDataSet::dataChanged);
    QSignalSpy current(&ds, &TClientDataSet::currentChanged);
    QSignalSpy layout(&ds, &TClientDataSet::layoutChanged);
    ds.Edit();
    f("NAME")->SetValue("Outro");
    ds.Post();
    // One change into Edit and one back to Browse. The single dataChanged comes from SetValue and
    // carries the field; Post adds none.
    EXPECT_EQ(state.count(), 2);
    ASSERT_EQ(data.count(), 1);
    EXPECT_EQ(data.at(0).at(0).value<TField*>(), f("NAME"));
    EXPECT_EQ(current.count(), 0);
    ds.Next();
    EXPECT_EQ(current.count(), 1);
    ds.Next();
    ds.Next();  // already on the last row
    // Three calls but two moves, 0 to 1 to 2; the call on the last row emits nothing.
    EXPECT_EQ(current.count(), 2);
    EXPECT_EQ(layout.count(), 0);
    ds.Delete();
    EXPECT_EQ(layout.count(), 1);
}

TEST_F(RecordSet, ReloadKeepsFieldObjectsAndHandlers)
{
    TField* name = f("NAME");
    name->OnGetText = [](TField&, QString& text, bool) { text = "shown"; };
    name->SetDisplayLabel("Nome");
    DataPacket other = samplePacket();
    other.fields.removeAt(3);  // DT goes
    // Each row loses its DT value too, since a row whose length differs from the field list makes
    // the load throw.
    for (QVariantList& r : other.rows) r.removeLast();
    // Fetched before the reload, because afterwards the name no longer resolves.
    TField* dt = f("DT");
    ds.LoadPacket(other);
    EXPECT_EQ(f("NAME"), name);
    EXPECT_EQ(name->Text(), "shown");
    EXPECT_EQ(name->DisplayLabel(), "Nome");
    EXPECT_EQ(ds.FindField("DT"), nullptr);
    EXPECT_FALSE(dt->Value().isValid());  // a dropped field stays a safe object
    // Needed so that the throw below comes from the field being gone, not from the set being in
    // Browse.
    ds.Edit();
    EXPECT_THROW(dt->SetValue(QDate(2024, 1, 1)), EDataSetError);
}

TEST_F(RecordSet, ReloadWithTheLoadedFieldListKeepsFieldsSettingsAndTakesTheNewRows)
{
    // A reader of packets hands out the very list it read before: the reload gets the list loaded now.
    DataPacket first = samplePacket();
    ds.LoadPacket(first);
    TField* name = f("NAME");
    name->SetDisplayLabel("Nome");
    name->OnGetText = [](TField&, QString& text, bool) { text = "shown"; };
    DataPacket again = first;
    again.rows = {{QStringLiteral("009"), QStringLiteral("Zeta"), qlonglong(7), QDate(2025, 5, 5)},
                  {QStringLiteral("010"), QStringLiteral("Eta"), QStringLiteral(" 8 "), QVariant()}};
    ds.LoadPacket(again);
    EXPECT_EQ(f("NAME"), name);
    EXPECT_EQ(name->DisplayLabel(), "Nome");
    EXPECT_EQ(name->Text(), "shown");
    EXPECT_EQ(f("CODE")->DisplayLabel(), QStringLiteral("Código"));
    ASSERT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(f("CODE")->AsString(), "009");
    EXPECT_EQ(f("QTY")->Value(), QVariant(qlonglong(7)));
    ds.Next();
    // A value not in its type's form is still brought to it.
    EXPECT_EQ(f("QTY")->Value().metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(f("QTY")->Value(), QVariant(qlonglong(8)));
    // A change in the record set leaves the packet's rows as they were.
    ds.First();
    ds.Edit();
    f("NAME")->SetAsString("Teta");
    ds.Post();
    // The set must work on its own copy of the rows: an edit that wrote through to the caller's
    // packet would show "Teta" here.
    EXPECT_EQ(again.rows[0][1], QVariant(QStringLiteral("Zeta")));
    // The same list changed: its defs are taken, settings made by code still win.
    DataPacket changed = again;
    // Writing to the copy separates its list from the one loaded, so the reload has to notice the
    // difference and apply the new definitions.
    changed.fields[1].readOnly = true;
    changed.fields[1].displayLabel = QStringLiteral("Descrição");
    changed.fields[0].displayLabel = QStringLiteral("Cód.");
    ds.LoadPacket(changed);
    EXPECT_EQ(f("NAME"), name);
    EXPECT_TRUE(name->ReadOnly());
    EXPECT_EQ(name->DisplayLabel(), "Nome");
    EXPECT_EQ(f("CODE")->DisplayLabel(), QStringLiteral("Cód."));
    // After a close the list loaded before is loaded as any other.
    ds.Close();
    // Close has emptied the field list, so a load that skipped its work because the list matches
    // the previous one would leave no fields. The NAME object itself survives the close.
    ds.LoadPacket(changed);
    EXPECT_EQ(ds.FieldCount(), 4);
    EXPECT_EQ(f("NAME"), name);
    EXPECT_EQ(f("CODE")->AsString(), "009");
}

struct LocateCase {
    const char* name;
    QString keys;
    QVariantList values;
    int options;
    int row;  // -1: not found
};

void PrintTo(const LocateCase& c, std::ostream* os) { *os << c.name; }

class Locate : public ::testing::TestWithParam<LocateCase> {};

TEST_P(Locate, FindsTheFirstMatchingRowOrStaysPut)
{
    TClientDataSet ds;
    DataPacket p = samplePacket();
    // Repeats the NAME, QTY and DT of row 2 under another CODE. A search on those fields alone
    // must stop at row 2, and only a key that includes "004" reaches row 3.
    p.rows.append({QStringLiteral("004"), QStringLiteral("Gama"), 5, QDate(2023, 12, 1)});
    ds.LoadPacket(p);  // starts on row 0, which no found case names
    const LocateCase& c = GetParam();
    // Once by a pass over the rows, then again by the look-up's index of them.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(ds.Locate(c.keys, c.values, c.options), c.row >= 0) << "pass " << pass;
        // The second pass starts on the row found by the first, so the result may not depend on
        // where the cursor stands. A miss leaves it on row 0.
        EXPECT_EQ(ds.RecNo(), c.row >= 0 ? c.row : 0) << "pass " << pass;
    }
}

// In TypedKeyFromText "5" is converted to the type of QTY, so rows 2 and 3 both match and 2 wins.
// In NotConvertible "cinco" cannot be a number, which counts as a plain miss, whereas SetValue
// throws for such text.
INSTANTIATE_TEST_SUITE_P(
    RecordSet, Locate,
    ::testing::Values(LocateCase{"SingleKey", "CODE", {"003"}, 0, 2},
                      LocateCase{"CompoundKey", "NAME;CODE", {"Gama", "004"}, 0, 3},
                      LocateCase{"CompoundKeyBlanks", " name ; code ", {"gama", "004"}, loCaseInsensitive, 3},
                      LocateCase{"CaseSensitiveMiss", "NAME", {"gama"}, 0, -1},
                      LocateCase{"CaseInsensitiveHit", "NAME", {"gAMA"}, loCaseInsensitive, 2},
                      LocateCase{"TypedKeyFromText", "QTY;DT", {"5", QDate(2023, 12, 1)}, 0, 2},
                      LocateCase{"NullMatchesNull", "NAME", {QVariant()}, 0, 1},
                      LocateCase{"EmptyTextIsNotNull", "NAME", {QString("")}, 0, -1},
                      LocateCase{"NotConvertible", "QTY", {"cinco"}, 0, -1},
                      LocateCase{"NotFound", "CODE", {"999"}, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordSet, RepeatedLocateFollowsEveryChangeOfTheRows)
{
    const QString keys = QStringLiteral("CODE;NAME");
    // Keeps keys and options the same for every call, so anything remembered from an earlier
    // look-up would be used again after the rows change.
    auto at = [&](const QString& code, const QVariant& name) {
        return ds.Locate(keys, {code, name}, loCaseInsensitive) ? ds.RecNo() : -1;
    };
    ASSERT_EQ(at("001", "alfa"), 0);
    ASSERT_EQ(at("003", "GAMA"), 2);

    ds.SetRecNo(1);
    ds.Insert();  // before 002, with the key of a later row
    f("CODE")->SetValue("003");
    f("NAME")->SetValue("Gama");
    EXPECT_EQ(at("003", "gama"), 1);  // the pending insert is posted first; the first of two is found
    EXPECT_EQ(ds.State(), DataSetState::Browse);

    ds.Edit();
    f("NAME")->SetValue("Água");
    ds.Post();
    // The rows are now 001, 003 Água, 002, 003 Gama, so the loaded 003 has moved from 2 to 3.
    EXPECT_EQ(at("003", "gama"), 3);
    EXPECT_EQ(at("003", "ÁGUA"), 1);
    EXPECT_EQ(at("002", QVariant()), 2);  // null only matches null
    // QString() arrives as a variant holding a text, which Qt 6 does not treat as a null variant,
    // so it misses the null NAME.
    EXPECT_EQ(at("002", QString()), -1);

    ds.Append();
    f("CODE")->SetValue("005");
    ds.Cancel();
    EXPECT_EQ(at("005", QVariant()), -1);
    ds.SetRecNo(0);
    ds.Delete();
    EXPECT_EQ(at("001", "Alfa"), -1);
    // With 001 gone, every later row moves up by one.
    EXPECT_EQ(at("003", "água"), 0);

    ds.CancelUpdates();  // back to the rows as loaded
    EXPECT_EQ(at("001", "alfa"), 0);
    EXPECT_EQ(at("003", "água"), -1);
    EXPECT_EQ(at("003", "gama"), 2);
    // Same fields but no rows: a result remembered from the old rows would still report a hit.
    ds.LoadPacket(DataPacket{.table = "PRODUTO", .fields = samplePacket().fields, .rows = {}});
    EXPECT_EQ(at("003", "gama"), -1);
}

// An unknown field or a count of values that differs from the count of keys throws, unlike a value
// that merely matches nothing, and the cursor stays put.
TEST_F(RecordSet, LocateRefusesWrongKeys)
{
    EXPECT_THROW(ds.Locate("NOPE", {"1"}), EDataSetError);
    EXPECT_THROW(ds.Locate("CODE;NAME", {"1"}), EDataSetError);
    EXPECT_EQ(ds.RecNo(), 0);
}

TEST_F(RecordSet, MalformedPacketIsRefusedAndContentKept)
{
    const QJsonObject before = ds.Data().toJson();
    DataPacket bad = samplePacket();
    // Row 0 is still well formed, so a load that stored rows while checking them would already
    // have replaced content by the time row 1 fails.
    bad.rows[1].removeLast();
    EXPECT_THROW(ds.LoadPacket(bad), EPacketError);
    bad = samplePacket();
    bad.rows[0][2] = QStringLiteral("dez");
    EXPECT_THROW(ds.LoadPacket(bad), EPacketError);
    // Names are checked on a reload as well: one left blank, one repeated in another case.
    for (const char* name : {" ", "code"}) {
        bad = samplePacket();
        bad.fields[1].name = QString::fromUtf8(name);
        EXPECT_THROW(ds.LoadPacket(bad), EPacketError) << name;
        // A set that has never loaded anything has no earlier field list to compare with, so the
        // name check must hold on that path too.
        TClientDataSet fresh;
        EXPECT_THROW(fresh.LoadPacket(bad), EPacketError) << name;
    }
    EXPECT_EQ(ds.Data().toJson(), before);
}

}  // namespace
