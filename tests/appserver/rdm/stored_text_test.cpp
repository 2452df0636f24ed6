// Texts on their way into every engine and back, and the refusals a user can cause there.
// A text that some engine cannot keep as written is refused before any statement runs, the
// same way on every engine; every other text comes back exactly as it was sent. A refusal the
// user caused is a message for the user (code 1), never the database's own text.
#include "rdm_fixture.h"

#include "../transport/raw_client.h"

#include "appserver/core/remote_module.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Contains nothing that JSON escapes, so it appears in the encoded request byte for byte and can
// be replaced there.
const QByteArray kMark = QByteArrayLiteral("@@TEXT@@");

// Texts as written on the wire (JSON escapes): no engine stores them as they are.
struct Unstorable {
    const char* name;
    // The doubled backslash keeps the escape as six plain characters. A real NUL here would end
    // the C string.
    const char* json;
    const char* character;  // as the refusal names it
};
// A surrogate without its partner is not a character and has no valid UTF-8 form. In the second
// entry JSON takes four hex digits for the escape, so the text is "0", NUL, "1".
const Unstorable kUnstorable[] = {
    {"NUL alone", "\\u0000", "U+0000"},
    {"NUL inside a code", "0\\u00001", "U+0000"},
    {"lone high surrogate", "\\ud800", "U+D800"},
    {"lone low surrogate", "A\\udc00", "U+DC00"},
    {"high surrogate at the end", "Ajuste \\ud83d", "U+D83D"},
};

// Words of a statement, which a reply must never show.
const char* const kStatementWords[] = {"SELECT", "INSERT", "UPDATE", "EXECUTE", "qpsql", "$1"};

// Puts the delta first and the method's own arguments after it, the order in which the set methods
// take them.
QJsonArray deltaArgs(const Delta& delta, const QJsonArray& extra = {})
{
    QJsonArray a{delta.toJson()};
    for (const QJsonValue& v : extra) a.append(v);
    return a;
}

}  // namespace

// Sends hand-made deltas and raw requests instead of going through a record set, so that a test
// can choose originals, fields and even the bytes of a text freely.
class RdmStoredTextTest : public RdmTest {
protected:
    // Calls a method with the mark in its arguments replaced by a JSON text written as is.
    QJsonObject rawCall(const QString& method, const QJsonArray& params, const char* json)
    {
        // A connection of its own, where the test writes the frame itself. The escape then reaches
        // the server exactly as written, with no JSON encoder of the client in between.
        RawClient c(*server_);
        QByteArray body = requestBody(QStringLiteral("Fis01500.rdmParamFiscal.") + method, params);
        // Without the mark nothing would be replaced, and the reply would say nothing about the
        // text under test.
        EXPECT_TRUE(body.contains(kMark));
        // The quotes belong to the search, so the mark must be a whole JSON string; as part of a
        // longer one it would stay in the request.
        body.replace('"' + kMark + '"', '"' + QByteArray(json) + '"');
        c.sendFrame(body);
        return c.readReply();
    }

    // Loads the list again at each call, so the row carries the values stored at that moment. The
    // code is compared with the first column of the packet.
    QVariantMap reportRow(const QString& code)
    {
        const DataPacket p = packet(QStringLiteral("GetRelatUser"));
        for (int i = 0; i < p.rows.size(); ++i)
            if (p.rows[i][0].toString() == code) return rowMap(p, i);
        // ASSERT macros need a void function, so the failure is recorded and an empty row
        // returned.
        ADD_FAILURE() << "no report " << code.toStdString();
        return {};
    }
};

