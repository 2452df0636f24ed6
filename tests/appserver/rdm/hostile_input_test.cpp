// Input meant to change the SQL, and calls that do not fit their method.
#include "rdm_fixture.h"

#include "appserver/core/remote_module.h"

#include <QJsonDocument>

namespace {

// Quotes, comment marks and semicolons would matter if text were pasted into a statement; "%" and
// "_" would match rows if a code were compared with LIKE. The accented entry includes a character
// that takes two UTF-16 units. The strings are also stored in DSRELATORIO by a later test, so a
// new one must fit its 50 characters.
const char* const kHostile[] = {
    "01' OR '1'='1",
    "x'); DROP TABLE RELATUSER; --",
    "' OR 1=1 --",
    "\"; DELETE FROM RELATIMPOS; --",
    "0%",
    "%",
    "_1",
    "\\'",
    ";",
    "Ação ✓ 𝄞",
    "T' OR 'T'='T",
};

// These are the tables the before and after snapshots cover. A change in a table not named here
// would go unnoticed.
const char* const kTables[] = {"RELATUSER", "IMPOSTONFE", "RELATIMPOS", "PARAMGERAL", "PARAMFISCAL", "TIPOCTPAGAR",
                               "GRUPPROD", "TIPOOPERAC", "TPOPERFAT", "TIPOBAIXAREC", "SITUTRIBCONTR", "CONTCTBL"};

}  // namespace

class RdmHostileInputTest : public RdmTest {
protected:
    // Snapshots follow the order of kTables, and each table is read in key order, so two of them
    // can be compared with a plain equality.
    QList<QList<QVariantList>> everyTable()
    {
        QList<QList<QVariantList>> all;
        for (const char* t : kTables) all << tableRows(QLatin1String(t));  // throws when a table is gone
        return all;
    }
};

TEST_P(RdmHostileInputTest, MetacharactersInTextArgumentsFindNothingAndChangeNothing)
{
    const QList<QList<QVariantList>> before = everyTable();
    // A well-formed delta without rows: the tax argument is then the one unusual thing in the
    // SetRelatImpos call.
    const QJsonObject emptyDelta = Delta{QStringLiteral("RELATIMPOS"), packet(QStringLiteral("GetRelatImpos"), {"01"}).fields, {}}.toJson();
    for (const char* h : kHostile) {
        const QString s = QString::fromUtf8(h);
        SCOPED_TRACE(h);
        // GetVdTipoOper gets the string in each of its two positions, since the code and the
        // direction are separate arguments.
        const std::pair<const char*, QJsonArray> calls[] = {
            {"GetRelatImpos", {s}},        {"GetDelRelatImpos", {s}},     {"GetImposto", {s}},
            {"GetImpostoParamGeral", {s}}, {"GetCSTRedBCContr", {s}},     {"GetTpOperFat", {s}},
            {"GetVdTipoOper", {s, "S"}},   {"GetVdTipoOper", {s, "E"}},   {"GetVdTipoOper", {"T", s}},
            {"SetRelatImpos", {emptyDelta, s}},
        };
        for (const auto& [method, args] : calls) {
            SCOPED_TRACE(method);
            // Two outcomes are accepted: a packet without rows, or a refusal as invalid
            // parameters. An error with another code, such as one coming from the database, fails
            // the check.
            try {
                const QJsonValue v = call(QLatin1String(method), args);
                // Not every reply has to be a packet; one without rows is judged only by the table
                // comparison at the end.
                if (v.isObject() && v.toObject().contains(QLatin1String("rows"))) {
                    EXPECT_TRUE(DataPacket::fromJson(v).rows.isEmpty());
                }
            } catch (const EServerError& e) {
                EXPECT_EQ(e.code(), rpc::kInvalidParams) << e.message().toStdString();
            }
        }
    }
    // Compared once after all strings and methods, so a failure here does not tell which call made
    // the change.
    EXPECT_EQ(everyTable(), before);
}

