// Sends the server refuses: the database says no, another user changed the row first, the
// delta breaks the rules of its record set. Nothing is written then, and the record set can
// return to what it loaded.
#include "rdm_fixture.h"

#include "appserver/core/remote_module.h"
#include "platform/data/client_data_set.h"

namespace {

constexpr int kInvalidParams = rpc::kInvalidParams;
constexpr int kApplicationError = rpc::kApplicationError;
constexpr int kDatabaseError = rpc::kDatabaseError;

// Builds the parameter list of a Set call, the delta first: args(twoTaxes, {"01"}) gives the delta
// followed by "01".
QJsonArray args(const Delta& delta, const QJsonArray& extra = {})
{
    QJsonArray a{delta.toJson()};
    for (const QJsonValue& v : extra) a.append(v);
    return a;
}

}  // namespace

// Tests here may leave triggers and changed rows behind, since the next test gets a database of
// its own.
class RdmRefusalTest : public RdmTest {
protected:
    // GetParametro replies with two packets; the fiscal record is the second.
    DataPacket fiscal() { return DataPacket::fromJson(call(QStringLiteral("GetParametro")).toArray()[1]); }

    // A trigger that refuses every change of PARAMFISCAL, in the engine's own dialect.
    void lockFiscalRecord()
    {
        // The text is pasted between single quotes in each dialect, so it must not contain a quote
        // itself.
        const QString message = QStringLiteral("Parametros bloqueados pela auditoria");
        // SQLite raises the error inside the trigger body, so one statement is enough.
        if (engine() == QLatin1String("sqlite")) {
            exec(QStringLiteral("CREATE TRIGGER TR_BLOQUEIA BEFORE UPDATE ON PARAMFISCAL "
                                "BEGIN SELECT RAISE(ABORT, '%1'); END").arg(message));
        } else if (engine() == QLatin1String("postgresql")) {
            // PostgreSQL triggers can only call a function, so the function has to exist before
            // the trigger that names it.
            exec(QStringLiteral("CREATE FUNCTION FN_BLOQUEIA() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION '%1'; END $$ "
                                "LANGUAGE plpgsql").arg(message));
            exec(QStringLiteral("CREATE TRIGGER TR_BLOQUEIA BEFORE UPDATE ON PARAMFISCAL FOR EACH ROW "
                                "EXECUTE FUNCTION FN_BLOQUEIA()"));
        } else {
            // Any other engine name ends up here. The exception is an object of its own and must
            // be created before the trigger that raises it.
            exec(QStringLiteral("CREATE EXCEPTION EX_BLOQUEIA '%1'").arg(message));
            exec(QStringLiteral("CREATE TRIGGER TR_BLOQUEIA FOR PARAMFISCAL BEFORE UPDATE AS BEGIN EXCEPTION EX_BLOQUEIA; END"));
        }
    }
};

TEST_P(RdmRefusalTest, RefusalByTheDatabaseLeavesTheDataAndTheRecordSetCanCancel)
{
    // The trigger acts on updates only, so reading the record and loading it still work.
    lockFiscalRecord();
    const QList<QVariantList> before = tableRows(QStringLiteral("PARAMFISCAL"));
    TClientDataSet cds;
    cds.LoadPacket(fiscal());
    // Copied before Edit, because Data() is compared again after the cancel.
    const QList<QVariantList> loaded = cds.Data().rows;
    cds.Edit();
    // Without the C++ escapes the value is \\outro\caminho\, a path that ends in a backslash.
    cds.FieldByName("DSDIRARQMAG")->SetValue(QStringLiteral("\\\\outro\\caminho\\"));
    cds.Post();

    const EServerError e = refusal(QStringLiteral("SetParamFiscal"), {cds.DeltaJson()});
    // The refusal comes from the trigger, so the code is the database one, not the application one
    // used for broken rules. The message must carry both the trigger's text and the table's name.
    EXPECT_EQ(e.code(), kDatabaseError);
    EXPECT_TRUE(e.message().contains(QLatin1String("Parametros bloqueados pela auditoria"))) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(QLatin1String("PARAMFISCAL"))) << e.message().toStdString();
    EXPECT_EQ(tableRows(QStringLiteral("PARAMFISCAL")), before);

    // The refused send leaves the edit pending in the record set. Cancelling must drop it and
    // bring back the loaded rows, which still equal what the server gives.
    cds.CancelUpdates();
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(cds.Data().rows, loaded);
    EXPECT_EQ(fiscal().rows, loaded);
}