TEST_P(RdmStoredTextTest, TextsNoEngineCanStoreAreRefusedForTheUserAndChangeNothing)
{
    const DataPacket relatUser = packet(QStringLiteral("GetRelatUser"));
    const DataPacket fiscal = DataPacket::fromJson(call(QStringLiteral("GetParametro")).toArray()[1]);
    // Makes an update of the first row whose originals are the loaded values. Without the bad text
    // it would be an ordinary change, which leaves the text as the reason for the refusal.
    auto changed = [](const DataPacket& p, const char* field) {
        QVariantMap current = rowMap(p, 0);
        current.insert(QLatin1String(field), QString::fromLatin1(kMark));
        return deltaOf(p, ChangeKind::Update, rowMap(p, 0), current);
    };
    const QString mark = QString::fromLatin1(kMark);
    // The mark stands both for a code to search by and for a value to store, because the refusal
    // has to come on reading as well as on writing.
    const std::pair<const char*, QJsonArray> calls[] = {
        {"GetImposto", {mark}},
        {"GetRelatImpos", {mark}},
        {"GetVdTipoOper", {mark, "S"}},
        {"GetCSTRedBCContr", {mark}},
        {"SetRelatUser", deltaArgs(changed(relatUser, "DSRELATORIO"))},
        {"SetParamFiscal", deltaArgs(changed(fiscal, "DSDIRARQMAG"))},
    };
    // Taken once before the loops: after 5 texts through 6 calls, 30 refusals in all, both tables
    // must be as they were.
    const QList<QVariantList> reports = tableRows(QStringLiteral("RELATUSER"));
    const QList<QVariantList> parameters = tableRows(QStringLiteral("PARAMFISCAL"));
    for (const Unstorable& u : kUnstorable) {
        SCOPED_TRACE(u.name);
        for (const auto& [method, params] : calls) {
            SCOPED_TRACE(method);
            const QJsonObject reply = rawCall(QLatin1String(method), params, u.json);
            const QJsonObject error = reply.value(QLatin1String("error")).toObject();
            // Stops the test when there is no error object, and prints the reply that came
            // instead.
            ASSERT_FALSE(error.isEmpty()) << QJsonDocument(reply).toJson().toStdString();
            EXPECT_EQ(error.value(QLatin1String("code")).toInt(), rpc::kApplicationError);
            const QString message = error.value(QLatin1String("message")).toString();
            EXPECT_TRUE(message.contains(QString::fromUtf8("não pode ser gravado"))) << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String(u.character))) << message.toStdString();
            for (const char* word : kStatementWords) EXPECT_FALSE(message.contains(QLatin1String(word))) << message.toStdString();
        }
    }
    EXPECT_EQ(tableRows(QStringLiteral("RELATUSER")), reports);
    EXPECT_EQ(tableRows(QStringLiteral("PARAMFISCAL")), parameters);
}

TEST_P(RdmStoredTextTest, EveryOtherTextIsStoredAndReadBackExactly)
{
    // Chosen for what a conversion tends to alter: a leading byte order mark that a decoder may
    // drop, characters that take two UTF-16 units, a combining accent that normalising would join,
    // line ends, quotes and LIKE wildcards, a noncharacter, and blanks that trimming would remove.
    const QString texts[] = {
        QString(QChar(0xFEFF)) + QStringLiteral("Livro com marca de ordem"),
        QString(QChar(0xFEFF)),
        QStringLiteral("Música 𝄞 e emoji 😀"),
        QStringLiteral("e\u0301 combinado, espaço\u00A0fixo, largura\u200Bzero"),
        QStringLiteral("tab\tlinha\nnova\r fim"),
        QStringLiteral("aspas ' \" e barra \\ %_"),
        QStringLiteral("não-caractere \uFFFF e \uFFFD"),
        QStringLiteral("  brancos nas pontas  "),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Read again in each round, because the originals of the update must match the text that
        // the previous round stored; otherwise it would be refused as a conflict.
        const QVariantMap before = reportRow(QStringLiteral("FIS00101"));
        QVariantMap after = before;
        after.insert(QStringLiteral("DSRELATORIO"), text);
        call(QStringLiteral("SetRelatUser"),
             deltaArgs(deltaOf(packet(QStringLiteral("GetRelatUser")), ChangeKind::Update, before, after)));
        EXPECT_EQ(reportRow(QStringLiteral("FIS00101")).value(QStringLiteral("DSRELATORIO")).toString(), text);
        // And as a code to look for: found nowhere, refused nowhere.
        EXPECT_TRUE(packet(QStringLiteral("GetRelatImpos"), {text.left(2)}).rows.isEmpty());
    }
}

