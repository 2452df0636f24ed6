// The text the server writes for payloads and packets is, byte for byte, what the JSON writer
// writes for their JSON values; and date-times are read and written as the general parser
// and formatter do, also around the clock changes of a zone with daylight saving time.
#include "core/payload.h"

#include "platform/data/packet.h"
#include "platform/lib/errors.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>

namespace {

// The flags readOnly, visible and key keep the defaults of FieldDef; tests that need others set
// them afterwards.
FieldDef fieldOf(const QString& name, FieldType type, int size = 0, const QString& label = {})
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    f.displayLabel = label;
    return f;
}

QByteArray written(const QJsonValue& v)
{
    // A QJsonDocument holds an array or an object, not a bare value, so the value is wrapped in an
    // array and the two brackets are cut off: 1.5 becomes [1.5], then 1.5 again.
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

// Texts with every UTF-16 code unit, in runs, and the cases a writer escapes or encodes.
QStringList awkwardTexts()
{
    QStringList texts{QString(), QString(""), QStringLiteral("S"), QStringLiteral("a\"b\\c/d"),
                      QStringLiteral("\b\f\n\r\t\x01\x1f\x7f"), QStringLiteral("Diretório para geração"),
                      QStringLiteral("\\\\srvfiscal\\arquivos\\"), QString::fromUcs4(U"\U0001F600 \U00010000 \U0010FFFF"),
                      QString(QChar(0xD800)), QString(QChar(0xDC00)) + QChar(0xD800), QStringLiteral("x") + QChar(0xFFFE)};
    // Runs of 97 units start at 1, so U+0000 is left out, and the last, from 65476, holds only 60.
    // Surrogates in ascending order stay unpaired, except in the run from 56261, where 0xDBFF is
    // followed by 0xDC00 and the two form one character.
    for (int start = 1; start < 0x10000; start += 97) {
        QString run;
        for (int u = start; u < qMin(start + 97, 0x10000); ++u) run += QChar(char16_t(u));
        texts << run;
    }
    return texts;
}

DataPacket packetOf(const QList<FieldDef>& fields, const QList<QVariantList>& rows)
{
    // The accent and the quote in the table name make the writer encode and escape the name as
    // well.
    return DataPacket{QStringLiteral("T\u00c1\"B"), fields, rows};
}

TEST(ReplyTextTest, PacketsAreWrittenAsTheJsonWriterWritesTheirJson)
{
    QList<FieldDef> fields;
    // The four bits of the counter give every mix of label, read-only, hidden and key. Field F7,
    // for example, has size 49, a label, is read-only and hidden, and is not a key; multiples of
    // three get size 0.
    for (int flags = 0; flags < 16; ++flags) {
        FieldDef f = fieldOf(QStringLiteral("F%1").arg(flags), FieldType::String, flags % 3 == 0 ? 0 : flags * 7,
                             flags % 2 ? QStringLiteral("Descrição \"%1\"").arg(flags) : QString());
        f.readOnly = flags & 2;
        f.visible = !(flags & 4);
        f.key = flags & 8;
        fields << f;
    }
    QList<QVariantList> stringRows;
    for (const QString& t : awkwardTexts()) {
        QVariantList row;
        // Column 3 is null in every row, so a null is also written between two strings.
        for (int i = 0; i < fields.size(); ++i) row << (i == 3 ? QVariant() : QVariant(t));
        stringRows << row;
    }
    const QList<FieldDef> typed{fieldOf("I", FieldType::Integer), fieldOf("R", FieldType::Float), fieldOf("D", FieldType::Date),
                                fieldOf("DT", FieldType::DateTime), fieldOf("S", FieldType::String)};
    // Many values are deliberately of another kind than their field, such as a text in a date
    // column. The expected text comes from toJson(), so both ways must convert them alike.
    const QList<QVariantList> typedRows{
        {0, 1.5, QDate(2024, 2, 29), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58, 999)), 17},
        {qlonglong(9007199254740992LL), -0.25, QStringLiteral("2024-02-30"), QStringLiteral("2024-01-01T00:00:00.000"), 1.5},
        {-7, 1e300, QDate(), QStringLiteral("não é data"), QDate(2024, 1, 2)},
        {QVariant(), QVariant(), QVariant(), QDateTime(QDate(999, 1, 1), QTime(1, 2, 3, 4)), QVariant()},
        {QStringLiteral(" 12 "), QStringLiteral("3.25"), QDateTime(QDate(2020, 5, 6), QTime(7, 8)), QDate(2021, 3, 4), QString()},
        {1},  // a short row: the missing values are null
    };
    const QList<DataPacket> packets{packetOf(fields, stringRows), packetOf(typed, typedRows), packetOf(typed, {}),
                                    packetOf({}, {})};
    for (const DataPacket& p : packets) {
        EXPECT_EQ(p.toJsonText(), QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact));
        // A payload of one packet is a JSON object, a payload of several is an array, hence
        // toObject() here and toArray() for the list below.
        EXPECT_EQ(Payload(p).toJsonText(), QJsonDocument(Payload(p).toJson().toObject()).toJson(QJsonDocument::Compact));
    }
    const Payload list(packets);
    EXPECT_EQ(list.toJsonText(), QJsonDocument(list.toJson().toArray()).toJson(QJsonDocument::Compact));
    EXPECT_EQ(Payload(QList<DataPacket>{}).toJsonText(), QByteArray("[]"));
}