TEST_P(RdmRefusalTest, OneFailingRowRefusesTheWholeDelta)
{
    TClientDataSet cds;
    cds.LoadPacket(packet(QStringLiteral("GetRelatImpos"), {"08"}));
    // Tax 08 has to start without choices; only then does an empty list after the refusal show
    // that the first row was not kept.
    ASSERT_TRUE(cds.IsEmpty());
    // The order is deliberate: the failing report comes second, so if rows were kept one by one,
    // FIS00301 would remain in the table.
    for (const char* report : {"FIS00301", "FIS99999"}) {  // the second is in no catalogue
        cds.Append();
        cds.FieldByName("CDIMPOSTO")->SetValue(QStringLiteral("08"));
        cds.FieldByName("CDRELATORIO")->SetValue(QString::fromLatin1(report));
        cds.Post();
    }
    const EServerError e = refusal(QStringLiteral("SetRelatImpos"), {cds.DeltaJson(), "08"});
    // A report missing from the catalogue counts as an application error, unlike the trigger's
    // refusal above, and the message names the table being written.
    EXPECT_EQ(e.code(), kApplicationError) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(QLatin1String("RELATIMPOS"))) << e.message().toStdString();
    EXPECT_TRUE(packet(QStringLiteral("GetRelatImpos"), {"08"}).rows.isEmpty());
    cds.CancelUpdates();
    EXPECT_TRUE(cds.IsEmpty());
}