TEST_P(RdmStoredTextTest, RefusalsTheDatabaseMakesReachTheUserInHisWords)
{
    const DataPacket relatUser = packet(QStringLiteral("GetRelatUser"));
    const DataPacket relatImpos = packet(QStringLiteral("GetRelatImpos"), {"01"});
    // The first row is used below for the repeated choice, so the test cannot go on without one.
    ASSERT_FALSE(relatImpos.rows.isEmpty());
    // An insert that leaves out a required column, and one that sends it null.
    Delta omitted = deltaOf(relatUser, ChangeKind::Insert, {}, {{"CDRELATORIO", "FIS09999"}});
    // Narrows the delta to its first field, so DSRELATORIO is not mentioned at all. The next delta
    // does name it, with a null value, and the user must get the same message for both.
    omitted.fields = {relatUser.fields[0]};
    const Delta nulled =
        deltaOf(relatUser, ChangeKind::Insert, {}, {{"CDRELATORIO", "FIS09999"}, {"DSRELATORIO", QVariant()}});
    const Delta reportTwice = deltaOf(relatUser, ChangeKind::Insert, {}, {{"CDRELATORIO", "FIS00101"}, {"DSRELATORIO", "Outro"}});
    // Sends a row of the loaded list as an insert, so its key is certain to be taken.
    const Delta choiceTwice = deltaOf(relatImpos, ChangeKind::Insert, {}, rowMap(relatImpos, 0));
    const Delta unknownReport =
        deltaOf(relatImpos, ChangeKind::Insert, {}, {{"CDIMPOSTO", "01"}, {"CDRELATORIO", "FIS99999"}, {"DSRELATORIO", ""}});
    struct Case {
        const char* name;
        const char* method;
        QJsonArray args;
        const char* table;
        const char* message;  // the whole message, or a part of it
    };
    const Case cases[] = {
        {"required column left out", "SetRelatUser", deltaArgs(omitted), "RELATUSER", "O campo DSRELATORIO deve ser informado."},
        {"required column null", "SetRelatUser", deltaArgs(nulled), "RELATUSER", "O campo DSRELATORIO deve ser informado."},
        {"report already in the catalogue", "SetRelatUser", deltaArgs(reportTwice), "RELATUSER",
         "Não foi possível gravar as alterações na tabela RELATUSER: já existe um registro com esta chave."},
        {"report chosen twice", "SetRelatImpos", deltaArgs(choiceTwice, {"01"}), "RELATIMPOS",
         "Não foi possível gravar as alterações na tabela RELATIMPOS: já existe um registro com esta chave."},
        {"report not in the catalogue", "SetRelatImpos", deltaArgs(unknownReport, {"01"}), "RELATIMPOS",
         "um código informado não está cadastrado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, from the table that the refused insert was aimed at.
        const QList<QVariantList> before = tableRows(QLatin1String(c.table));
        const EServerError e = refusal(QLatin1String(c.method), c.args);
        EXPECT_EQ(e.code(), rpc::kApplicationError) << e.message().toStdString();
        // Compared as a part, since the last case gives only the end of its message, without the
        // table name.
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        EXPECT_EQ(tableRows(QLatin1String(c.table)), before);
    }
}

TEST_P(RdmStoredTextTest, TheParameterTablesHoldOneRowAtMost)
{
    // packetIndex is the place of the table's packet in the array that GetParametro returns.
    struct Case {
        const char* table;
        int packetIndex;
        const char* set;
        const char* key;
    };
    const Case cases[] = {{"PARAMGERAL", 0, "SetParamGeral", "CDPARGERAL"}, {"PARAMFISCAL", 1, "SetParamFiscal", "CDPARFISCAL"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const DataPacket p = DataPacket::fromJson(call(QStringLiteral("GetParametro")).toArray()[c.packetIndex]);
        ASSERT_EQ(p.rows.size(), 1);
        const QList<QVariantList> before = tableRows(QLatin1String(c.table));
        // More than one key is tried because a primary key alone would accept a second row under a
        // free key. The message about the single record is expected whichever key is sent.
        for (const char* key : {"1", "2", "0"}) {
            SCOPED_TRACE(key);
            QVariantMap row = rowMap(p, 0);
            row.insert(QLatin1String(c.key), QLatin1String(key));
            // The inserted row is a copy of the stored one except for its key, so no other value
            // gives a reason to refuse it.
            const EServerError e = refusal(QLatin1String(c.set), deltaArgs(deltaOf(p, ChangeKind::Insert, {}, row)));
            EXPECT_EQ(e.code(), rpc::kApplicationError) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8("único registro"))) << e.message().toStdString();
        }
        EXPECT_EQ(tableRows(QLatin1String(c.table)), before);
        // Without its row, the table takes one, and then no other.
        exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(c.table)));
        QVariantMap row = rowMap(p, 0);
        row.insert(QLatin1String(c.key), QStringLiteral("1"));
        call(QLatin1String(c.set), deltaArgs(deltaOf(p, ChangeKind::Insert, {}, row)));
        row.insert(QLatin1String(c.key), QStringLiteral("2"));
        // The same call was accepted a moment ago with key "1". Now that a row is there, key "2"
        // is refused although nobody holds it.
        EXPECT_EQ(refusal(QLatin1String(c.set), deltaArgs(deltaOf(p, ChangeKind::Insert, {}, row))).code(), rpc::kApplicationError);
        EXPECT_EQ(tableRows(QLatin1String(c.table)).size(), 1);
    }
}

