// Packets read in the walk that checks a reply (CallPacket, CallPackets) against the same reply
// read in steps (CallText, then jsonElements and DataPacket::fromText): the same packets, the
// same refusals and messages, whatever the reply holds.
#include "support/scripted_peer.h"
#include "support/shared_server.h"

#include "platform/data/json_reader.h"
#include "platform/data/packet.h"
#include "platform/lib/errors.h"
#include "platform/net/frame.h"
#include "platform/net/net_connection.h"

#include <QDate>
#include <QDateTime>
#include <gtest/gtest.h>
#include <optional>

namespace {

// A packet's content, the in-memory type of every value included.
QByteArray describe(const DataPacket& p)
{
    // The text alone would show a QDate and a string holding 2024-01-31 alike, so the type name of
    // each value is added, row by row. A null made as QVariant() adds "invalid".
    QByteArray out = p.toJsonText();
    for (const QVariantList& row : p.rows)
        for (const QVariant& v : row) out += QByteArray(" ") + (v.isValid() ? v.typeName() : "invalid");
    return out;
}

// What one way of reading a reply came to: its packets, none (not a list of the count asked
// for), or the error raised, with the peer's port taken out of its message.
struct Outcome {
    // An empty optional and an empty list are different results: the first means the reply was no
    // list of the right length.
    std::optional<QList<QByteArray>> packets;
    QString error;
    // Compares the packets and the error text, so two readings agree only if they fail with the
    // same message or give equal packet descriptions.
    bool operator==(const Outcome&) const = default;
};

// Lets gtest print both outcomes when a comparison fails. The error goes first because packets is
// normally unset when an error was raised.
std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    if (!o.error.isEmpty()) return os << "error " << o.error.toStdString();
    if (!o.packets) return os << "no list";
    for (const QByteArray& p : *o.packets) os << "[" << p.toStdString() << "] ";
    return os;
}

using Reading = std::function<std::optional<QList<DataPacket>>(TAppServer&)>;

// Opens a connection of its own, runs one reading and turns what it returned or threw into an
// Outcome that can be compared. An exception of a type not caught here escapes and fails the test.
Outcome outcomeOf(int port, const QString& host, const Reading& read)
{
    TNetConnection conn;
    conn.ServerName = QStringLiteral("Fis01500.rdmParamFiscal");
    conn.Host = host;
    conn.Port = port;
    conn.ReadTimeout = 5000;
    Outcome o;
    try {
        conn.Open();
        const std::optional<QList<DataPacket>> packets = read(conn.AppServer());
        if (packets) {
            // Set before the loop, so that a list with no packets would still differ from no list.
            o.packets.emplace();
            for (const DataPacket& p : *packets) o.packets->append(describe(p));
        }
    } catch (const EOutcomeUnknown& e) {
        // This handler must come before the one for EConnectionError: EOutcomeUnknown can also be
        // caught as that type, and the difference between the two would be lost from the outcome.
        o.error = QStringLiteral("EOutcomeUnknown: ") + e.message();
    } catch (const EConnectionError& e) {
        o.error = QStringLiteral("EConnectionError: ") + e.message();
    } catch (const EServerError& e) {
        o.error = QStringLiteral("EServerError %1: %2").arg(e.code()).arg(e.message());
    } catch (const EPacketError& e) {
        o.error = QStringLiteral("EPacketError: ") + e.message();
    }
    o.error.replace(QStringLiteral(":%1").arg(port), QStringLiteral(":PORT"));
    return o;
}

const QString kMethod = QStringLiteral("GetParametro");

// The two ways, for a result that is a list of `count` packets or one packet (count 0).
Reading steps(qsizetype count)
{
    // Fetches the result as text first and only then splits and parses it, which makes this the
    // reference that the walk is measured against.
    return [count](TAppServer& s) -> std::optional<QList<DataPacket>> {
        const QByteArray text = s.CallText(kMethod);
        if (count == 0) return QList<DataPacket>{DataPacket::fromText(text)};
        // The views own no bytes, so text has to live until the last packet has been read from it.
        QList<QByteArrayView> elements;
        // The count is checked before any packet is parsed. With three elements and count 2 the
        // answer is no list, even if the third element is a broken packet.
        if (!jsonElements(text, elements) || elements.size() != count) return std::nullopt;
        QList<DataPacket> out;
        for (QByteArrayView e : elements) out.append(DataPacket::fromText(e));
        return out;
    };
}

Reading walk(qsizetype count)
{
    // Leaves the reading to the connection. The count is passed along so that the call itself can
    // tell a list of the wrong length, and its empty optional is handed on unchanged.
    return [count](TAppServer& s) -> std::optional<QList<DataPacket>> {
        if (count == 0) return QList<DataPacket>{s.CallPacket(kMethod)};
        return s.CallPackets(kMethod, {}, count);
    };
}

