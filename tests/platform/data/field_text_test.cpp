// The text a bound control shows and writes back: handlers first, typed defaults otherwise.
#include "fixtures.h"

#include "platform/lib/errors.h"

#include <gtest/gtest.h>

namespace {

// Opens an edit on row 001 and passes text in and out through a field's SetText and Text. A
// handler set on a field takes over the conversion; without one the field's type decides what is
// stored and shown. The tests never post, so the values they read back are those of the open edit.
class FieldText : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.LoadPacket(samplePacket());
        ds.Edit();
    }
    TField* f(const char* name) { return ds.FieldByName(name); }
    TClientDataSet ds;
};

TEST_F(FieldText, HandlersTranslateBetweenCodeAndText)
{
    TField* code = f("CODE");
    QList<bool> flags;
    code->OnGetText = [&](TField& field, QString& text, bool displayText) {
        flags << displayText;
        EXPECT_TRUE(text.isEmpty());  // the handler starts from nothing
        if (field.AsString() == "001") text = "1 - Primeiro";
    };
    code->OnSetText = [](TField& field, const QString& text) {
        if (text.startsWith("2 - ")) field.SetValue("002");  // any other text stores nothing
    };
    EXPECT_EQ(code->Text(), "1 - Primeiro");
    EXPECT_EQ(code->Text(false), "1 - Primeiro");
    // Text() asks for the display form by default and Text(false) does not; both calls reach the
    // handler, in that order.
    EXPECT_EQ(flags, QList<bool>({true, false}));
    code->SetText("2 - Segundo");
    EXPECT_EQ(code->Value().toString(), "002");
    // The handler leaves the text empty for 002, and that is what is shown: the raw code does not
    // step in as a fallback.
    EXPECT_EQ(code->Text(), "");  // no text for an unknown code
    // The handler stores nothing for this text and the field does not store it by itself either,
    // so 002 stays.
    code->SetText("qualquer");
    EXPECT_EQ(code->Value().toString(), "002");
}

struct TextCase {
    const char* name;
    const char* field;
    QString text;
    // An invalid QVariant stands for null, which is a different expectation from a valid empty
    // string.
    QVariant stored;  // what the field holds afterwards
    QString shown;    // what Text() gives back
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// Adds only the parameter interface, because FieldText already derives from ::testing::Test and
// TestWithParam would bring in that base a second time.
class FieldTextCase : public FieldText, public ::testing::WithParamInterface<TextCase> {};

TEST_P(FieldTextCase, StoresTypedValueAndShowsIt)
{
    const TextCase& c = GetParam();
    TField* field = f(c.field);
    field->SetText(c.text);
    const QVariant v = field->Value();
    // Validity comes first because Text() gives "" both for null and for empty text, so the shown
    // text alone could not tell a blank date from an emptied name.
    EXPECT_EQ(v.isValid(), c.stored.isValid());
    if (c.stored.isValid()) {
        // QVariant can find numbers of different types equal, so an int 12 could pass for the
        // expected qlonglong 12 without this check.
        EXPECT_EQ(v.metaType(), c.stored.metaType());
        EXPECT_EQ(v, c.stored);
    }
    EXPECT_EQ(field->Text(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Field, FieldTextCase,
    ::testing::Values(TextCase{"Date", "DT", "29/02/2024", QDate(2024, 2, 29), "29/02/2024"},
                      TextCase{"DateShort", "DT", "1/3/2024", QDate(2024, 3, 1), "01/03/2024"},
                      TextCase{"BlankDateIsNull", "DT", "  ", QVariant(), ""},
                      TextCase{"Integer", "QTY", " 12 ", QVariant(qlonglong(12)), "12"},
                      TextCase{"EmptyIntegerIsNull", "QTY", "", QVariant(), ""},
                      TextCase{"EmptyTextStaysText", "NAME", "", QVariant(QString("")), ""},
                      TextCase{"TextKeptAsTyped", "NAME", " a b ", QVariant(QString(" a b ")), " a b "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FieldText, InvalidTextIsRefusedWithAClearMessageAndValueKept)
{
    const struct {
        const char* field;
        const char* text;
        const char* says;
    } cases[] = {
        {"DT", "31/02/2024", "não é uma data válida"},
        {"DT", "2024-01-01x", "não é uma data válida"},
        {"QTY", "doze", "não é um número inteiro válido"},
    };
    for (const auto& c : cases) {
        // Read anew for each case, since two of them share the DT field; a refused text must leave
        // exactly this value behind.
        const QVariant before = f(c.field)->Value();
        try {
            f(c.field)->SetText(c.text);
            // Reached only when SetText did not throw, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const EDataSetError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.what();
            EXPECT_TRUE(e.message().contains(c.text)) << e.what();
        }
        EXPECT_EQ(f(c.field)->Value(), before);
    }
}

TEST_F(FieldText, DateTimeShowsTimeOnlyWhenItHasOne)
{
    // Midnight counts as having no time, so 00:00:00 is left out of the text.
    EXPECT_EQ(TField::formatValue(QDateTime(QDate(2024, 5, 6), QTime(0, 0)), FieldType::DateTime), "06/05/2024");
    EXPECT_EQ(TField::formatValue(QDateTime(QDate(2024, 5, 6), QTime(8, 30, 15)), FieldType::DateTime),
              "06/05/2024 08:30:15");
    EXPECT_EQ(TField::formatValue(QVariant(), FieldType::Date), "");
}

}  // namespace
