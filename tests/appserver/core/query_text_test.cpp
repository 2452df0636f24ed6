// The text of a packet written straight from a statement's columns is, byte for byte, the
// text of the packet read into values first (and so what the JSON writer writes), on every
// engine and for the values that need care: nulls, escapes, texts cut at their size amid
// multibyte characters, U+FEFF, dates, date-times, floats and large integers.
#include "core/packet_query.h"
#include "core/payload.h"
#include "core/sql_session.h"
#include "core/sql_value.h"

#include "support/engines.h"

#include "platform/lib/errors.h"
#include "platform/sql/database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

FieldDef fieldOf(const QString& name, FieldType type, int size = 0)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    return f;
}

// Each column read as several kinds of field: a text as strings cut at different sizes and
// as the other types, the typed columns as their own type and as text.
const QString kSelect = QStringLiteral("SELECT ID, S, S, S, S, S, S, S, C, D, TS, I, I, F, F FROM T ORDER BY ID");
const QList<FieldDef> kFields{fieldOf("ID", FieldType::Integer),   fieldOf("S", FieldType::String),
                              fieldOf("S1", FieldType::String, 1), fieldOf("S2", FieldType::String, 2),
                              fieldOf("S5", FieldType::String, 5), fieldOf("SD", FieldType::Date),
                              fieldOf("SDT", FieldType::DateTime), fieldOf("SI", FieldType::Integer),
                              fieldOf("C", FieldType::String, 3),  fieldOf("D", FieldType::Date),
                              fieldOf("TS", FieldType::DateTime),  fieldOf("I", FieldType::Integer),
                              fieldOf("IS", FieldType::String),    fieldOf("F", FieldType::Float),
                              fieldOf("FS", FieldType::String)};

// Texts any engine stores as written.
const QStringList kTexts{
    QString(),
    QStringLiteral(""),
    QStringLiteral("S"),
    QStringLiteral("a\"b\\c/d"),
    QStringLiteral("\b\f\n\r\t\x01\x1f\x7f"),
    QStringLiteral("Diretório para geração"),
    QStringLiteral("çãõ"),
    QStringLiteral("aç"),
    QStringLiteral("\u00e7a\u00e7\u00e7"),
    QStringLiteral("\ufeffinício"),
    QStringLiteral("meio\ufeff"),
    QString::fromUcs4(U"\U0001F600 sorriso"),
    QString::fromUcs4(U"a\U0001F600b"),
    QStringLiteral("\u07ff\u0800\ud7ff"),
    QStringLiteral("\ue000\ufffd\uffff"),
    QStringLiteral("日本語のテキスト"),
    QStringLiteral("2024-02-29"),
    QStringLiteral("2024-02-29T10:20:30.456"),
    QStringLiteral("2024-02-29T10:20:30"),
    QStringLiteral("2024-02-30"),
    QStringLiteral("0999-01-01"),
    QStringLiteral("2024-01-01T24:00:00.000"),
    QStringLiteral("2024-01-01 10:00:00.000"),
    QStringLiteral(" 12 "),
    QStringLiteral("-7"),
    QStringLiteral("3.25"),
    QStringLiteral("\\\\srvfiscal\\arquivos\\") + QString(300, QChar(u'é')),
    // Around the length of the texts written on the stack.
    QString(46, QChar(u'a')) + QStringLiteral("ç"),
    QString(47, QChar(u'a')) + QStringLiteral("ç"),
    QString(24, QChar(u'"')) + QString(25, QChar(u'\n')),
};

const QList<QDate> kDates{QDate(), QDate(2024, 2, 29), QDate(1000, 1, 1), QDate(9999, 12, 31), QDate(999, 6, 15)};
const QList<QDateTime> kDateTimes{QDateTime(), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58, 999)),
                                  QDateTime(QDate(2024, 1, 1), QTime(0, 0)), QDateTime(QDate(2000, 2, 29), QTime(12, 0, 0, 1))};
const QList<QVariant> kIntegers{QVariant(QMetaType::fromType<qlonglong>()), 0, -1, qlonglong(9007199254740993LL), std::numeric_limits<qlonglong>::max(),
                                std::numeric_limits<qlonglong>::min() + 1};
const QList<QVariant> kFloats{QVariant(QMetaType::fromType<double>()), 1.5, -0.25, 1e300, 0.1, 3.0, 1e-7, 123456789.125};