// One row with a string and an integer, written as ["1",30]. The cases below search for that text,
// for the label Dias and for the integer type, so a change to these values has to be carried over
// to them.
DataPacket geral()
{
    DataPacket p;
    p.table = QStringLiteral("PARAMGERAL");
    p.fields = {FieldDef{.name = QStringLiteral("CDPARGERAL"), .type = FieldType::String, .size = 1, .displayLabel = QStringLiteral("Código"),
                         .readOnly = true, .visible = false, .key = true},
                FieldDef{.name = QStringLiteral("NRDIAS"), .type = FieldType::Integer, .size = 0, .displayLabel = QStringLiteral("Dias"),
                         .readOnly = false, .visible = true, .key = false}};
    p.rows = {{QStringLiteral("1"), qlonglong(30)}};
    return p;
}

// Covers the field types that geral() lacks: float, date and date-time. The quotes in the label of
// VLTAXA must be escaped in JSON, so the reading of a field list with escapes is covered too.
DataPacket fiscal()
{
    DataPacket p;
    p.table = QStringLiteral("PARAMFISCAL");
    p.fields = {FieldDef{.name = QStringLiteral("CDPARFISCAL"), .type = FieldType::String, .size = 1, .displayLabel = QStringLiteral("Código"),
                         .readOnly = false, .visible = false, .key = true},
                FieldDef{.name = QStringLiteral("IDFLAG"), .type = FieldType::String, .size = 1, .displayLabel = QStringLiteral("Consiste"),
                         .readOnly = false, .visible = true, .key = false},
                FieldDef{.name = QStringLiteral("VLTAXA"), .type = FieldType::Float, .size = 0, .displayLabel = QStringLiteral("Taxa \"%\""),
                         .readOnly = false, .visible = true, .key = false},
                FieldDef{.name = QStringLiteral("DTINICIO"), .type = FieldType::Date, .size = 0, .displayLabel = QStringLiteral("Início"),
                         .readOnly = false, .visible = true, .key = false},
                FieldDef{.name = QStringLiteral("DTALTER"), .type = FieldType::DateTime, .size = 0, .displayLabel = QStringLiteral("Alterado"),
                         .readOnly = false, .visible = true, .key = false}};
    // The second row has a null in each field but the key, so nulls are read for string, float,
    // date and date-time.
    p.rows = {{QStringLiteral("1"), QStringLiteral("S"), 1.5, QDate(2024, 1, 31), QDateTime(QDate(2024, 2, 1), QTime(10, 30))},
              {QStringLiteral("2"), QVariant(), QVariant(), QVariant(), QVariant()}};
    return p;
}

// Joins raw bytes instead of building a JSON object, so that result may be malformed, hold a
// member twice or have its members in any order. The id defaults to 1, the one that the first call
// on a new connection expects.
QByteArray reply(const QByteArray& result, const QByteArray& id = "1") { return "{\"id\":" + id + ",\"jsonrpc\":\"2.0\",\"result\":" + result + "}"; }

// Changes each occurrence of from, which can mean both packets of a reply. The check that from is
// present keeps a case from passing on an undamaged reply after the writer's format has changed.
QByteArray replaced(QByteArray text, const QByteArray& from, const QByteArray& to)
{
    EXPECT_TRUE(text.contains(from)) << from.toStdString();
    return text.replace(from, to);
}

