// Packets and deltas through their JSON text: exact round trips and refusal of broken input.
#include "fixtures.h"

#include "platform/lib/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <limits>
#include <functional>

namespace {

// Sends packets and deltas through JSON and back, then compares values, metadata and refusals. The
// same input goes to the tree readers (fromJson) and the text readers (fromText), and outcome
// reduces each result to a message and a value so that both can be compared. On the writing side,
// the direct writers must give the very bytes of QJsonDocument's compact form. throughText makes a
// round trip pass through real text, not just through an object in memory.
QJsonValue throughText(const QJsonObject& o)
{
    return QJsonDocument::fromJson(QJsonDocument(o).toJson(QJsonDocument::Compact)).object();
}

// One field of each type used by these tests, with values near the edges: 9007199254740991 is 2^53
// - 1, the first row has an empty text and milliseconds, and the second has nulls in each field
// but the first.
DataPacket everyKindPacket()
{
    DataPacket p;
    p.table = QStringLiteral("PARAMFISCAL");
    p.fields = {
        {"CDEMPRESA", FieldType::Integer, 0, "Empresa", true, true, true},
        {"DSTEXTO", FieldType::String, 40, "Descrição", false, false, false},
        {"VLALIQ", FieldType::Float, 0, {}, false, true, false},
        {"DTINICIO", FieldType::Date, 0, {}, false, true, false},
        {"DTALTERA", FieldType::DateTime, 0, {}, true, true, false},
    };
    p.rows = {
        {qlonglong(9007199254740991), QString(""), 1.25, QDate(2024, 2, 29), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58, 999))},
        {qlonglong(-1), QVariant(), QVariant(), QVariant(), QVariant()},
        {qlonglong(0), QStringLiteral("ação \"x\"\n"), -0.5, QDate(1900, 1, 1), QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
    };
    return p;
}

void expectSameRows(const QList<QVariantList>& a, const QList<QVariantList>& b)
{
    // ASSERT in a helper ends only the helper, not the calling test, but that is enough to keep
    // the indexing below in range.
    ASSERT_EQ(a.size(), b.size());
    for (int r = 0; r < a.size(); ++r) {
        ASSERT_EQ(a[r].size(), b[r].size());
        for (int i = 0; i < a[r].size(); ++i) {
            EXPECT_TRUE(sameValue(a[r][i], b[r][i])) << "row " << r << " col " << i << ": " << a[r][i].toString().toStdString()
                                                     << " vs " << b[r][i].toString().toStdString();
            // Checked apart from the value so that a null cannot pass for an empty text or a zero.
            EXPECT_EQ(a[r][i].isValid(), b[r][i].isValid());
        }
    }
}

TEST(Packet, RoundTripKeepsMetadataNullsEmptyTextsAndDatesExactly)
{
    const DataPacket p = everyKindPacket();
    const QJsonObject json = p.toJson();
    EXPECT_EQ(json["format"].toString(), "erp.packet/1");
    // Looks at the JSON form itself before the round trip. A writer and a reader that shared the
    // same mistake would still agree with each other.
    const QJsonArray row0 = json["rows"].toArray()[0].toArray();
    const QJsonArray row1 = json["rows"].toArray()[1].toArray();
    // Empty text stays a JSON string while a missing value in the next row is JSON null; merging
    // the two would lose the difference.
    EXPECT_EQ(row0[1], QJsonValue(QString("")));
    EXPECT_TRUE(row1[1].isNull());
    EXPECT_EQ(row0[3].toString(), "2024-02-29");
    EXPECT_EQ(row0[4].toString(), "2024-12-31T23:59:58.999");

    const DataPacket back = DataPacket::fromJson(throughText(json));
    EXPECT_EQ(back.table, p.table);
    EXPECT_EQ(back.fields, p.fields);
    expectSameRows(back.rows, p.rows);

    TClientDataSet ds;  // and through a record set
    ds.SetData(throughText(json));
    // The set must give back the whole packet, table and field definitions included, and not just
    // its rows.
    EXPECT_EQ(ds.Data().toJson(), json);
}