// Many users adding the same operation type at the same moment: one is stored, every other
// is told that it is already there.
TEST_P(RdmStoredTextTest, TheLosersOfARaceForTheSameKeyAreToldTheKeyIsTaken)
{
    const DataPacket tpOper = packet(QStringLiteral("GetTpOperFat"), {"C"});
    const QVariantMap row{{"CDTIPOOPER", "52"}, {"NMTIPOOPER", "Venda para Entrega Futura"}, {"IDENTRSAIDOP", "S"}, {"IDTPFATAPURA", "C"}};
    // Built once and sent by all clients, so the requests are identical and differ only in when
    // they arrive.
    const QByteArray body = requestBody(QStringLiteral("Fis01500.rdmParamFiscal.SetTpOperFat"),
                                        deltaArgs(deltaOf(tpOper, ChangeKind::Insert, {}, row)));
    constexpr int kClients = 12;
    // Which request wins depends on timing, so the race is run 4 times.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<RawClient>> clients;
        // All connections are opened before the first frame goes out, which brings the requests
        // closer together.
        for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<RawClient>(*server_));
        // Everything is sent before any reply is read. Reading after each send would serve the
        // clients one by one, and there would be no race.
        for (auto& c : clients) c->sendFrame(body);
        int stored = 0;
        for (auto& c : clients) {
            const QJsonObject reply = c->readReply();
            // A reply with a result counts as a stored row; any other must be the refusal checked
            // below.
            if (reply.contains(QLatin1String("result"))) {
                ++stored;
                continue;
            }
            const QJsonObject error = reply.value(QLatin1String("error")).toObject();
            EXPECT_EQ(error.value(QLatin1String("code")).toInt(), rpc::kApplicationError);
            // The whole text must match, so a loser gets the same words whether its row was found
            // to exist beforehand or the engine refused it on insert.
            EXPECT_EQ(error.value(QLatin1String("message")).toString(), QStringLiteral("Tipo de Operação já cadastrado."));
        }
        EXPECT_EQ(stored, 1);
        // The counter above trusts the replies; this looks at the table, where a second row would
        // show even if its client had been told otherwise.
        EXPECT_EQ(rows(QStringLiteral("SELECT IDTPFATAPURA FROM TPOPERFAT WHERE CDTIPOOPER = '52'")).size(), 1);
        // Frees the key, or the next round would have no winner.
        exec(QStringLiteral("DELETE FROM TPOPERFAT WHERE CDTIPOOPER = '52'"));
    }
}

ERP_INSTANTIATE_ENGINES(RdmStoredTextTest);
