// The pull reader against Qt's parser: the same documents accepted, the same values read.
#include "platform/data/json_reader.h"
#include "platform/data/packet.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The value at the reader as Qt's parser would hold it, read through the reader only; member
// names read as strings, or as JsonKey (byKey).
QJsonValue readValue(JsonReader& r, bool byKey = false)
{
    // peek only tells the kind of value. Each branch must then consume the value completely, or
    // the enclosing nextElement or nextMember would not find its comma or closing bracket.
    switch (r.peek()) {
    case JsonReader::Type::Null: r.readNull(); return QJsonValue(QJsonValue::Null);
    case JsonReader::Type::True:
    case JsonReader::Type::False: return r.readBool();
    case JsonReader::Type::String: return r.readString();
    case JsonReader::Type::Number: {
        const JsonNumber n = r.readNumber();
        // Integers stay 64-bit: 9007199254740993 held as a double would become 9007199254740992
        // and the comparison with Qt would fail.
        return n.isInteger ? QJsonValue(n.integer) : QJsonValue(n.real);
    }
    case JsonReader::Type::Array: {
        QJsonArray a;
        r.beginArray();
        while (r.nextElement()) a.append(readValue(r, byKey));
        return a;
    }
    case JsonReader::Type::Object: {
        QJsonObject o;
        r.beginObject();
        // Both ways insert into a QJsonObject, where a repeated name replaces the earlier value:
        // {"a":1,"a":2} ends as a = 2.
        if (byKey) {
            JsonKey key;
            while (r.nextMember(key)) o.insert(key.toString(), readValue(r, byKey));
        } else {
            QString key;
            while (r.nextMember(key)) o.insert(key, readValue(r, byKey));
        }
        return o;
    }
    }
    return QJsonValue();
}

// Declared ahead because throughReader compares its two readings with it before the definition
// below.
bool same(const QJsonValue& a, const QJsonValue& b);

// The document through the reader; nothing when it refuses it. The document is also skipped as
// a whole first, which must accept and refuse alike; once accepted, skipping it as checked text
// must give the same slice.
std::optional<QJsonValue> throughReader(const QByteArray& text)
{
    // Stays true unless one of the skipping calls throws, then serves as the verdict to hold
    // against the full reading.
    bool skipped = true;
    try {
        JsonReader s(text);
        s.beginDocument();
        const QByteArrayView slice = s.skipValue();
        s.endDocument();
        JsonReader checked(text);
        checked.beginDocument();
        // This runs only after the first reader accepted the document through to its end, since
        // skipCheckedValue is meant for text that was already checked. It needs a reader of its
        // own because the first has moved past the value.
        EXPECT_EQ(checked.skipCheckedValue(), slice) << text.toPercentEncoding().toStdString();
    } catch (const JsonSyntaxError&) {
        skipped = false;
    }
    // Names read as JsonKey: the same value, or the same error at the same place.
    std::optional<QJsonValue> byKey;
    // Kept outside the try block so that its offset and reason can be compared with the error of
    // the plain reading.
    JsonSyntaxError keyError;
    try {
        JsonReader r(text);
        r.beginDocument();
        byKey = readValue(r, true);
        r.endDocument();
    } catch (const JsonSyntaxError& e) {
        // The value may have been read before endDocument threw, as for "[1]x". Clearing it turns
        // that into a refusal.
        byKey.reset();
        keyError = e;
    }
    try {
        JsonReader r(text);
        r.beginDocument();
        QJsonValue v = readValue(r);
        // Text left after the value is refused here, so the value may be returned only once this
        // call has passed.
        r.endDocument();
        EXPECT_TRUE(byKey && same(*byKey, v)) << "names read as keys differ: " << text.toPercentEncoding().toStdString();
        EXPECT_TRUE(skipped) << "skipping refused what reading accepts: " << text.toPercentEncoding().toStdString();
        return v;
    } catch (const JsonSyntaxError& e) {
        EXPECT_FALSE(skipped) << "skipping accepted what reading refuses: " << text.toPercentEncoding().toStdString();
        // A refusal must be the same in both readings: no value by key, and an error at the same
        // offset with the same reason.
        EXPECT_TRUE(!byKey && keyError.offset == e.offset && std::string(keyError.reason) == e.reason)
            << "names read as keys fail otherwise: " << text.toPercentEncoding().toStdString();
        return std::nullopt;
    }
}