// Runs each case through both readings and then checks the walk against a fixed expectation, as
// two readings could agree on a wrong result. The order of the cases matters: the first one makes
// the field lists known for those that follow.
TEST(PacketReplyTest, TheWalkReadsEveryReplyAsTheStepsDo)
{
    // The cases cut and patch this text by position. It is compact and starts with the fields
    // member, followed by format and rows. For "no field list", everything before "format" is
    // dropped and a brace put back; g.mid(1) drops only the opening brace.
    const QByteArray g = geral().toJsonText(), f = fiscal().toJsonText();
    const QByteArray both = "[" + g + "," + f + "]";
    // What the result of each case must come to, beside both ways agreeing.
    enum class Expect { Packets, NoList, Error };
    struct Case {
        const char* name;
        QByteArray body;
        qsizetype count;  // 0: one packet
        Expect expect;
        const char* error = "";  // a part of the error's text
    };
    // Several cases hold two faults, to fix which one is reported. Malformed JSON wins over a bad
    // value even when it comes later. A wrong number of values wins over a wrong type: [30] is
    // both one value short and an integer in a string field. A wrong packet count wins over a
    // broken packet. The case "rows before the fields" also has rows twice, since g.mid(1) brings
    // its own.
    const Case cases[] = {
        {"the writer's reply", reply(both), 2, Expect::Packets},
        // The field lists are known from here on.
        {"the same reply again", reply(both), 2, Expect::Packets},
        {"a field list one byte off a known one", reply(replaced(both, "\"label\":\"Dias\"", "\"label\":\"Diaz\"")), 2, Expect::Packets},
        {"a known field list with blanks inside", reply(replaced(both, "\"type\":\"integer\"", "\"type\" : \"integer\"")), 2,
         Expect::Packets},
        {"a known field list, then a stray byte", reply(replaced(both, "],\"format\"", "]x,\"format\"")), 2, Expect::Error,
         "Resposta inválida"},
        {"a reply cut short", reply(both).left(reply(both).size() - 40), 2, Expect::Error, "Resposta inválida"},
        {"a value of the wrong type after a known list", reply(replaced(both, "[\"1\",30]", "[\"1\",\"trinta\"]")), 2,
         Expect::Error, "valor de tipo errado no campo NRDIAS"},
        {"a short row with a bad value", reply(replaced(both, "[\"1\",30]", "[30]")), 2, Expect::Error,
         "número de valores diferente"},
        {"a long row", reply(replaced(both, "[\"1\",30]", "[\"1\",30,null]")), 2, Expect::Error, "número de valores diferente"},
        {"a row that is no list", reply(replaced(both, "[\"1\",30]", "{\"a\":1}")), 2, Expect::Error,
         "número de valores diferente"},
        {"a bad value, and no JSON further on", reply(replaced(both, "[\"1\",30]", "[\"1\",\"trinta\"]")).chopped(1), 2,
         Expect::Error, "Resposta inválida"},
        {"an invalid date", reply(replaced(both, "2024-01-31", "2024-02-31")), 2, Expect::Error, "data inválida no campo DTINICIO"},
        {"another format", reply(replaced(both, "\"format\":\"erp.packet/1\",\"rows\":[[\"1\",30]]", "\"format\":\"x\",\"rows\":[[\"1\",30]]")),
         2, Expect::Error, "formato x"},
        {"no field list", reply("[{" + g.mid(g.indexOf("\"format\"")) + "," + f + "]"), 2, Expect::Error, "lista de campos ausente"},
        {"a member twice (the last one counts)", reply(replaced(both, "\"table\":\"PARAMGERAL\"", "\"table\":\"A\",\"table\":\"B\"")), 2,
         Expect::Packets},
        {"members out of order", reply(replaced(both, "{\"fields\"", "{\"table\":\"FIRST\",\"fields\"")), 2, Expect::Packets},
        {"rows before the fields", reply("[{\"rows\":[[\"1\",30]]," + g.mid(1) + "," + f + "]"), 2, Expect::Packets},
        {"an unknown member", reply(replaced(both, "{\"fields\"", "{\"extra\":[1,{\"x\":null}],\"fields\"")), 2, Expect::Packets},
        {"a result that is no list", reply(g), 2, Expect::NoList},
        {"three packets", reply("[" + g + "," + f + "," + g + "]"), 2, Expect::NoList},
        {"three packets, the last one bad", reply("[" + g + "," + f + ",{}]"), 2, Expect::NoList},
        {"one packet short", reply("[" + g + "]"), 2, Expect::NoList},
        {"a server error", R"({"error":{"code":-32000,"message":"Ocupado."},"id":1,"jsonrpc":"2.0"})", 2, Expect::Error,
         "EServerError -32000: Ocupado."},
        {"a result beside an error that is no object", R"({"error":5,"id":1,"result":)" + both + "}", 2, Expect::Packets},
        {"two results (the last one counts)", R"({"id":1,"result":[],"result":)" + both + "}", 2, Expect::Packets},
        {"the id after the result", R"({"result":)" + both + R"(,"id":1})", 2, Expect::Packets},
        {"another id", reply(both, "2"), 2, Expect::Error, "Resposta fora de ordem"},
        {"one packet", reply(f), 0, Expect::Packets},
        {"one packet that is no object", reply("[]"), 0, Expect::Error, "o pacote não é um objeto"},
        {"a packet with text escapes", reply(replaced(f, "\"S\"", "\"\\u0053\\n\\\\\"")), 0, Expect::Packets},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame is built after the damage, so its length fits the cut body. The transport
        // delivers it whole and the failure comes from the JSON.
        const QByteArray frame = net::encodeFrame(c.body);
        // One peer for each reading, because both open a new connection and must receive the same
        // bytes as the answer to their first request.
        ScriptedPeer forSteps(frame, false), forWalk(frame, false);
        const Outcome expected = outcomeOf(forSteps.port(), QStringLiteral("127.0.0.1"), steps(c.count));
        const Outcome got = outcomeOf(forWalk.port(), QStringLiteral("127.0.0.1"), walk(c.count));
        EXPECT_EQ(got, expected);
        switch (c.expect) {
        case Expect::Packets:
            EXPECT_TRUE(got.error.isEmpty()) << got.error.toStdString();
            // A count of 0 asks for a single packet, so one is expected: max(0, 1) is 1. The test
            // of got.packets comes first to keep an empty optional from being dereferenced.
            EXPECT_TRUE(got.packets && got.packets->size() == std::max<qsizetype>(c.count, 1));
            break;
        case Expect::NoList:
            EXPECT_TRUE(got.error.isEmpty()) << got.error.toStdString();
            EXPECT_FALSE(got.packets);
            break;
        // The expected parts hold accented letters, hence the conversion from UTF-8 before the
        // search.
        case Expect::Error: EXPECT_TRUE(got.error.contains(QString::fromUtf8(c.error))) << got.error.toStdString(); break;
        }
    }
}

