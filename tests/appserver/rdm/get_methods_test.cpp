// What each Get method delivers from the sample: its table, its fields as the screen shows
// them, its rows in code order, and the filters the screen relies on.
#include "rdm_fixture.h"

#include <algorithm>

namespace {

// The defaults describe a plain editable, visible column, and they are expectations too:
// expectFields compares all three flags, so a flag left out here is asserted at its default, not
// ignored. There is no type member because expectFields demands String for every field.
struct FieldSpec {
    const char* name;
    int size;
    const char* label;
    bool key = false;
    bool readOnly = false;
    bool visible = true;
};

// The args array is sent as the parameter list of the call. The first entry of fields doubles as
// the column whose order is checked, so it has to be the code that sorts the rows; RELATIMPOS is
// the exception handled in the test.
struct PacketCase {
    const char* method;
    QJsonArray args;
    const char* table;
    std::vector<FieldSpec> fields;
};

// Fields are compared by position, so a reordered packet fails even when every column is present.
// The function returns void because ASSERT_EQ leaves by a plain return; that ends this helper
// only, and the calling test carries on.
void expectFields(const DataPacket& p, const std::vector<FieldSpec>& fields)
{
    // Has to come before the loop: with fewer fields than expected, the index below would run past
    // the end of p.fields.
    ASSERT_EQ(p.fields.size(), qsizetype(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].name);
        const FieldDef& f = p.fields[qsizetype(i)];
        EXPECT_EQ(f.name, QLatin1String(fields[i].name));
        EXPECT_EQ(f.type, FieldType::String);
        EXPECT_EQ(f.size, fields[i].size);
        // Labels hold accented text such as "Código" and the source is UTF-8, so they need
        // fromUtf8. The column names are plain ASCII, for which QLatin1String is enough.
        EXPECT_EQ(f.displayLabel, QString::fromUtf8(fields[i].label));
        EXPECT_EQ(f.key, fields[i].key);
        EXPECT_EQ(f.readOnly, fields[i].readOnly);
        EXPECT_EQ(f.visible, fields[i].visible);
    }
}

// Shared by GetTpOperFat and GetVdTipoOper, which must deliver the same fields although their
// packets name different tables. The three trailing flags of the last column read key, readOnly,
// visible: IDTPFATAPURA is delivered but hidden.
const std::vector<FieldSpec> kTpOperFields{{"CDTIPOOPER", 2, "Código", true},
                                           {"NMTIPOOPER", 30, "Nome"},
                                           {"IDENTRSAIDOP", 1, "E/S"},
                                           {"IDTPFATAPURA", 1, "Faturamento", false, false, false}};
const std::vector<FieldSpec> kImpostoFields{{"CDIMPOSTONFE", 2, "Código", true}, {"SGIMPOSTONFE", 10, "Sigla"}};

}  // namespace

class RdmGetTest : public RdmTest {};