TEST_P(RdmHostileInputTest, MetacharactersInDeltaValuesAreStoredAsPlainText)
{
    const DataPacket catalogue = packet(QStringLiteral("GetRelatUser"));
    const QVariantMap original = rowMap(catalogue, 0);
    // Each update must quote the row as it is stored at that moment, so the previous round's
    // values become the next round's original. In the second round the original therefore holds
    // the first string as DSRELATORIO.
    QVariantMap previous = original;
    for (const char* h : kHostile) {
        SCOPED_TRACE(h);
        QVariantMap current = previous;
        current.insert(QStringLiteral("DSRELATORIO"), QString::fromUtf8(h));
        call(QStringLiteral("SetRelatUser"), {deltaOf(catalogue, ChangeKind::Update, previous, current).toJson()});
        const DataPacket after = packet(QStringLiteral("GetRelatUser"));
        EXPECT_EQ(after.rows.size(), catalogue.rows.size());
        // Row 0 is still the same report because rows come in code order and the code is left
        // alone.
        EXPECT_EQ(rowMap(after, 0), current);
        previous = current;
    }
    // A key made of metacharacters matches no row: the update is refused, not widened.
    QVariantMap forged = previous;
    // The forged key goes into both the original and the current values, so the delta is a plain
    // change of description for a row that does not exist, not a change of key.
    forged.insert(QStringLiteral("CDRELATORIO"), QStringLiteral("1' OR '1"));
    QVariantMap renamed = forged;
    renamed.insert(QStringLiteral("DSRELATORIO"), QStringLiteral("todos"));
    const EServerError e = refusal(QStringLiteral("SetRelatUser"),
                                   {deltaOf(catalogue, ChangeKind::Update, forged, renamed).toJson()});
    EXPECT_EQ(e.message(), kConcurrencyText);
    EXPECT_FALSE(column(packet(QStringLiteral("GetRelatUser")), "DSRELATORIO").contains(QLatin1String("todos")));
}

TEST_P(RdmHostileInputTest, CallsThatDoNotFitTheirMethodAreRefusedAsInvalidParameters)
{
    // Filler for the Set cases, where the fault lies in the number or type of the other arguments.
    const QJsonObject delta = deltaOf(packet(QStringLiteral("GetBxOperComp")), ChangeKind::Update, {}, {}).toJson();
    // The faults are too many arguments, too few, a wrong JSON type, or a value outside the
    // accepted letters, such as "c" for "C". The explicit QJsonValue around the inner array keeps
    // it a single argument; bare braces could copy the array and turn the case into a valid call
    // with "01".
    const std::pair<const char*, QJsonArray> cases[] = {
        {"GetRelatUser", {"x"}},
        {"GetParametro", {1}},
        {"GetBxOperComp", {true}},
        {"GetRelatImpos", {}},
        {"GetRelatImpos", {1}},
        {"GetRelatImpos", {QJsonValue::Null}},
        {"GetRelatImpos", {"01", "02"}},
        {"GetDelRelatImpos", {QJsonValue(QJsonArray{"01"})}},
        {"GetImposto", {}},
        {"GetImpostoParamGeral", {1}},
        {"GetCSTRedBCContr", {QJsonObject{}}},
        {"GetTpOperFat", {"c"}},
        {"GetTpOperFat", {"CD"}},
        {"GetTpOperFat", {}},
        {"GetVdTipoOper", {"T"}},
        {"GetVdTipoOper", {"T", "X"}},
        {"GetVdTipoOper", {5, "S"}},
        {"SetRelatImpos", {delta}},
        {"SetRelatImpos", {delta, 1}},
        {"SetRelatUser", {"delta"}},
        {"SetParamGeral", {}},
        {"SetParamFiscal", {delta, "x"}},
        {"SetTpOperFat", {QJsonValue(QJsonArray{})}},
        {"SetBxOperComp", {QJsonObject{{"format", "erp.delta/1"}}}},
    };
    for (const auto& [method, args] : cases) {
        SCOPED_TRACE(std::string(method) + " " + QJsonDocument(args).toJson(QJsonDocument::Compact).toStdString());
        const EServerError e = refusal(QLatin1String(method), args);
        EXPECT_EQ(e.code(), rpc::kInvalidParams);
        EXPECT_FALSE(e.message().trimmed().isEmpty());
    }
    // An unknown name has its own code, distinct from a known method called wrongly.
    EXPECT_EQ(refusal(QStringLiteral("GetNada")).code(), rpc::kMethodNotFound);
}

ERP_INSTANTIATE_ENGINES(RdmHostileInputTest);
