// The data path of the screen's send pattern with a real record set: post, take the delta,
// send it, merge the change log, and see the change on the next load.
#include "rdm_fixture.h"

#include "appserver/core/remote_module.h"

#include "platform/data/client_data_set.h"

namespace {

// Sends the record set's pending changes as the screen does after a post or delete.
void send(TNetConnection& conn, TClientDataSet& cds, const QString& method, const QJsonArray& extra = {})
{
    // The delta is the first argument and the method's own arguments follow in order, so
    // SetRelatImpos for tax "07" receives the delta and then "07".
    QJsonArray args{cds.DeltaJson()};
    for (const QJsonValue& v : extra) args.append(v);
    // A refusal leaves this function as an EServerError, so the merge below is reached after an
    // accepted send only and refused changes stay pending.
    CheckResultServ(conn.AppServer().Call(method, args), true, 0);
    // Turns the sent values into the new originals. Without it the next delta would carry the
    // first change again, with originals that the table no longer holds.
    cds.MergeChangeLog();
}

// The row and the field must exist in the packet, as at() accepts no index outside the list.
QVariant valueOf(const DataPacket& p, int row, const QString& field) { return p.rows.at(row).at(p.indexOf(field)); }

}  // namespace

// Drives a real TClientDataSet against the server of the fixture. The tests check both ends: what
// the delta names before it is sent, and what the table or a new load holds afterwards.
class RdmSendTest : public RdmTest {
protected:
    // GetParametro returns an array of packets, the general record at 0 and the fiscal record at
    // 1. Each call asks the server again, so the result shows what is stored and not what a record
    // set holds.
    DataPacket fiscal() { return DataPacket::fromJson(call(QStringLiteral("GetParametro")).toArray()[1]); }
};

TEST_P(RdmSendTest, FiscalRecordChangeIsStoredAndASecondPostSendsOnlyTheNewDifference)
{
    TClientDataSet cds;
    cds.LoadPacket(fiscal());
    // Backslashes, one of them at the end, and an accented letter have to survive both the JSON
    // and the SQL on the way.
    const QString dir = QStringLiteral("C:\\Fiscal\\Arquivos Magnéticos\\");
    const QDateTime start(QDate(2025, 3, 1), QTime(0, 0));

    cds.Edit();
    cds.FieldByName("DSDIRARQMAG")->SetValue(dir);
    cds.FieldByName("DTININFFORPER")->SetValue(start);
    cds.Post();
    // Two fields changed between one Edit and its Post count as one change, because the log counts
    // rows.
    ASSERT_EQ(cds.ChangeCount(), 1);
    send(*conn_, cds, QStringLiteral("SetParamFiscal"));
    EXPECT_EQ(cds.ChangeCount(), 0);

    // Read again from the server, since the record set itself would show the new values even if
    // nothing had been stored.
    DataPacket reloaded = fiscal();
    EXPECT_EQ(valueOf(reloaded, 0, "DSDIRARQMAG").toString(), dir);
    EXPECT_EQ(valueOf(reloaded, 0, "DTININFFORPER").toDateTime(), start);

    // The second store of the same row builds on the first change, which is now stored: it
    // names the key and the field it changes only.
    cds.Edit();
    // The loaded row must hold something other than "N" here, or the list of changed fields below
    // would be empty.
    cds.FieldByName("IDCONSINSESTA")->SetValue(QStringLiteral("N"));
    cds.Post();
    const Delta delta = cds.GetDelta();
    ASSERT_EQ(delta.rows.size(), 1);
    const DeltaRow& row = delta.rows[0];
    EXPECT_EQ(row.kind, ChangeKind::Update);
    // The map gives its keys in sorted order, so the expected list is alphabetical.
    EXPECT_EQ(row.original.keys(), (QStringList{"CDPARFISCAL", "IDCONSINSESTA"}));
    QStringList changed;
    // The current values include the key as well. Comparing them with the originals drops it,
    // since its value is the same on both sides, and leaves the field that was really changed.
    for (auto it = row.current.begin(); it != row.current.end(); ++it)
        if (!sameValue(it.value(), row.original.value(it.key()))) changed << it.key();
    EXPECT_EQ(changed, QStringList{"IDCONSINSESTA"});
    send(*conn_, cds, QStringLiteral("SetParamFiscal"));

    reloaded = fiscal();
    EXPECT_EQ(valueOf(reloaded, 0, "IDCONSINSESTA").toString(), QLatin1String("N"));
    // The directory from the first send must still be there: the second update did not name it and
    // so must not touch it.
    EXPECT_EQ(valueOf(reloaded, 0, "DSDIRARQMAG").toString(), dir);
    // After the merge the record set equals a fresh load, so the screen can go on working without
    // loading again.
    EXPECT_EQ(cds.Data().rows, reloaded.rows);
}