// The text of a field list is kept per list: it follows the content of the list it is asked for.
TEST(ReplyTextTest, KeptFieldTextFollowsTheFieldsAskedFor)
{
    const QList<FieldDef> first{fieldOf("A", FieldType::String, 1, "Um"), fieldOf("B", FieldType::Integer)};
    for (int change = 0; change < 7; ++change) {
        QList<FieldDef> fields = first;  // an equal copy, then one change of each kind
        // Odd changes alter B and even ones A. Taking a reference from the non-const list detaches
        // it from the shared copy, so the first list stays as it was.
        FieldDef& f = fields[change % 2];
        switch (change) {
        case 1: f.name = "C"; break;
        case 2: f.type = FieldType::Date; break;
        case 3: f.size = 2; break;
        case 4: f.displayLabel = "Dois"; break;
        case 5: f.readOnly = true; break;
        case 6: f.key = true; break;
        }
        // Asking for both lists in turn, twice, makes each come up again after the other, which
        // would show a text kept for the wrong list.
        for (int twice = 0; twice < 2; ++twice) {
            for (const QList<FieldDef>& asked : {first, fields}) {
                const DataPacket p{"T", asked, {}};
                EXPECT_EQ(p.toJsonText(), QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact)) << change;
                const Delta d{"T", asked, {}};
                EXPECT_EQ(DataPacket::fromJson(p.toJson()).fields, asked);
                EXPECT_EQ(Delta::fromJson(d.toJson()).fields, asked);
            }
        }
    }
}

TEST(ReplyTextTest, ValuesAreWrittenAsTheJsonWriterWritesThem)
{
    const QList<QJsonValue> values{QJsonValue(), QJsonValue(QJsonValue::Undefined), true, 0, -3, 1.5, 1e-300,
                                   QStringLiteral("a\"\u00e9\n"), QJsonArray{1, "x"}, QJsonObject{{"b", 1}, {"a", QJsonValue()}}};
    for (const QJsonValue& v : values) {
        // An array cannot hold an undefined value, so null is the expected text for it.
        EXPECT_EQ(jsonText(v), written(v.isUndefined() ? QJsonValue() : v));
        EXPECT_EQ(Payload(v).toJsonText(), jsonText(v));
    }
    EXPECT_EQ(jsonText(QJsonValue(QJsonValue::Undefined)), QByteArray("null"));
    EXPECT_EQ(jsonText(QStringLiteral("erp")), QByteArray("\"erp\""));
}

// Sets the time zone of the whole process for one scope and puts the former one back at its end,
// also when a test leaves early. Date-times in local time must be made while the object lives, and
// no other thread should be using the environment meanwhile.
class LocalZone {
public:
    explicit LocalZone(const char* zone) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library takes up a changed TZ reliably only after tzset(), so it is called again
        // after restoring.
        tzset();
    }
    ~LocalZone()
    {
        // An unset variable and an empty one both read as empty, so the flag decides between
        // restoring and removing it.
        if (had_) qputenv("TZ", old_);
        else qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray old_;
    bool had_;
};