TEST_P(RdmGetTest, PacketsCarryTheirTableFieldsAndRowsInCodeOrder)
{
    // Methods with an argument that picks a list or a direction appear once per value, because the
    // field layout must not depend on it: "C" and "D" both expect kTpOperFields.
    const PacketCase cases[] = {
        {"GetRelatUser", {}, "RELATUSER", {{"CDRELATORIO", 8, "Código", true}, {"DSRELATORIO", 50, "Relatório"}}},
        {"GetRelatImpos",
         {"01"},
         "RELATIMPOS",
         {{"CDIMPOSTO", 2, "Imposto", true}, {"CDRELATORIO", 8, "Código", true}, {"DSRELATORIO", 50, "Relatório"}}},
        {"GetImposto", {""}, "IMPOSTONFE", kImpostoFields},
        {"GetImpostoParamGeral", {""}, "IMPOSTONFE", kImpostoFields},
        {"GetCSTRedBCContr", {""}, "SITUTRIBCONTR", {{"CDSITUTRIB", 2, "Código", true}, {"DSSITUTRIB", 255, "Descrição"}}},
        {"GetTpOperFat", {"C"}, "TPOPERFAT", kTpOperFields},
        {"GetTpOperFat", {"D"}, "TPOPERFAT", kTpOperFields},
        {"GetVdTipoOper", {"T", "S"}, "TIPOOPERAC", kTpOperFields},
        {"GetVdTipoOper", {"T", "E"}, "TIPOOPERAC", kTpOperFields},
        {"GetBxOperComp",
         {},
         "TIPOBAIXAREC",
         {{"CDTPBAIXAREC", 2, "Código", true, true}, {"NMTPBAIXAREC", 50, "Nome"}, {"IDTPFATAPURAB", 1, "Compõe Faturamento"}}},
    };
    for (const PacketCase& c : cases) {
        SCOPED_TRACE(c.method);
        // An error reply is raised as an exception by packet(), so it ends the whole test and the
        // later cases do not run.
        const DataPacket p = packet(QLatin1String(c.method), c.args);
        EXPECT_EQ(p.table, QLatin1String(c.table));
        expectFields(p, c.fields);
        // With no rows, the order and width checks below would pass without having compared
        // anything.
        ASSERT_FALSE(p.rows.isEmpty());
        // RELATIMPOS rows all share the tax; the report code orders them.
        const QStringList codes = column(p, p.table == QLatin1String("RELATIMPOS") ? "CDRELATORIO" : c.fields[0].name);
        // The codes are compared with a sorted copy of themselves. The sort is by character, which
        // suits zero-padded codes: "02" comes before "10", whereas an unpadded "2" would come
        // after it. Equal codes side by side are accepted.
        QStringList sorted = codes;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(codes, sorted);
        // A value may not be longer than the size its field declares, so a two-character code must
        // fit in size 2. Nulls have no length to check and are skipped.
        for (const QVariantList& r : p.rows)
            for (qsizetype i = 0; i < p.fields.size(); ++i)
                if (!r[i].isNull()) EXPECT_LE(r[i].toString().size(), p.fields[i].size);
    }
}