TEST(PacketReplyTest, AKnownFieldListIsReadAsTheListItsBytesSay)
{
    // The list is known after the first reply; one byte off, it is another list.
    const QByteArray f = fiscal().toJsonText();
    // The new label is as long as the old one and differs in its last byte, so a comparison of
    // lengths or of a leading part would take the two lists for the same.
    const QByteArray changed = reply(replaced(f, "\"label\":\"Consiste\"", "\"label\":\"Consistf\""));
    // The original comes again at the end, to show that reading the changed list did not spoil
    // what is remembered of the first.
    for (const QByteArray& body : {reply(f), changed, reply(f)}) {
        ScriptedPeer peer(net::encodeFrame(body), false);
        const Outcome o = outcomeOf(peer.port(), QStringLiteral("127.0.0.1"), walk(0));
        // Has to stop the test here, since the packet is taken out of the optional below.
        ASSERT_TRUE(o.packets) << o;
        // Takes the bare result out of the reply: 9 is the length of "result": with its quotes and
        // colon, and chopped(1) removes the closing brace of the reply.
        const DataPacket read = DataPacket::fromText(body.mid(body.indexOf("\"result\":") + 9).chopped(1));
        EXPECT_EQ(o.packets->at(0), describe(read));
        // Pins the label in the reference packet. The description compared above contains the
        // labels, so the walk must have read the same one.
        EXPECT_EQ(read.fields.at(1).displayLabel, body == changed ? QStringLiteral("Consistf") : QStringLiteral("Consiste"));
    }
}

class PacketReplyServerTest : public SharedServerTest<PacketReplyServerTest> {};

// Repeats the comparison with packets written by the running server, over one signed-in connection
// that is kept for both rounds.
TEST_F(PacketReplyServerTest, TheServersPacketsReadInTheWalkAreThoseOfTheSteps)
{
    TNetConnection conn;
    conn.ServerName = QStringLiteral("Fis01500.rdmParamFiscal");
    conn.Host = server_->host();
    conn.Port = server_->port();
    server_->signIn(conn);
    // Twice: the second time the field lists are known.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QList<QByteArrayView> elements;
        // The elements are views into this text and are still read after the next call, so it is
        // held in a local of its own.
        const QByteArray text = conn.AppServer().CallText(QStringLiteral("GetParametro"));
        ASSERT_TRUE(jsonElements(text, elements));
        ASSERT_EQ(elements.size(), 2);
        const std::optional<QList<DataPacket>> walked = conn.AppServer().CallPackets(QStringLiteral("GetParametro"), {}, 2);
        ASSERT_TRUE(walked);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(describe(walked->at(i)), describe(DataPacket::fromText(elements[i])));
        EXPECT_EQ(walked->at(1).table, QStringLiteral("PARAMFISCAL"));
        EXPECT_FALSE(walked->at(1).rows.isEmpty());
        // Asking for three packets when the server sends two gives no list. The calls after it
        // show that the connection is still usable and in step.
        EXPECT_FALSE(conn.AppServer().CallPackets(QStringLiteral("GetParametro"), {}, 3));

        // The same comparison for a result that is one packet. Each reading makes its own call, so
        // the server has to answer both alike.
        const DataPacket reports = conn.AppServer().CallPacket(QStringLiteral("GetRelatUser"));
        EXPECT_EQ(describe(reports), describe(DataPacket::fromText(conn.AppServer().CallText(QStringLiteral("GetRelatUser")))));
    }
}

}  // namespace