TEST(Packet, DeltaRoundTripKeepsKindsAndValues)
{
    TClientDataSet ds;
    ds.LoadPacket(everyKindPacket());
    // Three kinds of change on three different rows: the first is updated, the second deleted and
    // a new one appended, so the delta must list them in that order.
    ds.Edit();
    ds.FieldByName("DSTEXTO")->SetValue(QVariant());  // "" -> null
    ds.FieldByName("DTALTERA")->SetValue(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6)));
    ds.Post();
    ds.Next();
    ds.Delete();
    ds.Append();
    ds.FieldByName("CDEMPRESA")->SetValue(7);
    ds.FieldByName("DSTEXTO")->SetValue(QString(""));
    ds.FieldByName("DTINICIO")->SetValue(QDate(2030, 6, 30));
    ds.Post();

    const Delta delta = ds.GetDelta();
    const QJsonObject json = delta.toJson();
    EXPECT_EQ(json["format"].toString(), "erp.delta/1");
    const QJsonArray changes = json["changes"].toArray();
    // Must hold before the entries are read by index below.
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes[0]["kind"].toString(), "update");
    EXPECT_EQ(changes[0]["old"]["DSTEXTO"], QJsonValue(QString("")));
    EXPECT_TRUE(changes[0]["new"]["DSTEXTO"].isNull());
    // Six milliseconds are written as .006; without the padding they would read back as 600.
    EXPECT_EQ(changes[0]["new"]["DTALTERA"].toString(), "2025-01-02T03:04:05.006");
    EXPECT_EQ(changes[1]["kind"].toString(), "delete");
    // A delete leaves the "new" member out completely instead of writing null or an empty object,
    // and an insert does the same with "old".
    EXPECT_FALSE(changes[1].toObject().contains("new"));
    EXPECT_EQ(changes[2]["kind"].toString(), "insert");
    EXPECT_FALSE(changes[2].toObject().contains("old"));

    const Delta back = Delta::fromJson(throughText(json));
    EXPECT_EQ(back.table, delta.table);
    EXPECT_EQ(back.fields, delta.fields);
    ASSERT_EQ(back.rows.size(), delta.rows.size());
    for (int i = 0; i < back.rows.size(); ++i) {
        EXPECT_EQ(back.rows[i].kind, delta.rows[i].kind);
        // The pointer to member runs the same checks over the old and the new values. The side
        // that a delete or an insert does not have must have equal keys as well.
        for (QVariantMap DeltaRow::*side : {&DeltaRow::original, &DeltaRow::current}) {
            const QVariantMap& a = back.rows[i].*side;
            const QVariantMap& b = delta.rows[i].*side;
            EXPECT_EQ(a.keys(), b.keys());
            for (const QString& k : b.keys()) EXPECT_TRUE(sameValue(a.value(k), b.value(k))) << k.toStdString();
        }
    }
}

struct BrokenCase {
    const char* name;
    // Chooses the entry point: Delta::fromJson when true, otherwise SetData on a loaded record
    // set.
    bool delta;
    const char* json;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenInput : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenInput, IsRefusedAndLeavesTheRecordSetUnchanged)
{
    const BrokenCase& c = GetParam();
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(c.json, &err);
    // The text must be valid JSON, so that the refusal comes from the packet rules and not from
    // the parser.
    ASSERT_EQ(err.error, QJsonParseError::NoError) << c.json;
    const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    if (c.delta) {
        EXPECT_THROW(Delta::fromJson(value), EPacketError);
        // A delta is only read here and no record set takes part, so there is no state left to
        // compare.
        return;
    }
    TClientDataSet ds;
    ds.LoadPacket(samplePacket());
    // Moves off the first row, because a cursor reset to 0 by the failed load would otherwise go
    // unseen.
    ds.SetRecNo(2);
    const QJsonObject before = ds.Data().toJson();
    // The packet has to be refused before anything is replaced: rows, cursor and state are
    // compared with those from before the call.
    EXPECT_THROW(ds.SetData(value), EPacketError);
    EXPECT_EQ(ds.Data().toJson(), before);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.State(), DataSetState::Browse);
}