std::optional<QJsonValue> throughQt(const QByteArray& text)
{
    QJsonParseError error;
    // Only Qt's side gets the text through keepingByteOrderMarks; the reader under test is given
    // the bytes as they are.
    const QJsonDocument doc = QJsonDocument::fromJson(keepingByteOrderMarks(text), &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// Equal as values and in how numbers are held (a 64-bit integer or a double).
bool same(const QJsonValue& a, const QJsonValue& b)
{
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case QJsonValue::Double: {
        // QJsonValue reports Double for integers and doubles alike. Converting to CBOR shows which
        // of the two is really held, so an integer 1 and a double 1.0 are told apart.
        const QCborValue x = QCborValue::fromJsonValue(a), y = QCborValue::fromJsonValue(b);
        if (x.isInteger() != y.isInteger()) return false;
        // The sign bit is compared as well because == finds -0.0 and 0.0 equal.
        return x.isInteger() ? x.toInteger() == y.toInteger() : (x.toDouble() == y.toDouble() && std::signbit(x.toDouble()) == std::signbit(y.toDouble()));
    }
    case QJsonValue::String: return a.toString() == b.toString();
    case QJsonValue::Array: {
        const QJsonArray x = a.toArray(), y = b.toArray();
        if (x.size() != y.size()) return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!same(x[i], y[i])) return false;
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject x = a.toObject(), y = b.toObject();
        // keys() comes sorted, so the order of members in the text does not matter. Once the lists
        // match, each lookup below finds its name in both objects.
        if (x.keys() != y.keys()) return false;
        for (const QString& k : x.keys())
            if (!same(x[k], y[k])) return false;
        return true;
    }
    default: return a == b;
    }
}

void expectLikeQt(const QByteArray& text)
{
    const std::optional<QJsonValue> qt = throughQt(text);
    const std::optional<QJsonValue> mine = throughReader(text);
    // Percent encoding makes control characters and broken UTF-8 readable in a failure message,
    // while common JSON punctuation stays as it is. The cut at 120 bytes keeps deeply nested cases
    // short.
    const std::string shown = text.left(120).toPercentEncoding("[]{}\":,.-+ ").toStdString();
    // ASSERT leaves this function when the verdicts differ, so the value of the reader is never
    // taken from an empty optional below.
    ASSERT_EQ(qt.has_value(), mine.has_value()) << (qt ? "Qt accepts: " : "Qt refuses: ") << shown;
    if (qt) EXPECT_TRUE(same(*qt, *mine)) << shown << "\n  Qt: " << QJsonDocument::fromVariant(qt->toVariant()).toJson(QJsonDocument::Compact).toStdString();
}