TEST_P(RdmGetTest, GetParametroGivesTheGeneralAndTheFiscalRecordAsStored)
{
    const QJsonValue reply = call(QStringLiteral("GetParametro"));
    // Both checks guard the indexing that follows: element 0 is read as the general record and
    // element 1 as the fiscal one.
    ASSERT_TRUE(reply.isArray());
    ASSERT_EQ(reply.toArray().size(), 2);
    const DataPacket geral = DataPacket::fromJson(reply.toArray()[0]);
    const DataPacket fiscal = DataPacket::fromJson(reply.toArray()[1]);

    EXPECT_EQ(geral.table, QLatin1String("PARAMGERAL"));
    expectFields(geral, {{"CDPARGERAL", 1, "Código", true, true, false}, {"CDPICTCFIS", 20, "Classificação Fiscal"}});
    ASSERT_EQ(geral.rows.size(), 1);
    // The mask must arrive unaltered: ten characters in a field that allows twenty, with no
    // padding and no formatting applied.
    EXPECT_EQ(geral.rows[0][1].toString(), QLatin1String("9999.99.99"));

    EXPECT_EQ(fiscal.table, QLatin1String("PARAMFISCAL"));
    // Name and size of each column, in packet order. Size 0 marks the date column, DTININFFORPER,
    // and steers the type check and the value check further down; a new text column therefore
    // needs a size above 0.
    const std::vector<std::pair<const char*, int>> expected{
        {"CDTPCTPAGAR", 6},      {"DSTPCTPAGAR", 40},     {"CDPARFISCAL", 1},       {"IDCONSINSESTA", 1},
        {"CDIMPATIVPER", 2},     {"CDGRPRODAPER", 10},    {"DSDIRARQMAG", 100},     {"IDGERCONPAGGUIA", 1},
        {"IDGERDECMPBLOQ", 1},   {"DTININFFORPER", 0},    {"IDUTDIRVIRTUAL", 1},    {"IDNFFORAPERAPU", 1},
        {"CDTIPOOPERPREPAG", 2}, {"IDENTRSAIDPREPAG", 1}, {"IDGERAMRNUMREDZ", 1},   {"IDBLOQNFPENDE", 1},
        {"CDTPOPANTIARROZ", 2},  {"IDESANTIARROZ", 1},    {"IDBLOQNFSEMINCID", 1},  {"IDDEVOLNCUMUSPED", 1},
        {"IDGERAJUSAUTSPED", 1}, {"DSGERAJUSAUTSPED", 250}, {"CDAJUSTE", 2},        {"IDREPPARAMPML", 1},
        {"IDTPCREDANTCONT", 1},  {"IDUTCREDDIFER", 1},    {"IDREDUZBCICMS", 1},     {"CDCSTAJBCICMS", 2},
        {"CDCONTCTBLAJICMS", 20}, {"IDGERANFESTDD", 1},   {"DSDEDUCAOEST", 200},    {"IDGERAJAUTSPEDDB", 1},
        {"DSAJAUTSPEDDEB", 250}, {"CDAJUSTEDEB", 2}};
    ASSERT_EQ(fiscal.fields.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const FieldDef& f = fiscal.fields[qsizetype(i)];
        EXPECT_EQ(f.name, QLatin1String(expected[i].first));
        EXPECT_EQ(f.size, expected[i].second) << expected[i].first;
        // The size picks the type: 40 for DSTPCTPAGAR means String, 0 for DTININFFORPER means
        // DateTime.
        EXPECT_EQ(f.type, expected[i].second ? FieldType::String : FieldType::DateTime) << expected[i].first;
        // The key is recognised by name because it is the third column here, not the first. Every
        // other column must be unflagged.
        EXPECT_EQ(f.key, f.name == QLatin1String("CDPARFISCAL"));
    }
    ASSERT_EQ(fiscal.rows.size(), 1);
    // Every text value is the stored one; the date comes as a date and time.
    const QList<QVariantList> stored = rows(QStringLiteral("SELECT * FROM PARAMFISCAL"));
    // Guards stored[0] in the loop below.
    ASSERT_EQ(stored.size(), 1);
    // The same index is used on the packet row and on the SELECT * row, so the check also requires
    // the packet to keep the column order of the table.
    for (size_t i = 0; i < expected.size(); ++i) {
        const QVariant v = fiscal.rows[0][qsizetype(i)];
        // Text columns are compared with what rows() read directly. The date is not, because
        // rows() turns every value into text; it is checked as a date-time against the fixed
        // midnight value of the sample.
        if (expected[i].second)
            EXPECT_EQ(v, stored[0][qsizetype(i)]) << expected[i].first;
        else
            EXPECT_EQ(v.toDateTime(), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    }
}

// Expected codes come from SQL run directly on the database, so the test follows the sample data
// and states only the filter each method must apply.
TEST_P(RdmGetTest, CodeArgumentsSelectExactlyTheirRow)
{
    struct Case {
        const char* method;
        const char* code;
        const char* sql;  // the rows the method must give, straight from the tables
    };
    // "WHERE 1 = 0" stands for an expected empty list. The code "4" must find nothing although
    // "04" is there, so the match has to be on the whole code, with no padding or partial
    // comparison.
    const Case cases[] = {
        {"GetImposto", "", "SELECT CDIMPOSTONFE FROM IMPOSTONFE ORDER BY 1"},
        {"GetImposto", "04", "SELECT CDIMPOSTONFE FROM IMPOSTONFE WHERE CDIMPOSTONFE = '04'"},
        {"GetImposto", "14", "SELECT CDIMPOSTONFE FROM IMPOSTONFE WHERE CDIMPOSTONFE = '14'"},
        {"GetImposto", "99", "SELECT CDIMPOSTONFE FROM IMPOSTONFE WHERE 1 = 0"},
        {"GetImposto", "4", "SELECT CDIMPOSTONFE FROM IMPOSTONFE WHERE 1 = 0"},
        // The list offers active taxes only; a registered code is found even when inactive.
        {"GetImpostoParamGeral", "", "SELECT CDIMPOSTONFE FROM IMPOSTONFE WHERE IDATIVO = 'S' ORDER BY 1"},
        {"GetImpostoParamGeral", "01", "SELECT CDIMPOSTONFE FROM IMPOSTONFE WHERE CDIMPOSTONFE = '01'"},
        {"GetImpostoParamGeral", "14", "SELECT CDIMPOSTONFE FROM IMPOSTONFE WHERE CDIMPOSTONFE = '14'"},
        {"GetImpostoParamGeral", "99", "SELECT CDIMPOSTONFE FROM IMPOSTONFE WHERE 1 = 0"},
        {"GetCSTRedBCContr", "", "SELECT CDSITUTRIB FROM SITUTRIBCONTR WHERE IDREDBCCONTR = 'S' ORDER BY 1"},
        {"GetCSTRedBCContr", "05", "SELECT CDSITUTRIB FROM SITUTRIBCONTR WHERE CDSITUTRIB = '05'"},
        {"GetCSTRedBCContr", "50", "SELECT CDSITUTRIB FROM SITUTRIBCONTR WHERE 1 = 0"},
        {"GetCSTRedBCContr", "99", "SELECT CDSITUTRIB FROM SITUTRIBCONTR WHERE 1 = 0"},
        {"GetRelatImpos", "02", "SELECT CDRELATORIO FROM RELATIMPOS WHERE CDIMPOSTO = '02' ORDER BY 1"},
        {"GetRelatImpos", "15", "SELECT CDRELATORIO FROM RELATIMPOS WHERE 1 = 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + "(" + c.code + ")");
        const DataPacket p = packet(QLatin1String(c.method), {QLatin1String(c.code)});
        // The first column of each statement is taken in the order the statement gives, and the
        // comparison below is ordered too, so a right set of codes in the wrong order fails.
        QStringList expected;
        for (const QVariantList& r : rows(QLatin1String(c.sql))) expected << r[0].toString();
        // In RELATIMPOS field 0 is the tax, equal in all rows, so the report code in field 1 is
        // compared; elsewhere field 0 is the code itself.
        EXPECT_EQ(column(p, p.fields[p.table == QLatin1String("RELATIMPOS") ? 1 : 0].name), expected);
    }
    // The sample has taxes of both kinds and the four codes of the ICMS base reduction.
    EXPECT_EQ(column(packet(QStringLiteral("GetCSTRedBCContr"), {""}), "CDSITUTRIB"),
              (QStringList{"01", "02", "03", "05"}));
    // Strictly fewer rows means the sample holds at least one inactive tax. Without one, the
    // active-only filter could be missing and the cases above would not notice.
    EXPECT_LT(packet(QStringLiteral("GetImpostoParamGeral"), {""}).rows.size(),
              packet(QStringLiteral("GetImposto"), {""}).rows.size());
}

TEST_P(RdmGetTest, BillingListsAndCandidatesFollowDirectionAndAssignment)
{
    QHash<QString, QString> assigned;  // operation type -> "C" / "D"
    for (const QVariantList& r : rows(QStringLiteral("SELECT CDTIPOOPER, IDTPFATAPURA FROM TPOPERFAT")))
        assigned.insert(r[0].toString(), r[1].toString());
    // Operation type to its direction, "S" or "E". Inserting into a QHash replaces an earlier
    // value, so both maps rely on one row per type in their table.
    QHash<QString, QString> direction;
    for (const QVariantList& r : rows(QStringLiteral("SELECT CDTIPOOPER, IDENTRSAIDOP FROM TIPOOPERAC")))
        direction.insert(r[0].toString(), r[1].toString());
    ASSERT_FALSE(assigned.isEmpty());

    for (const QString list : {QStringLiteral("C"), QStringLiteral("D")}) {
        const DataPacket p = packet(QStringLiteral("GetTpOperFat"), {list});
        QStringList expected;
        // A QHash is walked in no fixed order, so the expected codes must be sorted before they
        // can be compared with the packet, which comes in code order.
        for (auto it = assigned.begin(); it != assigned.end(); ++it)
            if (it.value() == list) expected << it.key();
        expected.sort();
        EXPECT_EQ(column(p, "CDTIPOOPER"), expected) << list.toStdString();
        for (const QString& f : column(p, "IDTPFATAPURA")) EXPECT_EQ(f, list);
    }

    for (const QString dir : {QStringLiteral("S"), QStringLiteral("E")}) {
        SCOPED_TRACE(dir.toStdString());
        // "T": the admitted types in neither list.
        QStringList candidates;
        // A type already assigned to either list is left out, whichever list it is. One that is in
        // "C" is therefore no candidate for "D" either.
        for (auto it = direction.begin(); it != direction.end(); ++it)
            if (it.value() == dir && !assigned.contains(it.key())) candidates << it.key();
        candidates.sort();
        const DataPacket all = packet(QStringLiteral("GetVdTipoOper"), {"T", dir});
        EXPECT_EQ(column(all, "CDTIPOOPER"), candidates);
        // If the sample had no free type for this direction, comparing two empty lists would prove
        // nothing.
        EXPECT_FALSE(candidates.isEmpty());
        // A code: that type when its direction admits it, its flag set exactly when assigned.
        for (auto it = direction.begin(); it != direction.end(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            const DataPacket one = packet(QStringLiteral("GetVdTipoOper"), {it.key(), dir});
            // The type exists, but asked for with the opposite direction it must give no row
            // instead of an error.
            if (it.value() != dir) {
                EXPECT_TRUE(one.rows.isEmpty());
                continue;
            }
            ASSERT_EQ(one.rows.size(), 1);
            EXPECT_EQ(rowMap(one, 0).value("IDENTRSAIDOP").toString(), dir);
            // For an unassigned type, value() returns a null QString, which compares equal to an
            // empty one, and trimmed() lets a blank-filled flag count as empty. A type assigned to
            // "C" must give "C".
            EXPECT_EQ(rowMap(one, 0).value("IDTPFATAPURA").toString().trimmed(), assigned.value(it.key()));
        }
        EXPECT_TRUE(packet(QStringLiteral("GetVdTipoOper"), {"98", dir}).rows.isEmpty());
    }
}

// Despite its Get prefix this method deletes rows. The test needs no clean-up because each test
// starts from its own database.
TEST_P(RdmGetTest, GetDelRelatImposRemovesEveryChoiceOfTheTaxOnly)
{
    // Taken before the removal, as the yardstick for the other tax: its count must be the same
    // afterwards.
    const int others = packet(QStringLiteral("GetRelatImpos"), {"02"}).rows.size();
    // There must be choices to remove and choices to spare, or the checks that follow would hold
    // for a method that does nothing or one that empties the table.
    ASSERT_GT(packet(QStringLiteral("GetRelatImpos"), {"01"}).rows.size(), 0);
    ASSERT_GT(others, 0);

    const DataPacket after = packet(QStringLiteral("GetDelRelatImpos"), {"01"});
    EXPECT_EQ(after.table, QLatin1String("RELATIMPOS"));
    // The reply is shaped like an ordinary GetRelatImpos packet, so a record set can load it
    // although it has no rows.
    EXPECT_EQ(after.fields, packet(QStringLiteral("GetRelatImpos"), {"01"}).fields);
    EXPECT_TRUE(after.rows.isEmpty());
    EXPECT_TRUE(packet(QStringLiteral("GetRelatImpos"), {"01"}).rows.isEmpty());
    // Asks the database directly, so that an empty reply alone cannot pass for a removal.
    EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM RELATIMPOS WHERE CDIMPOSTO = '01'")).isEmpty());
    EXPECT_EQ(packet(QStringLiteral("GetRelatImpos"), {"02"}).rows.size(), others);
    // Removing again, with nothing left, is no error.
    EXPECT_TRUE(packet(QStringLiteral("GetDelRelatImpos"), {"01"}).rows.isEmpty());
}

// A TEST_P suite has no runs of its own; this line gives it one run for each engine in
// testEngines().
ERP_INSTANTIATE_ENGINES(RdmGetTest);