// Stored on SQLite only: what the other engines refuse to hold (bytes that are not UTF-8, a
// null character), and values of another kind than their column's.
const QStringList kSqliteOnlyRows{
    QStringLiteral("CAST(X'C3' AS TEXT), 'x', '2024-02-30', '24:00', '12x', 'abc'"),
    QStringLiteral("CAST(X'61EDA08062' AS TEXT), '', 'x', '2024-01-01 10:00:00', ' 5 ', '2.5'"),
    QStringLiteral("CAST(X'C080' AS TEXT), 'ab', 20240101, 5, 7.0, 8"),
    QStringLiteral("CAST(X'F4908080' AS TEXT), NULL, '2024-01-01T00:00:00.000', '2024-03-04', 1.5, 'inf'"),
    QStringLiteral("CAST(X'610062' AS TEXT), NULL, '2024-01-01x', '2024-01-01T00:00:00.000Z', NULL, NULL"),
    QStringLiteral("CAST(X'61E282' AS TEXT), NULL, NULL, NULL, NULL, NULL"),
    QStringLiteral("CAST(X'EFBBBF' AS TEXT), NULL, NULL, NULL, NULL, NULL"),
    QStringLiteral("CAST(X'C3A7EFBBBF' AS TEXT), NULL, NULL, NULL, NULL, NULL"),
    QStringLiteral("X'00FF', X'41', NULL, NULL, NULL, NULL"),
};

ColumnDef columnOf(ColumnType type)
{
    ColumnDef c;
    c.type = type;
    return c;
}

class QueryTextTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        name_ = QStringLiteral("query-text-test-") + QUuid::createUuid().toString(QUuid::Id128);
        db_ = openDatabase(DbSettings::parse(freshDatabaseUrl(GetParam())), name_);
        QSqlQuery q(db_);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(400), C CHAR(4), "
                                          "D DATE, TS TIMESTAMP, I BIGINT, F DOUBLE PRECISION)")))
            << q.lastError().text().toStdString();
        session_ = std::make_unique<SqlSession>(db_);
    }
    void TearDown() override
    {
        session_.reset();
        db_ = QSqlDatabase();
        closeDatabase(name_);
    }

    void insertTypedRows()
    {
        const DbEngine engine = session_->engine();
        for (qsizetype i = 0; i < kTexts.size(); ++i) {
            const QString& text = kTexts[i];
            const QVariant date = kDates[i % kDates.size()].isValid() ? QVariant(kDates[i % kDates.size()]) : QVariant();
            const QVariant dateTime =
                kDateTimes[i % kDateTimes.size()].isValid() ? QVariant(kDateTimes[i % kDateTimes.size()]) : QVariant();
            const QVariantList binds{qlonglong(i),
                                     text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text),
                                     text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text.left(4)),
                                     bindableValue(date, columnOf(ColumnType::Date), engine),
                                     bindableValue(dateTime, columnOf(ColumnType::Timestamp), engine),
                                     kIntegers[i % kIntegers.size()],
                                     kFloats[i % kFloats.size()]};
            ASSERT_EQ(execStatement(*session_, QStringLiteral("INSERT INTO T (ID, S, C, D, TS, I, F) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                                    binds, QStringLiteral("insert")),
                      1);
        }
    }

    // The packet as values, then as text, and the text written straight from the columns
    // after something already in the buffer.
    void expectSameText()
    {
        const DataPacket packet = queryPacket(*session_, QStringLiteral("T"), kFields, kSelect);
        const QByteArray generic = packet.toJsonText();
        EXPECT_EQ(generic, QJsonDocument(packet.toJson()).toJson(QJsonDocument::Compact));
        QByteArray direct("[1,");
        appendQueryPacket(direct, *session_, QStringLiteral("T"), kFields, kSelect);
        EXPECT_EQ(direct, "[1," + generic);
        // Row by row, for a readable failure.
        const QJsonArray fast = rowsOf(direct.mid(3)), slow = rowsOf(generic);
        ASSERT_EQ(fast.size(), slow.size());
        for (qsizetype r = 0; r < fast.size(); ++r)
            EXPECT_EQ(QJsonDocument(fast[r].toArray()).toJson(QJsonDocument::Compact),
                      QJsonDocument(slow[r].toArray()).toJson(QJsonDocument::Compact))
                << "row " << r;
        EXPECT_EQ(Payload::fromText(direct.mid(3)).toJson(), Payload(packet).toJson());
    }

    static QJsonArray rowsOf(const QByteArray& packetText)
    {
        return QJsonDocument::fromJson(keepingByteOrderMarks(packetText)).object().value("rows").toArray();
    }

    QString name_;
    QSqlDatabase db_;
    std::unique_ptr<SqlSession> session_;
};