// nested(2, "[", "", "]") gives "[[]]". With an empty close the brackets stay open, which makes a
// text that is both deep and unfinished.
QByteArray nested(int depth, const char* open, const char* inner, const char* close)
{
    QByteArray s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

TEST(JsonReader, ReadsTrickyInputsAsQtsParserDoes)
{
    // Texts with a zero byte are given with their length, because a plain literal would end at
    // that byte. The array depths 1023, 1024 and 1025 lie around the nesting limit, and the
    // objects are tried at 1024 and 1025, so both kinds of bracket must count alike.
    const QByteArray cases[] = {
        // structure
        "[]", "{}", "[[]]", "[{}]", " [1] ", "[1]x", "[1] \r\n\t", "[1,]", "[,1]", "[1 2]", "{,}", "{\"a\":1,}", "{\"a\" 1}",
        "{\"a\":}", "{1:2}", "[\"a\"\"b\"]", "", " ", "1", "\"s\"", "null", "[", "{", "]", "[1", "{\"a\":1", "[\f1]", "[\v1]",
        QByteArray("[1\0]", 4), QByteArray("[\"a\0b\"]", 7),
        // literals
        "[null,true,false]", "[nul]", "[tru]", "[fals]", "[nulll]", "[True]", "[nullx]",
        // duplicates and order
        "{\"a\":1,\"a\":2}", "{\"b\":1,\"a\":2}", "{\"A\":1,\"a\":2}", "{\"\\u0061\":1,\"a\":2}",
        // numbers
        "[0]", "[-0]", "[-0.0]", "[01]", "[-01]", "[1.]", "[.5]", "[-.5]", "[1.e5]", "[1e]", "[1e+]", "[+1]", "[-]", "[1.5.5]",
        "[1.5e3]", "[1E+2]", "[1e-2]", "[1e400]", "[-1e400]", "[1e-400]", "[4.9e-324]", "[2.2250738585072014e-308]",
        "[9007199254740992]", "[9007199254740993]", "[-9007199254740993]", "[9223372036854775807]", "[9223372036854775808]",
        "[-9223372036854775808]", "[-9223372036854775809]", "[18446744073709551616]", "[123456789012345678901234567890]",
        "[1.0]", "[1.10]", "[1e18]", "[9.2233720368547758e18]", "[0.1]", "[1e2.5]", "[0x10]", "[Infinity]", "[NaN]", "[-Infinity]",
        // strings and escapes
        "[\"\"]", "[\"a\\tb\"]", "[\"a\tb\"]", "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]", "[\"\\x\"]", "[\"\\'\"]", "[\"\\u12\"]",
        "[\"\\u12G4\"]", "[\"\\u0000\"]", "[\"\\uD83D\\uDE00\"]", "[\"\\ud800\"]", "[\"\\udc00\\ud800\"]", "[\"\\uDE00x\"]",
        "[\"\\uFEFFx\"]", "[\"\\uffff\"]", "[\"\\", "[\"\\\"]", "[\"abc", "[\"\x7F\"]",
        // UTF-8
        "[\"\xC3\xA7\xC3\xA3o\"]", "[\"\xC3\x28\"]", "[\"\xC0\xAF\"]", "[\"\xC1\xBF\"]", "[\"\xE0\x80\xAF\"]", "[\"\xED\xA0\x80\"]",
        "[\"\xED\x9F\xBF\"]", "[\"\xEF\xBF\xBF\"]", "[\"\xEF\xBF\xBE\"]", "[\"\xF0\x9F\x98\x80\"]", "[\"\xF4\x8F\xBF\xBF\"]",
        "[\"\xF4\x90\x80\x80\"]", "[\"\xF5\x80\x80\x80\"]", "[\"\xF0\x80\x80\x80\"]", "[\"\x80\"]", "[\"\xC3\"]", "[\"\xE2\x82\"]",
        "[\"\\\xC3\xA9\"]", "[\"\\\xC3\"]", "[\"\\\x80\"]", "[\"a\\\xE2\"]", "[\xC3\xA7]",
        // byte-order marks
        "\xEF\xBB\xBF[1]", "\xEF\xBB\xBF", "\xEF\xBB\xBF ", "\xEF\xBB[1]", " \xEF\xBB\xBF[1]", "[1]\xEF\xBB\xBF",
        "[\"\xEF\xBB\xBFx\"]", "[\"x\xEF\xBB\xBF\"]", "{\"\xEF\xBB\xBFk\":1}", "[\xEF\xBB\xBF" "1]",
        // nesting
        nested(1023, "[", "", "]"), nested(1024, "[", "", "]"), nested(1025, "[", "", "]"), nested(1024, "{\"a\":", "1", "}"),
        nested(1025, "{\"a\":", "1", "}"), nested(600, "[{\"a\":", "[]", "}]"), nested(2000, "[", "", ""),
        // a request
        "{\"id\":7,\"jsonrpc\":\"2.0\",\"method\":\"M.m\",\"params\":[{\"a\":[1,2.5,\"x\",null,true]},\"t\"]}",
    };
    for (const QByteArray& c : cases) expectLikeQt(c);
}

// Random damage to real requests: every variant is accepted or refused alike.
TEST(JsonReader, AcceptsAndReadsDamagedRequestsAsQtsParserDoes)
{
    const QByteArray seeds[] = {
        "{\"id\":12,\"jsonrpc\":\"2.0\",\"method\":\"Fis01500.rdmParamFiscal.SetParamFiscal\",\"params\":[{\"changes\":[{\"kind\":"
        "\"update\",\"new\":{\"CDPARFISCAL\":1,\"IDCONSINSESTA\":\"N\"},\"old\":{\"CDPARFISCAL\":1,\"IDCONSINSESTA\":\"S\"}}],"
        "\"fields\":[{\"key\":true,\"name\":\"CDPARFISCAL\",\"type\":\"integer\"},{\"name\":\"IDCONSINSESTA\",\"size\":1,\"type\":"
        "\"string\"}],\"format\":\"erp.delta/1\",\"table\":\"PARAMFISCAL\"}]}",
        "{\"id\":\"x\",\"jsonrpc\":\"2.0\",\"method\":\"A.b\",\"params\":[\"Relat\xC3\xB3rio \\u00e9 \\ud83d\\ude00\",-12.5e-3,[0,1]]}",
    };
    // Fragments that hurt most in the middle of a token: half an escape, a lone surrogate, the
    // first bytes of a longer UTF-8 sequence. The zero byte is built by count, since a literal
    // would give an empty piece.
    const QByteArray pieces[] = {"\\", "\"", "\\u", "\\ud800", "\xC3", "\xA9", "\xEF\xBB\xBF", "[", "]", "{", "}", ",", ":",
                                 "e", ".", "-", "0", "1e999", " ", "\t", "\f", "null", "tru", QByteArray(1, '\0'), "\xF0\x9F"};
    // The fixed seed makes each run produce the same texts, so a failure can be repeated.
    QRandomGenerator random(20261219);
    for (int i = 0; i < 20000; ++i) {
        QByteArray text = seeds[random.bounded(int(std::size(seeds)))];
        const int damages = 1 + random.bounded(3);
        for (int d = 0; d < damages; ++d) {
            // The position may equal the size, so an insert can also append. It works for a text
            // emptied by an earlier truncate too: bounded(1) gives 0.
            const int at = random.bounded(int(text.size()) + 1);
            switch (random.bounded(4)) {
            case 0: text.insert(at, pieces[random.bounded(int(std::size(pieces)))]); break;
            case 1: text.remove(at, 1 + random.bounded(3)); break;
            case 2:
                // Overwriting, unlike inserting, needs an existing byte, so the position just past
                // the end is left alone.
                if (at < text.size()) text[at] = char(random.bounded(256));
                break;
            default: text.truncate(at); break;
            }
        }
        expectLikeQt(text);
        // Stops at the first difference, which would otherwise be buried under thousands more.
        if (testing::Test::HasFailure()) break;
    }
}

TEST(JsonReader, SkippedValuesComeBackAsTheirText)
{
    // The strings contain brackets, escaped quotes and escaped backslashes. A skip that counted
    // brackets without following the strings would end too early, for example at the ] inside
    // "c\"]".
    const QByteArray text = "{ \"a\" : [1, {\"b\": \"c\\\"]\"}] , \"d\":-1.5e2, \"e\" : \"f\\\\\" ,\"g\":[\"\\\\\\\"}\"]}";
    // Both ways of skipping must return the same slices and leave the reader at the same place.
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "checked" : "checking");
        JsonReader r(text);
        auto skip = [&] { return checked ? r.skipCheckedValue() : r.skipValue(); };
        r.beginDocument();
        r.beginObject();
        QString key;
        ASSERT_TRUE(r.nextMember(key));
        EXPECT_EQ(key, "a");
        // The slice starts at the value and stops at its last byte, without the blank before the
        // comma.
        EXPECT_EQ(skip(), QByteArrayView("[1, {\"b\": \"c\\\"]\"}]"));
        ASSERT_TRUE(r.nextMember(key));
        EXPECT_EQ(key, "d");
        EXPECT_EQ(skip(), QByteArrayView("-1.5e2"));
        ASSERT_TRUE(r.nextMember(key));
        EXPECT_EQ(key, "e");
        // The text ends in an escaped backslash, so the quote after it closes the string and is
        // not itself escaped.
        EXPECT_EQ(skip(), QByteArrayView("\"f\\\\\""));
        ASSERT_TRUE(r.nextMember(key));
        EXPECT_EQ(key, "g");
        EXPECT_EQ(skip(), QByteArrayView("[\"\\\\\\\"}\"]"));
        EXPECT_FALSE(r.nextMember(key));
        r.endDocument();
    }
}