TEST(ReplyTextTest, DateTimesAreReadAndWrittenAsTheGeneralParserAndFormatterDo)
{
    const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    const FieldDef field = fieldOf("DT", FieldType::DateTime);
    for (const char* zone : {"America/Sao_Paulo", "UTC", "Europe/Lisbon"}) {
        const LocalZone local(zone);
        QStringList texts{"2024-01-01T00:00:00.000", "2024-02-29T23:59:59.999", "2023-02-29T00:00:00.000",
                          "2024-13-01T00:00:00.000", "2024-01-01T24:00:00.000", "0999-01-01T00:00:00.000",
                          "2024-01-01 00:00:00.000", "2024-01-01T00:00:00", "2024-01-01", "+024-01-01T00:00:00.000",
                          "2024-01-01T00:00:00.0000"};
        // Days the clocks moved in São Paulo (forward at midnight, back at midnight) and in Lisbon.
        for (const char* day : {"2018-11-04", "2018-11-03", "2019-02-16", "2019-02-17", "2024-03-31", "2024-10-27"})
            for (int minutes = 0; minutes < 24 * 60; minutes += 15)
                texts << QStringLiteral("%1T%2:%3:00.500").arg(QLatin1String(day)).arg(minutes / 60, 2, 10, QChar('0')).arg(minutes % 60, 2, 10, QChar('0'));
        // Each zone goes through 587 texts: the 11 listed first and 96 quarter hours for each of
        // six days.
        for (const QString& t : texts) {
            // Qt's own parser gives the expected value, trying milliseconds first, then whole
            // seconds, then a bare date of ten characters as midnight. "2024-01-01" fails the
            // first two and passes as the third. Local times skipped by a clock change must come
            // out just as Qt resolves them.
            QDateTime expected = QDateTime::fromString(t, format);
            if (!expected.isValid()) expected = QDateTime::fromString(t, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
            if (!expected.isValid() && t.size() == 10) expected = QDateTime(QDate::fromString(t, "yyyy-MM-dd"), QTime(0, 0));
            if (!expected.isValid()) {
                // What none of the three forms accepts has to be refused with an exception, such
                // as 29 February 2023, rather than read as null.
                EXPECT_THROW(valueFromJson(t, field), EPacketError) << zone << " " << t.toStdString();
                continue;
            }
            const QDateTime read = valueFromJson(t, field).toDateTime();
            EXPECT_EQ(read, expected) << zone << " " << t.toStdString();
            // Equality of date-times compares instants, so date, time and offset are checked
            // apart. This matters most where clocks go back and one local time occurs twice with
            // different offsets.
            EXPECT_EQ(read.date(), expected.date()) << zone << " " << t.toStdString();
            EXPECT_EQ(read.time(), expected.time()) << zone << " " << t.toStdString();
            EXPECT_EQ(read.offsetFromUtc(), expected.offsetFromUtc()) << zone << " " << t.toStdString();
            // The comparison is with the formatted value, not with the text read, since a text
            // without milliseconds is written back with ".000".
            EXPECT_EQ(valueToJson(read, FieldType::DateTime).toString(), read.toString(format)) << zone << " " << t.toStdString();
        }
    }
}

// The test above means something only if the zone's clock changes are seen.
TEST(ReplyTextTest, TheZoneOfTheDateTimeTestHasItsClockChanges)
{
    // The zone must be set before the dates are built, as their offsets follow the local zone. If
    // the system lacked this zone's data, the offsets would not be three and two hours behind UTC,
    // and this test would fail.
    const LocalZone local("America/Sao_Paulo");
    const QDateTime winter(QDate(2018, 7, 1), QTime(12, 0));
    const QDateTime summer(QDate(2019, 1, 1), QTime(12, 0));
    EXPECT_EQ(winter.offsetFromUtc(), -3 * 3600);
    EXPECT_EQ(summer.offsetFromUtc(), -2 * 3600);
}

}  // namespace