TEST_P(RdmSendTest, AnUpdateCarriesItsKeyAndChangedFieldsAndIsRefusedOnlyWhenThoseChanged)
{
    const QString flag = QStringLiteral("IDCONSINSESTA");
    const QString other = QStringLiteral("DSDIRARQMAG");
    TClientDataSet cds;
    cds.LoadPacket(fiscal());
    const QString before = cds.FieldByName(flag)->AsString();
    // Takes the opposite of whatever was loaded, so that the post is a real change whichever value
    // the sample holds.
    const QString after = before == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S");
    // Edits and posts into the local change log; nothing reaches the server until the delta is
    // sent.
    auto change = [&](const QString& value) {
        cds.Edit();
        cds.FieldByName(flag)->SetValue(value);
        cds.Post();
    };

    change(after);
    const Delta delta = cds.GetDelta();
    ASSERT_EQ(delta.rows.size(), 1);
    const QStringList named{QStringLiteral("CDPARFISCAL"), flag};
    EXPECT_EQ(delta.rows[0].original.keys(), named);
    EXPECT_EQ(delta.rows[0].current.keys(), named);
    EXPECT_EQ(delta.rows[0].original.value(flag).toString(), before);
    // What travels names those two fields only.
    const QJsonArray sentFields = cds.DeltaJson().toObject().value(QLatin1String("fields")).toArray();
    ASSERT_EQ(sentFields.size(), 2);
    EXPECT_EQ(sentFields[0].toObject().value(QLatin1String("name")).toString(), QLatin1String("CDPARFISCAL"));
    EXPECT_EQ(sentFields[1].toObject().value(QLatin1String("name")).toString(), flag);

    // Another user's change of a field this send leaves is kept.
    exec(QStringLiteral("UPDATE PARAMFISCAL SET DSDIRARQMAG = 'D:/Outro/'"));
    send(*conn_, cds, QStringLiteral("SetParamFiscal"));
    EXPECT_EQ(rows(QStringLiteral("SELECT %1, %2 FROM PARAMFISCAL").arg(flag, other)),
              (QList<QVariantList>{{after, QStringLiteral("D:/Outro/")}}));

    // Another user's change of the field this send changes refuses it, and nothing is stored.
    change(before);
    // Stores the very value that the pending change wants, and it is still a conflict. With "S"
    // loaded first, the record set now has original "N" and new value "S" while the table already
    // holds "S", so a search for "N" finds no row.
    exec(QStringLiteral("UPDATE PARAMFISCAL SET %1 = '%2'").arg(flag, before));
    // A third directory lets the last check tell an untouched row from one that the refused update
    // wrote.
    exec(QStringLiteral("UPDATE PARAMFISCAL SET DSDIRARQMAG = 'D:/Terceiro/'"));
    try {
        CheckResultServ(conn_->AppServer().Call(QStringLiteral("SetParamFiscal"), {cds.DeltaJson()}), true, 0);
        // Reached only if neither the call nor the result check threw, which means that the stale
        // update was accepted.
        ADD_FAILURE() << "a change over another user's change was stored";
    } catch (const EServerError& e) {
        EXPECT_EQ(e.message(), kConcurrencyText);
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT %1, %2 FROM PARAMFISCAL").arg(flag, other)),
              (QList<QVariantList>{{before, QStringLiteral("D:/Terceiro/")}}));
}