TEST(JsonReader, AKnownValueIsPassedOverOnlyWhereItsBytesAre)
{
    const QByteArray known = "[{\"a\":\"]\"},[[1]]]";
    // The deepest path is the outer array, the array in it and the one around 1, hence 3. The ]
    // inside the string does not count.
    EXPECT_EQ(JsonReader::nestingOf(known), 3);
    EXPECT_EQ(JsonReader::nestingOf("\"[[\""), 0);
    EXPECT_EQ(JsonReader::nestingOf("{\"a\":{\"b\":[]},\"c\":1}"), 3);
    struct Case {
        const char* name;
        QByteArray text;  // the value of member "k"
        bool passed;
    };
    // The refused texts stay close to the known one: another character inside the string at the
    // same length, one added blank, and a missing last bracket. Equal JSON meaning is not enough;
    // the bytes must match.
    const Case cases[] = {
        {"the same bytes", known, true},
        {"after blanks", "  " + known, true},
        {"one byte off", "[{\"a\":\"}\"},[[1]]]", false},
        {"with a blank inside", "[{\"a\":\"]\"}, [[1]]]", false},
        {"cut short", known.left(known.size() - 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray doc = "{\"k\":" + c.text + ",\"z\":true}";
        JsonReader r(doc);
        r.beginDocument();
        r.beginObject();
        QString key;
        ASSERT_TRUE(r.nextMember(key));
        // Taken just after the name is read, as the place a refused attempt is measured from.
        const qsizetype at = r.offset();
        EXPECT_EQ(r.skipKnownValue(known, JsonReader::nestingOf(known)), c.passed);
        if (c.passed) {
            // Past the value, the walk goes on as after skipValue.
            ASSERT_TRUE(r.nextMember(key));
            EXPECT_EQ(key, "z");
            EXPECT_TRUE(r.readBool());
            EXPECT_FALSE(r.nextMember(key));
            r.endDocument();
        } else {
            // A refusal leaves the value unread, so a caller can still walk or skip it in the
            // ordinary way from here.
            EXPECT_EQ(r.offset(), at + (c.text.startsWith(' ') ? 2 : 0));
        }
    }
    // A known value is not passed over where its nesting would go deeper than the parser goes.
    const QByteArray deep = QByteArray(1022, '[') + known + QByteArray(1022, ']');
    JsonReader r(deep);
    r.beginDocument();
    // Opens 1022 arrays, so the known value with its nesting of 3 would reach 1025. The bytes
    // match at this point and only the depth can cause the refusal.
    for (int i = 0; i < 1022; ++i) {
        r.beginArray();
        ASSERT_TRUE(r.nextElement());
    }
    EXPECT_FALSE(r.skipKnownValue(known, JsonReader::nestingOf(known)));
    // Walking the same value fails too. Passing it over would have accepted a document that a full
    // reading refuses.
    EXPECT_THROW(r.skipValue(), JsonSyntaxError);
}

TEST(JsonReader, OneLetterTextsStayTheirOwnWhenAChangedCopyIsWritten)
{
    const QByteArray doc = "[\"S\",\"S\",\"\",\"ab\"]";
    JsonReader r(doc);
    r.beginDocument();
    r.beginArray();
    ASSERT_TRUE(r.nextElement());
    QString first = r.readString();
    EXPECT_EQ(first, QStringLiteral("S"));
    // Writing to the copy must not reach the text behind other one-letter strings. If it did, the
    // second "S" would read as "N".
    first[0] = QLatin1Char('N');
    first += QLatin1Char('!');
    ASSERT_TRUE(r.nextElement());
    const QString second = r.readString();
    EXPECT_EQ(second, QStringLiteral("S"));
    // Without a length, fromUtf16 reads up to the terminating zero, so this checks that the string
    // is properly ended as well as equal.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(second.utf16())), QStringLiteral("S"));
    EXPECT_EQ(first, QStringLiteral("N!"));
    ASSERT_TRUE(r.nextElement());
    const QString empty = r.readString();
    EXPECT_TRUE(empty.isEmpty());
    // An empty JSON text is an empty string but not a null one, a difference the record sets
    // depend on.
    EXPECT_FALSE(empty.isNull());
    ASSERT_TRUE(r.nextElement());
    EXPECT_EQ(r.readString(), QStringLiteral("ab"));
    EXPECT_FALSE(r.nextElement());
}

}  // namespace