// A fragment without braces, joined to the text around it by literal concatenation. It declares
// two fields, so a valid row needs exactly two values: ["x"] is too short and ["x","2024-01-01",1]
// too long.
#define PACKET_FIELDS R"("fields":[{"name":"A","type":"string"},{"name":"D","type":"date"}])"
// The start of a delta with the single string field A, so a member B is unknown and a number for A
// has the wrong type.
#define D_FIELDS R"("format":"erp.delta/1","table":"T","fields":[{"name":"A","type":"string"}])"

// Most cases break one rule and keep the rest plausible. DuplicateField shows that names are
// compared without regard to case, since "A" and "a" collide, and BadDate that the form alone is
// not enough, since 2024-02-30 is well written but does not exist.
INSTANTIATE_TEST_SUITE_P(
    Packet, BrokenInput,
    ::testing::Values(
        BrokenCase{"NotAnObject", false, "[1,2]"},
        BrokenCase{"FieldsMissing", false, R"({"rows":[]})"},
        BrokenCase{"FieldNotObject", false, R"({"fields":["A"]})"},
        BrokenCase{"FieldWithoutName", false, R"({"fields":[{"type":"string"}]})"},
        BrokenCase{"DuplicateField", false, R"({"fields":[{"name":"A","type":"string"},{"name":"a","type":"integer"}]})"},
        BrokenCase{"UnknownType", false, R"({"fields":[{"name":"A","type":"blob"}]})"},
        BrokenCase{"NegativeSize", false, R"({"fields":[{"name":"A","type":"string","size":-1}]})"},
        BrokenCase{"HugeSize", false, R"({"fields":[{"name":"A","type":"string","size":1e12}]})"},
        BrokenCase{"OtherFormat", false, R"({"format":"erp.delta/1",)" PACKET_FIELDS "}"},
        BrokenCase{"RowsNotList", false, R"({)" PACKET_FIELDS R"(,"rows":{}})"},
        BrokenCase{"RowTooShort", false, R"({)" PACKET_FIELDS R"(,"rows":[["x"]]})"},
        BrokenCase{"RowTooLong", false, R"({)" PACKET_FIELDS R"(,"rows":[["x","2024-01-01",1]]})"},
        BrokenCase{"WrongValueType", false, R"({)" PACKET_FIELDS R"(,"rows":[[1,"2024-01-01"]]})"},
        BrokenCase{"FractionForInteger", false, R"({"fields":[{"name":"N","type":"integer"}],"rows":[[1.5]]})"},
        BrokenCase{"BadDate", false, R"({)" PACKET_FIELDS R"(,"rows":[["x","2024-02-30"]]})"},
        BrokenCase{"DateInOtherForm", false, R"({)" PACKET_FIELDS R"(,"rows":[["x","01/02/2024"]]})"},
        BrokenCase{"BadDateTime", false, R"({"fields":[{"name":"T","type":"datetime"}],"rows":[["2024-01-01 25:00"]]})"},
        BrokenCase{"DeltaNotObject", true, "[]"},
        BrokenCase{"DeltaChangesMissing", true, "{" D_FIELDS "}"},
        BrokenCase{"UnknownChangeKind", true, "{" D_FIELDS R"(,"changes":[{"kind":"upsert","new":{"A":"x"}}]})"},
        BrokenCase{"UpdateWithoutOld", true, "{" D_FIELDS R"(,"changes":[{"kind":"update","new":{"A":"x"}}]})"},
        BrokenCase{"DeltaUnknownField", true, "{" D_FIELDS R"(,"changes":[{"kind":"insert","new":{"B":"x"}}]})"},
        BrokenCase{"DeltaWrongValueType", true, "{" D_FIELDS R"(,"changes":[{"kind":"delete","old":{"A":5}}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Equal deltas: table, fields, and each change's kind and values.
bool sameDelta(const Delta& a, const Delta& b)
{
    // Equal row counts are settled here, which keeps the indexing of b in the loop in range.
    if (a.table != b.table || a.fields != b.fields || a.rows.size() != b.rows.size()) return false;
    for (qsizetype i = 0; i < a.rows.size(); ++i) {
        if (a.rows[i].kind != b.rows[i].kind) return false;
        for (QVariantMap DeltaRow::*side : {&DeltaRow::original, &DeltaRow::current}) {
            const QVariantMap &x = a.rows[i].*side, &y = b.rows[i].*side;
            // Equal key lists come first, so a field missing on one side is a difference and is
            // not mistaken for a null value.
            if (x.keys() != y.keys()) return false;
            for (const QString& k : x.keys())
                if (!sameValue(x[k], y[k]) || x[k].metaType() != y[k].metaType()) return false;
        }
    }
    return true;
}

bool samePacket(const DataPacket& a, const DataPacket& b)
{
    // Rows are walked by the length of a. Readers refuse a row that does not fit its field list,
    // so packets with equal fields have rows of equal length.
    if (a.table != b.table || a.fields != b.fields || a.rows.size() != b.rows.size()) return false;
    for (qsizetype i = 0; i < a.rows.size(); ++i)
        for (qsizetype j = 0; j < a.rows[i].size(); ++j)
            if (!sameValue(a.rows[i][j], b.rows[i][j]) || a.rows[i][j].metaType() != b.rows[i][j].metaType()) return false;
    return true;
}

// What a reader makes of a text: the refusal's message, or empty and the result.
template <typename T, typename Read>
std::pair<QString, T> outcome(Read read)
{
    // Only EPacketError counts as a refusal; an exception of another type passes through and fails
    // the test. A refusal comes with a default T, so two refusals compare equal in their values
    // and the message decides.
    try {
        return {QString(), read()};
    } catch (const EPacketError& e) {
        return {e.message(), T()};
    }
}

}  // namespace

// The text reader and the tree reader agree on every packet and delta, damaged or not:
// the same values, or the same refusal.
TEST(Packet, TextAndTreeReadersAgree)
{
    TClientDataSet ds;
    ds.LoadPacket(everyKindPacket());
    ds.Edit();
    ds.FieldByName("DSTEXTO")->SetValue(QStringLiteral("Relatório \"novo\""));
    ds.Post();
    ds.Next();
    ds.Delete();
    // The order matters: index 1 is the packet and the other two are deltas, which is how the loop
    // picks the reader. The third is refused even before damage, for it has several faults at
    // once, and the readers must name the same one.
    const QByteArray seeds[] = {
        QJsonDocument(ds.GetDelta().toJson()).toJson(QJsonDocument::Compact),
        QJsonDocument(everyKindPacket().toJson()).toJson(QJsonDocument::Compact),
        R"({"format":"erp.delta/1","fields":[{"name":"A","type":"integer"},{"name":"a","type":"string"}],"changes":[{"kind":"insert","new":{"A":9007199254740993,"b":1}}]})",
    };
    // Mostly whole values and members, so that many damaged texts are still valid JSON and get as
    // far as the packet rules.
    const QByteArray pieces[] = {"\"", "1", "1.5", "9007199254740993", "-9007199254740992", "null", "true", "\"x\"", "{}", "[]",
                                 ",\"A\":2", ",\"a\":\"y\"", "\"2024-02-30\"", "\"2024-02-29\"", "\"kind\":\"update\",", ",\"size\":-1"};
    QRandomGenerator random(1912);
    int checked = 0;
    for (int i = 0; i < 4000; ++i) {
        const int seed = random.bounded(int(std::size(seeds)));
        QByteArray text = seeds[seed];
        const int at = random.bounded(int(text.size()) + 1);
        // Half of the texts get a piece inserted; the others lose up to eight bytes.
        if (random.bounded(2)) text.insert(at, pieces[random.bounded(int(std::size(pieces)))]);
        else text.remove(at, 1 + random.bounded(8));
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        // A text that Qt cannot parse gives a null document, so there is no tree to compare with
        // and the round is left out.
        if (!doc.isObject()) continue;
        ++checked;
        const QJsonValue tree(doc.object());
        if (seed == 1) {
            const auto a = outcome<DataPacket>([&] { return DataPacket::fromJson(tree); });
            const auto b = outcome<DataPacket>([&] { return DataPacket::fromText(text); });
            // The message is empty on success, so this one comparison covers both whether the text
            // was accepted and why it was not.
            EXPECT_EQ(a.first, b.first) << text.toStdString();
            EXPECT_TRUE(samePacket(a.second, b.second)) << text.toStdString();
        } else {
            const auto a = outcome<Delta>([&] { return Delta::fromJson(tree); });
            const auto b = outcome<Delta>([&] { return Delta::fromText(text); });
            EXPECT_EQ(a.first, b.first) << text.toStdString();
            EXPECT_TRUE(sameDelta(a.second, b.second)) << text.toStdString();
        }
        if (testing::Test::HasFailure()) break;
    }
    // Keeps the test from passing on skipped rounds alone: more than 500 of the 4000 texts must
    // really have been compared.
    EXPECT_GT(checked, 500);
}

// An integer past 2^53 cannot be held exactly by every peer: refused, never rounded.
// Member names as a delta's text may write them: escaped, repeated, out of order, differing in
// case, past ASCII, spaced out. The text reader reads them as the tree reader does.
TEST(Packet, DeltaMemberNamesAreReadAsTheTreeReaderReadsThem)
{
    // The last two names sort differently by encoding. In UTF-16 the surrogate 0xD800 comes before
    // 0xE000, while in UTF-8 U+E000 starts with 0xEE and comes before U+10000 with 0xF0. A lookup
    // that relies on sorted names must not mix the two orders.
    const QByteArray fields = R"([{"name":"A","type":"string"},{"name":"N\u00c9","type":"integer"},{"name":"\uE000","type":"string"},)"
                              R"({"name":"\ud800\udc00","type":"string"}])";
    // The change goes into the list as it is, so a case can pass several changes or something that
    // is no object at all. Replacing the head allows other, repeated or escaped top-level members.
    const auto delta = [&fields](const QByteArray& change, const QByteArray& head = R"("format":"erp.delta/1","table":"T",)") {
        return "{" + head + "\"fields\":" + fields + ",\"changes\":[" + change + "]}";
    };
    // A QJsonObject keeps the last of repeated names and hands its members out in sorted order.
    // The text reader meets them as written, so it must let the later "kind" win and, where two
    // members are wrong, report the one the tree reader reaches first.
    const QByteArray cases[] = {
        delta(R"({"kind":"update","old":{"A":"x"},"new":{"A":"y"}})"),
        delta(R"({"k\u0069nd":"update","\u006fld":{"\u0041":"x"},"new":{"A":"y"}})"),
        delta(R"({"kind":"update","old":{"A":"x"},"new":{"A":"y"}})", R"("t\u0061ble":"U","f\u006frmat":"erp.delta/1",)"),
        delta(R"({"kind":"update","old":{"A":"x"},"new":{"A":"y"}})", R"("table":"U","table":"V","format":"x","format":"erp.delta/1",)"),
        delta(R"({"kind":"delete","kind":"insert","new":{"A":"y"}})"),
        delta(R"({"kind":"insert","new":{"A":1},"new":{"A":"y"}})"),
        delta(R"({"kind":"insert","new":{"A":"y","A":1}})"),
        delta(R"({"kind":"insert","new":{"a":"x","A":"y"}})"),
        delta(R"({"kind":"insert","new":{"A":"y","a":"x"}})"),
        delta(R"({"kind":"insert","new":{"n\u00c9":1,"N\u00e9":2}})"),
        delta(R"({"kind":"insert","new":{"NÉ":3,"A":"z"}})"),
        delta(R"({"kind":"insert","new":{"\uE001":1,"\ud800\udc01":2}})"),
        delta(R"({"kind":"insert","new":{"\uE000":"p","\ud800\udc00":"q"}})"),
        delta(R"({"kind":"insert","new":{"B":1,"\uE001":1}})"),
        delta(" { \"kind\" : \"update\" ,\t\"old\" :{ \"A\" : \"x\" } ,\n\"new\": {\"A\" :\"y\" } } "),
        delta(R"({"kind":"update","old":{"A":"x"},"new":{"A":"y","\ufeffA":"z"}})"),
        delta(R"({"kind":"update","old":[],"new":{"A":"y"}})"),
        delta(R"({"kind":"update","new":{"A":"y"}})"),
        delta(R"({"kind":"update","old":{"A":"x"},"new":{"A":"y"}},{"kind":"delete","old":{"A":"x","b":1}})"),
        delta(R"("x")"),
        R"({"fields":[],"changes":{}})",
        R"({"changes":[],"fields":)" + fields + R"(,"fields":[{"name":"B","type":"string"}]})",
        R"({"changes":[],"fields":)" + fields + "}",
        R"([])",
    };
    for (const QByteArray& text : cases) {
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        // Each case must be valid JSON; for a broken one the tree would be empty and the
        // comparison would say nothing.
        ASSERT_TRUE(doc.isObject() || doc.isArray()) << text.toStdString();
        const QJsonValue tree = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        const auto a = outcome<Delta>([&] { return Delta::fromJson(tree); });
        const auto b = outcome<Delta>([&] { return Delta::fromText(text); });
        EXPECT_EQ(a.first, b.first) << text.toStdString();
        EXPECT_TRUE(sameDelta(a.second, b.second)) << text.toStdString();
    }
}

TEST(Packet, IntegersPastTwoToTheFiftyThirdAreRefused)
{
    // Leaves the row and the list open, so that a number followed by "]]}" completes the packet.
    const QByteArray head = R"({"fields":[{"name":"N","type":"integer"}],"rows":[[)";
    // 9007199254740993 is 2^53 + 1 and would turn into 9007199254740992 as a double. The check
    // must therefore see the integer before any such rounding, in both readers.
    for (const char* n : {"9007199254740993", "-9007199254740993", "9223372036854775807", "1e300"}) {
        const QByteArray text = head + n + "]]}";
        EXPECT_THROW(DataPacket::fromText(text), EPacketError) << n;
        EXPECT_THROW(DataPacket::fromJson(QJsonDocument::fromJson(text).object()), EPacketError) << n;
    }
    // The limit itself is allowed with either sign. 1.5e3 is allowed too, because its value is the
    // whole number 1500 whatever way it is written.
    for (const char* n : {"9007199254740992", "-9007199254740992", "1.5e3"}) {
        const QByteArray text = head + n + "]]}";
        // Going through double is exact here, since none of these values lies beyond 2^53.
        const qlonglong expected = QByteArray(n).toDouble();
        EXPECT_EQ(DataPacket::fromText(text).rows[0][0].toLongLong(), expected) << n;
        EXPECT_EQ(DataPacket::fromJson(QJsonDocument::fromJson(text).object()).rows[0][0].toLongLong(), expected) << n;
    }
}

namespace {

// Every value through the direct writer gives the bytes of Qt's JSON writer.
TEST(Packet, ValuesAreWrittenAsTheJsonWriterWritesThem)
{
    // Joins the characters that need a decision from a writer: short escapes, control characters,
    // text past ASCII, a full surrogate pair, and then 0xD800 without a partner, since 0xFEFF
    // after it is no low surrogate.
    const QString tricky = QStringLiteral("a\"\\/\b\f\n\r\t\x01\x1f\x7f é ação 中 ") + QChar(0xD83D) + QChar(0xDE00) + QChar(0xD800) +
                           QChar(0xFEFF) + QChar(0xFFFF);
    const QJsonArray values{QJsonValue(),
                            true,
                            false,
                            0,
                            -3,
                            qint64(9007199254740993),
                            1.5,
                            -0.0,
                            1e-300,
                            1e300,
                            QString(),
                            tricky,
                            QJsonArray{},
                            QJsonObject{},
                            QJsonArray{1, "x", QJsonArray{QJsonObject{{tricky, tricky}}}},
                            QJsonObject{{"b", 1}, {"a", QJsonValue()}, {"", QJsonArray{2.25, "y"}}, {"é", QJsonObject{{"z", false}}}}};
    for (const QJsonValue& v : values) {
        // The leading "<" shows that the writer appends to what the buffer already holds.
        QByteArray out = "<";
        // Each value is wrapped in an array because a QJsonDocument is built from an array or an
        // object, not from a single value.
        appendJsonValue(out, QJsonArray{v});
        EXPECT_EQ(out, "<" + QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)) << out.toStdString();
    }
    QByteArray all;
    // All values in one array also test the commas between neighbours of different kinds.
    appendJsonValue(all, values);
    EXPECT_EQ(all, QJsonDocument(values).toJson(QJsonDocument::Compact));
}


// The delta's text, written straight, is the text the request carried when it was written
// through Qt's JSON object: the same bytes, member for member.
TEST(Packet, SentDeltaTextIsTheJsonWritersText)
{
    const QString awkward = QStringLiteral("\"aspas\" \\ /\n\t\x01 ação 中") + QChar(0xD83D) + QChar(0xDE00) + QChar(0xFEFF);
    const QList<FieldDef> fields = everyKindPacket().fields;
    // Gives each case its own record set, so that no edit leaks into the next delta. With keyed
    // false the key flag is taken off all fields first, which gives a delta for a table without a
    // key.
    auto edited = [](const std::function<void(TClientDataSet&)>& change, bool keyed) {
        DataPacket p = everyKindPacket();
        if (!keyed)
            for (FieldDef& f : p.fields) f.key = false;
        TClientDataSet ds;
        ds.LoadPacket(p);
        change(ds);
        return ds.GetDelta();
    };
    // One Post for each call, so two calls on different rows make two entries in the delta.
    auto set = [](TClientDataSet& ds, const char* field, const QVariant& v) {
        ds.Edit();
        ds.FieldByName(QLatin1String(field))->SetValue(v);
        ds.Post();
    };
    const FieldDef odd{.name = QStringLiteral("b"), .type = FieldType::Integer};
    // Differs from the field above only in case. Both go directly into a Delta here and not
    // through a reader, which would refuse them as duplicates, so the writer must keep them apart
    // by exact name.
    const FieldDef upper{.name = QStringLiteral("B"), .type = FieldType::Float};
    const FieldDef accented{.name = QStringLiteral("ÇÃO"), .type = FieldType::Date};
    const FieldDef astral{.name = QStringLiteral("X") + QChar(0xD83D) + QChar(0xDE00), .type = FieldType::String};
    const FieldDef high{.name = QStringLiteral("Y") + QChar(0xFF21), .type = FieldType::DateTime};
    // The first cases come from real edits. The later ones are built by hand and hold what edits
    // would hardly give: values of another type than their field, a NaN, an invalid date, and
    // names such as "nenhum" that no field has. Both writers must treat them alike.
    const struct {
        const char* what;
        Delta delta;
    } cases[] = {
        {"one field", edited([&](TClientDataSet& ds) { set(ds, "DSTEXTO", QStringLiteral("novo")); }, true)},
        {"several fields", edited([&](TClientDataSet& ds) {
             // Four fields under a single Post, so they must come out as one update with its
             // members in the order of the JSON object.
             ds.Edit();
             ds.FieldByName("DSTEXTO")->SetValue(awkward);
             ds.FieldByName("VLALIQ")->SetValue(0.1);
             ds.FieldByName("DTINICIO")->SetValue(QDate(1999, 12, 31));
             // The year 987 has only three digits, and the single-digit parts need padding as
             // well, so both writers must agree on the full form.
             ds.FieldByName("DTALTERA")->SetValue(QDateTime(QDate(987, 6, 5), QTime(4, 3, 2, 1)));
             ds.Post();
         }, true)},
        {"to and from null", edited([&](TClientDataSet& ds) {
             set(ds, "DSTEXTO", QVariant());
             // The second row starts with null in VLALIQ. One entry thus goes from a value to null
             // and the other from null to a value.
             ds.Next();
             set(ds, "VLALIQ", -1e300);
         }, true)},
        {"without a key", edited([&](TClientDataSet& ds) { set(ds, "VLALIQ", 3.0); }, false)},
        {"insert", edited([&](TClientDataSet& ds) {
             ds.Append();
             // This is -(2^53 - 1), whose digits must be written in full and not in exponent form.
             ds.FieldByName("CDEMPRESA")->SetValue(qlonglong(-9007199254740991));
             ds.FieldByName("DSTEXTO")->SetValue(awkward);
             ds.Post();
         }, true)},
        {"delete", edited([](TClientDataSet& ds) { ds.Delete(); }, true)},
        {"insert, update, delete", edited([&](TClientDataSet& ds) {
             set(ds, "DTINICIO", QVariant());
             // Moves to the second row, so the delete does not cancel the update just made to the
             // first.
             ds.Next();
             ds.Delete();
             ds.Append();
             ds.FieldByName("CDEMPRESA")->SetValue(7);
             ds.Post();
         }, true)},
        {"no change", edited([](TClientDataSet&) {}, true)},
        {"numbers and dates as they come",
         Delta{.table = awkward,
               .fields = fields,
               .rows = {DeltaRow{.kind = ChangeKind::Update,
                                 .original = {{"CDEMPRESA", qlonglong(0)}, {"VLALIQ", -0.0}, {"DTINICIO", QDate()},
                                              {"DTALTERA", QDate(2024, 2, 29)}, {"DSTEXTO", 12}},
                                 .current = {{"CDEMPRESA", 1.0}, {"VLALIQ", std::numeric_limits<double>::quiet_NaN()},
                                             {"DTINICIO", QStringLiteral("2024-03-01")}, {"DTALTERA", QVariant()},
                                             {"DSTEXTO", QString()}}}}}},
        {"names of every kind",
         Delta{.table = {},
               .fields = {upper, odd, accented, high},
               .rows = {DeltaRow{.kind = ChangeKind::Insert,
                                 .current = {{"b", qlonglong(9007199254740993)}, {"B", 2.5}, {"ÇÃO", QDate(2000, 1, 2)},
                                             {high.name, QDateTime(QDate(2000, 1, 2), QTime(3, 4))}, {"nenhum", 1},
                                             {"", awkward}}}}}},
        {"a name past the surrogates",
         Delta{.table = QStringLiteral("T"),
               .fields = {astral, high, odd},
               .rows = {DeltaRow{.kind = ChangeKind::Delete,
                                 .original = {{astral.name, awkward}, {high.name, QVariant()}, {"b", -5}}}}}},
    };
    for (const auto& c : cases) {
        const QByteArray text = c.delta.toSentText();
        // toSentJson is the reference: written by Qt in compact form, it must match the direct
        // text byte for byte.
        EXPECT_EQ(text, QJsonDocument(c.delta.toSentJson()).toJson(QJsonDocument::Compact)) << c.what;
        QByteArray args;
        appendJsonValue(args, QJsonArray{c.delta.toSentJson()});
        // Putting brackets around the text gives the same bytes as writing it inside an array, so
        // it can be placed into an argument list without being parsed again.
        EXPECT_EQ('[' + text + ']', args) << c.what;
    }
    EXPECT_EQ(cases[0].delta.rows.size(), 1);
    // An update of one field carries two values, not all five of the row. The byte comparison
    // alone would not notice if both writers sent more.
    EXPECT_EQ(cases[0].delta.rows[0].current.size(), 2);
}

}  // namespace