TEST_P(QueryTextTest, RowsWrittenFromTheColumnsAreTheTextOfTheirValues)
{
    insertTypedRows();
    if (HasFailure()) return;
    expectSameText();

    // What the values are, not only that both ways agree: texts cut at their size in characters,
    // a leading U+FEFF kept, escapes and large whole numbers exact.
    QByteArray text;
    appendQueryPacket(text, *session_, QStringLiteral("T"), kFields, kSelect);
    const QJsonArray rows = rowsOf(text);
    ASSERT_EQ(rows.size(), kTexts.size());
    const auto row = [&](const QString& s) {
        const qsizetype at = kTexts.indexOf(s);
        EXPECT_GE(at, 0) << s.toStdString();
        return at < 0 ? QJsonArray() : rows[at].toArray();
    };
    // The first two texts: null, then empty (which indexOf would not tell apart).
    EXPECT_TRUE(rows[0].toArray().at(1).isNull());
    EXPECT_EQ(rows[1].toArray().at(1), QJsonValue(QString("")));
    EXPECT_EQ(row(QStringLiteral("çãõ")).at(2), QJsonValue(QStringLiteral("ç")));
    EXPECT_EQ(row(QStringLiteral("çãõ")).at(3), QJsonValue(QStringLiteral("çã")));
    EXPECT_EQ(row(QString::fromUcs4(U"a\U0001F600b")).at(3), QJsonValue(QString::fromUcs4(U"a\U0001F600")));
    EXPECT_EQ(row(QStringLiteral("\ufeffinício")).at(1), QJsonValue(QStringLiteral("\ufeffinício")));
    EXPECT_EQ(row(QStringLiteral("\ufeffinício")).at(2), QJsonValue(QStringLiteral("\ufeff")));
    EXPECT_EQ(row(QStringLiteral("\ufeffinício")).at(4), QJsonValue(QStringLiteral("\ufeffiníc")));
    EXPECT_EQ(row(QStringLiteral("\ufeffinício")).at(8), QJsonValue(QStringLiteral("\ufeffin")));
    EXPECT_EQ(row(QStringLiteral("a\"b\\c/d")).at(1), QJsonValue(QStringLiteral("a\"b\\c/d")));
    EXPECT_EQ(row(QStringLiteral("2024-02-29T10:20:30.456")).at(6), QJsonValue(QStringLiteral("2024-02-29T10:20:30.456")));
    EXPECT_EQ(row(QStringLiteral("2024-02-29T10:20:30.456")).at(5), QJsonValue(QStringLiteral("2024-02-29")));
    EXPECT_TRUE(row(QStringLiteral("2024-02-30")).at(5).isNull());
    EXPECT_TRUE(text.contains(",9223372036854775807,"));
    EXPECT_TRUE(text.contains(",\"9007199254740993\","));
}

// Only SQLite keeps a value of another kind than its column's.
class SqliteQueryTextTest : public QueryTextTest {};

TEST_P(SqliteQueryTextTest, ValuesStoredAsAnotherKindAreWrittenAsTheirConversion)
{
    for (qsizetype i = 0; i < kSqliteOnlyRows.size(); ++i)
        ASSERT_EQ(execStatement(*session_,
                                QStringLiteral("INSERT INTO T (ID, S, C, D, TS, I, F) VALUES (%1, %2)").arg(i).arg(kSqliteOnlyRows[i]),
                                {}, QStringLiteral("insert")),
                  1);
    expectSameText();
}

TEST_P(QueryTextTest, AFailedReadLeavesTheTextAsItWas)
{
    QByteArray text("[");
    try {
        appendQueryPacket(text, *session_, QStringLiteral("AUSENTE"), kFields, QStringLiteral("SELECT ID FROM AUSENTE"));
        ADD_FAILURE() << "a read of a missing table passed";
    } catch (const ESqlFailure& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Erro ao ler a tabela AUSENTE: "))) << e.message().toStdString();
    }
    EXPECT_EQ(text, QByteArray("["));
}

INSTANTIATE_TEST_SUITE_P(Engines, QueryTextTest, ::testing::ValuesIn(testEngines()), EngineParamName());
INSTANTIATE_TEST_SUITE_P(Engine, SqliteQueryTextTest, ::testing::Values(std::string("sqlite")), EngineParamName());

}  // namespace