TEST_P(RdmSendTest, EveryRecordSetStoresItsInsertsUpdatesAndDeletes)
{
    // One round trip: load with get, apply change to the record set, send with set, load with get
    // again and hand that packet to check. The two argument lists differ because some set methods
    // take nothing besides the delta.
    struct Case {
        const char* name;
        const char* get;
        QJsonArray getArgs;
        const char* set;
        QJsonArray setArgs;
        std::function<void(TClientDataSet&)> change;
        std::function<void(const DataPacket&)> check;
    };
    // The values are captured by copy, as the map given in the table of cases is gone by the time
    // the loop runs the function.
    auto insertRow = [](const QVariantMap& values) {
        return [values](TClientDataSet& cds) {
            cds.Append();
            for (auto it = values.begin(); it != values.end(); ++it) cds.FieldByName(it.key())->SetValue(it.value());
            cds.Post();
        };
    };
    auto deleteRow = [](const char* keyField, const char* key) {
        return [=](TClientDataSet& cds) {
            // A failed ASSERT leaves just this lambda, not the test. The case still stops, because
            // nothing was deleted and the loop then finds 0 changes instead of 1.
            ASSERT_TRUE(cds.Locate(QLatin1String(keyField), {QString::fromLatin1(key)}));
            cds.Delete();
        };
    };
    // The field to set may be the key field itself: the deduct list case finds "05" by CDTIPOOPER
    // and writes "08" into the same column, so the update changes the row's key.
    auto setField = [](const char* keyField, const char* key, const char* field, QVariant value) {
        return [=](TClientDataSet& cds) {
            ASSERT_TRUE(cds.Locate(QLatin1String(keyField), {QString::fromLatin1(key)}));
            cds.Edit();
            cds.FieldByName(QLatin1String(field))->SetValue(value);
            cds.Post();
        };
    };
    auto has = [](const char* keyField, const char* key, bool present) {
        return [=](const DataPacket& p) { EXPECT_EQ(column(p, keyField).contains(QLatin1String(key)), present); };
    };
    // The cases share one database and run in this order, so a later one sees what the earlier
    // ones stored. The checks that expect a whole list, such as the single "08" in the deduct
    // list, depend on what the sample puts there.
    const Case cases[] = {
        {"report choice added", "GetRelatImpos", {"07"}, "SetRelatImpos", {"07"},
         insertRow({{"CDIMPOSTO", "07"}, {"CDRELATORIO", "FIS00101"}, {"DSRELATORIO", ""}}),
         [](const DataPacket& p) {
             ASSERT_EQ(p.rows.size(), 1);
             // The name comes from the catalogue, not from the empty text the screen sent.
             EXPECT_EQ(rowMap(p, 0).value("DSRELATORIO").toString(), QString::fromUtf8("Livro Registro de Entradas - Modelo P1"));
         }},
        {"report choice removed", "GetRelatImpos", {"01"}, "SetRelatImpos", {"01"},
         deleteRow("CDRELATORIO", "FIS00103"), has("CDRELATORIO", "FIS00103", false)},
        {"exit type composes billing", "GetTpOperFat", {"C"}, "SetTpOperFat", {},
         insertRow({{"CDTIPOOPER", "52"}, {"NMTIPOOPER", "Venda para Entrega Futura"}, {"IDENTRSAIDOP", "S"},
                    {"IDTPFATAPURA", "C"}}),
         has("CDTIPOOPER", "52", true)},
        {"entry type replaced in the deduct list", "GetTpOperFat", {"D"}, "SetTpOperFat", {},
         setField("CDTIPOOPER", "05", "CDTIPOOPER", "08"),
         [](const DataPacket& p) { EXPECT_EQ(column(p, "CDTIPOOPER"), QStringList{"08"}); }},
        {"type leaves the compose list", "GetTpOperFat", {"C"}, "SetTpOperFat", {},
         deleteRow("CDTIPOOPER", "51"), has("CDTIPOOPER", "51", false)},
        {"write-off type stops composing billing", "GetBxOperComp", {}, "SetBxOperComp", {},
         setField("CDTPBAIXAREC", "01", "IDTPFATAPURAB", "N"),
         [](const DataPacket& p) { EXPECT_EQ(column(p, "IDTPFATAPURAB").first(), QLatin1String("N")); }},
        {"report renamed", "GetRelatUser", {}, "SetRelatUser", {},
         setField("CDRELATORIO", "FIS00301", "DSRELATORIO", "SPED Fiscal - EFD ICMS/IPI (Bloco K)"),
         [](const DataPacket& p) {
             EXPECT_TRUE(column(p, "DSRELATORIO").contains(QLatin1String("SPED Fiscal - EFD ICMS/IPI (Bloco K)")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record set for each case keeps an unsent change of one from reaching the next.
        TClientDataSet cds;
        cds.LoadPacket(packet(QLatin1String(c.get), c.getArgs));
        c.change(cds);
        ASSERT_EQ(cds.ChangeCount(), 1);
        send(*conn_, cds, QLatin1String(c.set), c.setArgs);
        EXPECT_EQ(cds.ChangeCount(), 0);
        // Loaded with the same arguments as before the change, so the check sees the list that the
        // screen would show.
        c.check(packet(QLatin1String(c.get), c.getArgs));
    }
}

TEST_P(RdmSendTest, GeneralRecordInsertedWithoutKeyTakesTheDefaultKey)
{
    // With the row gone, the first packet of GetParametro has fields but no rows.
    exec(QStringLiteral("DELETE FROM PARAMGERAL"));
    TClientDataSet cds;
    cds.LoadPacket(DataPacket::fromJson(call(QStringLiteral("GetParametro")).toArray()[0]));
    ASSERT_TRUE(cds.IsEmpty());
    cds.Edit();  // an empty record set inserts
    cds.FieldByName("CDPICTCFIS")->SetValue(QStringLiteral("9999.99.99.99"));
    cds.Post();
    // CDPARGERAL was not set in the record set, so the "1" expected below is supplied after the
    // record left the screen.
    send(*conn_, cds, QStringLiteral("SetParamGeral"));
    EXPECT_EQ(rows(QStringLiteral("SELECT CDPARGERAL, CDPICTCFIS FROM PARAMGERAL")),
              (QList<QVariantList>{{QStringLiteral("1"), QStringLiteral("9999.99.99.99")}}));
}


// Updates of one record on one connection whose statements differ only in which columns they
// change and which originals are null: each writes, or is refused, as its own values say, also
// when a shape comes back after others.
TEST_P(RdmSendTest, UpdatesOfDifferentShapesEachMatchTheirOwnOriginals)
{
    // Both columns start as null, which is the state that the first step names as its original.
    exec(QStringLiteral("UPDATE PARAMFISCAL SET DSDEDUCAOEST = NULL, DSAJAUTSPEDDEB = NULL"));
    // Loaded once and not refreshed. The values of each delta come from its step, which is how a
    // stale original can be sent on purpose.
    const DataPacket loaded = fiscal();
    const QString key = QStringLiteral("CDPARFISCAL"), a = QStringLiteral("DSDEDUCAOEST"), b = QStringLiteral("DSAJAUTSPEDDEB");
    const QVariant none;
    // The stored values are those expected after the step, whether it was applied or refused.
    struct Step {
        const char* name;
        QVariantMap original;
        QVariantMap current;
        bool applies;
        QVariant storedA, storedB;
    };
    const QVariant k = QStringLiteral("1");
    // SQL needs IS NULL for a null original, since "= NULL" matches no row, so the condition
    // changes with the originals. Each step builds on the stored result of the ones before, so the
    // order matters. A goes null, "um", "dois"; the third step names null again and is refused.
    // After the fourth sets A to null, the sixth sends the same null original and is applied.
    const Step steps[] = {
        {"A from null", {{key, k}, {a, none}}, {{key, k}, {a, QStringLiteral("um")}}, true, QStringLiteral("um"), none},
        {"A from a value", {{key, k}, {a, QStringLiteral("um")}}, {{key, k}, {a, QStringLiteral("dois")}}, true,
         QStringLiteral("dois"), none},
        {"A from null again, stale", {{key, k}, {a, none}}, {{key, k}, {a, QStringLiteral("três")}}, false,
         QStringLiteral("dois"), none},
        {"A to null and B from null", {{key, k}, {a, QStringLiteral("dois")}, {b, none}},
         {{key, k}, {a, none}, {b, QStringLiteral("débito")}}, true, none, QStringLiteral("débito")},
        {"A from a value again, stale", {{key, k}, {a, QStringLiteral("dois")}}, {{key, k}, {a, QStringLiteral("quatro")}}, false,
         none, QStringLiteral("débito")},
        {"A from null again", {{key, k}, {a, none}}, {{key, k}, {a, QStringLiteral("cinco")}}, true, QStringLiteral("cinco"),
         QStringLiteral("débito")},
        {"B from null, stale", {{key, k}, {b, none}}, {{key, k}, {b, QStringLiteral("outro")}}, false, QStringLiteral("cinco"),
         QStringLiteral("débito")},
        {"both from values", {{key, k}, {a, QStringLiteral("cinco")}, {b, QStringLiteral("débito")}},
         {{key, k}, {a, QStringLiteral("seis")}, {b, QStringLiteral("crédito")}}, true, QStringLiteral("seis"),
         QStringLiteral("crédito")},
    };
    // Counted before the loop, so that history rows already present do not disturb the comparison.
    int histories = rows(QStringLiteral("SELECT CDHISTALTERACAO FROM HISTALTERACAO")).size();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const QJsonArray args{deltaOf(loaded, ChangeKind::Update, s.original, s.current).toJson()};
        if (s.applies) {
            EXPECT_EQ(call(QStringLiteral("SetParamFiscal"), args).toObject().value(QLatin1String("applied")).toInt(), 1);
            // An applied update writes one history row per changed column. The current values hold
            // the key too, hence the minus one: the fourth step has the key, A and B and adds 2.
            histories += int(s.current.size()) - 1;
        } else {
            const EServerError e = refusal(QStringLiteral("SetParamFiscal"), args);
            EXPECT_EQ(e.code(), rpc::kApplicationError);
            EXPECT_EQ(e.message(), kConcurrencyText);
        }
        const QList<QVariantList> stored = rows(QStringLiteral("SELECT DSDEDUCAOEST, DSAJAUTSPEDDEB FROM PARAMFISCAL"));
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0][0], s.storedA);
        EXPECT_EQ(stored[0][1], s.storedB);
        // For a refused step the expected count has not moved, so a history row written for a
        // change that was not stored would fail here.
        EXPECT_EQ(rows(QStringLiteral("SELECT CDHISTALTERACAO FROM HISTALTERACAO")).size(), histories);
    }
}

ERP_INSTANTIATE_ENGINES(RdmSendTest);