// Both clients load the same row, the first saves, and the second then sends a change based on
// values that are no longer stored.
TEST_P(RdmRefusalTest, SecondClientEditingTheSameRowIsRefusedAndTheFirstValueSurvives)
{
    struct Case {
        const char* name;
        const char* get;
        const char* set;
        const char* keyField;
        const char* key;
        const char* field;  // null: the second client deletes the row
        const char* first;
        const char* second;
    };
    // In the write-off case both clients send "N". The second is refused although it would write
    // the value already there, so what counts is the row it loaded, not the result. The last case
    // has no second value and deletes a row whose description has changed.
    const Case cases[] = {
        {"fiscal record", "GetParametro", "SetParamFiscal", "CDPARFISCAL", "1", "DSGERAJUSAUTSPED", "Ajuste A", "Ajuste B"},
        {"write-off flag", "GetBxOperComp", "SetBxOperComp", "CDTPBAIXAREC", "02", "IDTPFATAPURAB", "N", "N"},
        {"report removed after a rename", "GetRelatUser", "SetRelatUser", "CDRELATORIO", "FIS00505", "DSRELATORIO",
         "Retenções na Fonte", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads through the given connection and moves to the row under test. The ASSERT leaves
        // only this lambda, so the test would continue on the wrong row after reporting the
        // failure.
        auto load = [&](TNetConnection& conn, TClientDataSet& cds) {
            QJsonValue v = call(conn, QLatin1String(c.get));
            // An array reply is GetParametro's pair, whose second element is the fiscal record;
            // the other methods reply with the packet itself.
            cds.SetData(v.isArray() ? v.toArray()[1] : v);
            ASSERT_TRUE(cds.Locate(QLatin1String(c.keyField), {QString::fromLatin1(c.key)}));
        };
        std::unique_ptr<TNetConnection> other = connect();
        TClientDataSet a, b;
        load(*conn_, a);
        // Both loads must come before the first save. Loading b later would give it the new
        // values, and its send would be in order.
        load(*other, b);

        a.Edit();
        a.FieldByName(QLatin1String(c.field))->SetValue(QString::fromUtf8(c.first));
        a.Post();
        call(QLatin1String(c.set), {a.DeltaJson()});
        a.MergeChangeLog();

        if (c.second) {
            b.Edit();
            b.FieldByName(QLatin1String(c.field))->SetValue(QString::fromUtf8(c.second));
            b.Post();
        } else {
            b.Delete();
        }
        // refusal() always uses the first connection, so the send from the second client is
        // checked by hand here.
        try {
            call(*other, QLatin1String(c.set), {b.DeltaJson()});
            ADD_FAILURE() << "the second send was accepted";
        } catch (const EServerError& e) {
            EXPECT_EQ(e.code(), kApplicationError);
            EXPECT_EQ(e.message(), kConcurrencyText);
        }
        // A new record set read from the server shows what is stored, independently of what a and
        // b hold. In the delete case, load() also proves that the row is still there.
        TClientDataSet fresh;
        load(*conn_, fresh);
        EXPECT_EQ(fresh.FieldByName(QLatin1String(c.field))->AsString(), QString::fromUtf8(c.first));
    }
}

TEST_P(RdmRefusalTest, DeltasBreakingTheRulesOfTheirRecordSetWriteNothing)
{
    // The deltas start from real packets, so that apart from the rule under test their fields and
    // original values are what the server delivered.
    const DataPacket relatImpos = packet(QStringLiteral("GetRelatImpos"), {"01"});
    const DataPacket tpOper = packet(QStringLiteral("GetTpOperFat"), {"C"});
    const DataPacket bx = packet(QStringLiteral("GetBxOperComp"));
    const DataPacket relatUser = packet(QStringLiteral("GetRelatUser"));
    const DataPacket geral = DataPacket::fromJson(call(QStringLiteral("GetParametro")).toArray()[0]);
    const QVariantMap bx01 = rowMap(bx, 0);
    // The map is taken by value, so the row passed in stays as loaded and calls can be nested to
    // change two fields.
    auto with = [](QVariantMap m, const char* field, const QVariant& v) {
        m.insert(QLatin1String(field), v);
        return m;
    };
    auto choice = [](const char* tax, const char* report) {
        return QVariantMap{{"CDIMPOSTO", tax}, {"CDRELATORIO", report}, {"DSRELATORIO", ""}};
    };
    // The direction is "S" for every code, even for "01", which must be refused as an entry type.
    // The server can therefore not rely on the direction in the delta; it has to know the type's
    // own.
    auto oper = [](const char* code, const char* list) {
        return QVariantMap{{"CDTIPOOPER", code}, {"NMTIPOOPER", "x"}, {"IDENTRSAIDOP", "S"}, {"IDTPFATAPURA", list}};
    };
    // A valid row first, so that a half-applied delta would show.
    Delta twoTaxes = deltaOf(relatImpos, ChangeKind::Insert, {}, choice("01", "FIS00104"));
    // The call names tax 01, so this second row belongs to another tax and must take the valid
    // first row down with it.
    twoTaxes.rows << DeltaRow{ChangeKind::Insert, {}, choice("02", "FIS00105")};
    Delta foreignTable = deltaOf(geral, ChangeKind::Update, rowMap(geral, 0), with(rowMap(geral, 0), "CDPICTCFIS", "9"));
    // The fields and values still belong to PARAMGERAL; only the table name claims to be the one
    // SetRelatUser accepts.
    foreignTable.table = QStringLiteral("RELATUSER");
    Delta foreignColumn = deltaOf(relatUser, ChangeKind::Update, rowMap(relatUser, 0), rowMap(relatUser, 0));
    foreignColumn.fields << FieldDef{QStringLiteral("CDPICTCFIS"), FieldType::String, 20};
    foreignColumn.rows[0].current.insert(QStringLiteral("CDPICTCFIS"), QStringLiteral("9"));
    // A permitted change travels with the foreign column, so that ignoring the column and saving
    // the rest would show up in RELATUSER.
    foreignColumn.rows[0].current.insert(QStringLiteral("DSRELATORIO"), QStringLiteral("Novo nome"));

    // The table member is the one compared before and after, which need not be the one the delta
    // names. The inMessage text is a fragment of the reply, enough to tell which rule refused the
    // delta.
    struct Case {
        const char* name;
        const char* method;
        QJsonArray args;
        const char* table;
        int code;
        const char* inMessage;
    };
    // Every send is refused, so the rows loaded at the start stay valid originals for all cases.
    // The mask case sends 21 characters to a column of 20. The changed write-off name comes with a
    // permitted flag change, and the message must name the offending column.
    const Case cases[] = {
        {"choice of another tax", "SetRelatImpos", args(twoTaxes, {"01"}), "RELATIMPOS", kApplicationError, "outro imposto"},
        {"choice removed for another tax", "SetRelatImpos",
         args(deltaOf(relatImpos, ChangeKind::Delete, rowMap(relatImpos, 0), {}), {"02"}), "RELATIMPOS", kApplicationError,
         "outro imposto"},
        {"entry type composing billing", "SetTpOperFat", args(deltaOf(tpOper, ChangeKind::Insert, {}, oper("01", "C"))),
         "TPOPERFAT", kApplicationError, "inválido para compor faturamento"},
        {"exit type deducting billing", "SetTpOperFat", args(deltaOf(tpOper, ChangeKind::Insert, {}, oper("52", "D"))),
         "TPOPERFAT", kApplicationError, "inválido para deduzir faturamento"},
        {"type already in the list", "SetTpOperFat", args(deltaOf(tpOper, ChangeKind::Insert, {}, oper("51", "C"))),
         "TPOPERFAT", kApplicationError, "já cadastrado"},
        {"type moved onto one already listed", "SetTpOperFat",
         args(deltaOf(tpOper, ChangeKind::Update, rowMap(tpOper, 0), with(rowMap(tpOper, 0), "CDTIPOOPER", "53"))),
         "TPOPERFAT", kApplicationError, "já cadastrado"},
        {"unknown operation type", "SetTpOperFat", args(deltaOf(tpOper, ChangeKind::Insert, {}, oper("97", "C"))),
         "TPOPERFAT", kApplicationError, "não cadastrado"},
        {"write-off type inserted", "SetBxOperComp", args(deltaOf(bx, ChangeKind::Insert, {}, with(bx01, "CDTPBAIXAREC", "77"))),
         "TIPOBAIXAREC", kApplicationError, "incluir"},
        {"write-off type deleted", "SetBxOperComp", args(deltaOf(bx, ChangeKind::Delete, bx01, {})), "TIPOBAIXAREC",
         kApplicationError, "excluir"},
        {"write-off flag neither S nor N", "SetBxOperComp",
         args(deltaOf(bx, ChangeKind::Update, bx01, with(bx01, "IDTPFATAPURAB", "X"))), "TIPOBAIXAREC", kApplicationError,
         "Compõe Faturamento"},
        {"write-off name changed", "SetBxOperComp",
         args(deltaOf(bx, ChangeKind::Update, bx01, with(with(bx01, "NMTPBAIXAREC", "Outro"), "IDTPFATAPURAB", "N"))),
         "TIPOBAIXAREC", kApplicationError, "NMTPBAIXAREC"},
        {"mask wider than its column", "SetParamGeral",
         args(deltaOf(geral, ChangeKind::Update, rowMap(geral, 0), with(rowMap(geral, 0), "CDPICTCFIS", QString(21, '9')))),
         "PARAMGERAL", kApplicationError, "CDPICTCFIS"},
        {"delta of another table", "SetRelatUser", args(foreignTable), "PARAMGERAL", kInvalidParams, "RELATUSER"},
        {"column of another table", "SetRelatUser", args(foreignColumn), "RELATUSER", kInvalidParams, "CDPICTCFIS"},
        {"not a delta", "SetRelatUser", {QJsonObject{{"changes", "x"}}}, "RELATUSER", kInvalidParams, ""},
    };
    // The delta of another table names RELATUSER while its case watches PARAMGERAL, so the
    // catalogue is compared separately at the end.
    const QList<QVariantList> catalogue = tableRows(QStringLiteral("RELATUSER"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so one case that does write is reported there and does not
        // make the following ones fail.
        const QList<QVariantList> before = tableRows(QLatin1String(c.table));
        const EServerError e = refusal(QLatin1String(c.method), c.args);
        EXPECT_EQ(e.code(), c.code) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.inMessage))) << e.message().toStdString();
        EXPECT_EQ(tableRows(QLatin1String(c.table)), before);
    }
    EXPECT_EQ(tableRows(QStringLiteral("RELATUSER")), catalogue);
}

ERP_INSTANTIATE_ENGINES(RdmRefusalTest);
