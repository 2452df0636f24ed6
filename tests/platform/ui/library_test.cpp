// Library routines: code fitting, blank test, catalogue look-up, edit masks, pictures.
#include "platform/lib/edit_mask.h"
#include "platform/lib/messages.h"
#include "platform/lib/picture.h"
#include "platform/lib/standard_messages.h"
#include "platform/lib/strings.h"

#include <gtest/gtest.h>

// Blanks are trimmed first, then text made only of digits is padded with zeros on the left: " 7 "
// at width 2 gives "07", while "1a" at width 3 stays "1a". Blank text stays empty instead of
// becoming zeros, and "123" at width 2 comes back whole, because a code longer than the width is
// not cut.
TEST(Library, AjustaFitsCodes)
{
    struct Case {
        const char* text;
        int width;
        const char* expected;
    };
    const Case cases[] = {
        {"5", 2, "05"},     {"05", 2, "05"},   {" 7 ", 2, "07"},      {"123", 6, "000123"},
        {"", 2, ""},        {"   ", 2, ""},    {"123", 2, "123"},     {"1a", 3, "1a"},
        {" ab ", 4, "ab"},  {"1.2", 5, "1.2"}, {"0", 10, "0000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ajusta(QString::fromUtf8(c.text), c.width), QString::fromUtf8(c.expected))
            << "Ajusta(\"" << c.text << "\", " << c.width << ")";
}

TEST(Library, EmptyStringIsTrueForBlankOnly)
{
    const std::pair<const char*, bool> cases[] = {
        {"", true}, {" ", true}, {"   ", true}, {"\t", true}, {"a", false}, {" a ", false}, {"0", false},
    };
    for (const auto& [text, blank] : cases) EXPECT_EQ(EmptyString(QString::fromUtf8(text)), blank) << text;
    // A null QString differs from the empty one that fromUtf8("") builds above, and both must
    // count as blank.
    EXPECT_TRUE(EmptyString(QString()));
}

TEST(Library, MessagesMatchKeysWithoutCase)
{
    TMessages m;
    m.Add(QStringLiteral("Imposto_vazio"), QStringLiteral("Imposto deve ser informado."));
    m.Add(QStringLiteral("Imposto_cad"), QStringLiteral("Imposto não cadastrado."));
    m.Add(QStringLiteral("S"), QStringLiteral("Sim"));
    EXPECT_EQ(m.Msg(QStringLiteral("Imposto_Vazio")), QStringLiteral("Imposto deve ser informado."));
    EXPECT_EQ(m.Msg(QStringLiteral("IMPOSTO_CAD")), QStringLiteral("Imposto não cadastrado."));
    EXPECT_EQ(m.Msg(QStringLiteral("s")), QStringLiteral("Sim"));
    // An unknown key answers with empty text and no exception.
    EXPECT_EQ(m.Msg(QStringLiteral("nada")), QString());
    // Order of entry is kept; a key added again in another case replaces its text in place.
    m.Add(QStringLiteral("imposto_VAZIO"), QStringLiteral("outro"));
    // The re-added key must not make a fourth entry. The check is an ASSERT because the lines
    // below read entries by index.
    ASSERT_EQ(m.Count(), 3);
    // The entry keeps the spelling it was first added with; only its text is replaced.
    EXPECT_EQ(m.Key(0), QStringLiteral("Imposto_vazio"));
    EXPECT_EQ(m.Text(0), QStringLiteral("outro"));
    EXPECT_EQ(m.Key(2), QStringLiteral("S"));
}

TEST(Library, StandardCatalogueAsksToCancel)
{
    TMessages m;
    FillStandardMessages(m);
    // Msg() gives empty text for an unknown key, so text here proves that the catalogue holds this
    // one.
    EXPECT_FALSE(m.Msg(QStringLiteral("canc")).isEmpty());
    EXPECT_TRUE(m.Msg(QStringLiteral("Canc")).endsWith(u'?'));
}

TEST(Library, EditMaskFitsTypedText)
{
    struct Case {
        const char* mask;
        const char* typed;
        EditMask::Fit fit;
        const char* shown;
        const char* stored;
    };
    // A 9 may be left unfilled, so "5" completes "99", but each 0 needs a digit, so "0102" only
    // partly fills the date mask. The part after the first semicolon decides what is stored: with
    // 1 the slashes are kept, with 0 "01/02/2024" is stored as "01022024".
    const Case cases[] = {
        {"99;0; ", "5", EditMask::Fit::Complete, "5", "5"},
        {"99;0; ", "12", EditMask::Fit::Complete, "12", "12"},
        {"99;0; ", "1a", EditMask::Fit::Invalid, "", ""},
        {"99;0; ", "123", EditMask::Fit::Invalid, "", ""},
        {"99;1; ", "7", EditMask::Fit::Complete, "7", "7"},
        {"00/00/0000;1; ", "01022024", EditMask::Fit::Complete, "01/02/2024", "01/02/2024"},
        {"00/00/0000;1; ", "0102", EditMask::Fit::Partial, "01/02", "01/02"},
        {"00/00/0000;0; ", "01022024", EditMask::Fit::Complete, "01/02/2024", "01022024"},
        {">LL;0;_", "ab", EditMask::Fit::Complete, "AB", "AB"},
        {"0.0;1;_", "1.2", EditMask::Fit::Complete, "1.2", "1.2"},
    };
    for (const Case& c : cases) {
        const EditMask mask = EditMask::parse(QString::fromUtf8(c.mask));
        QString text = QString::fromUtf8(c.typed);
        // fit() rewrites its argument into the shown form, so each case needs its own copy of the
        // typed text.
        const EditMask::Fit fit = mask.fit(text);
        EXPECT_EQ(fit, c.fit) << c.mask << " / " << c.typed;
        if (fit == EditMask::Fit::Invalid) continue;
        EXPECT_EQ(text, QString::fromUtf8(c.shown)) << c.mask << " / " << c.typed;
        EXPECT_EQ(mask.stored(text), QString::fromUtf8(c.stored)) << c.mask << " / " << c.typed;
        // Going back from the stored form must rebuild the shown text, including literals that
        // were dropped when storing.
        EXPECT_EQ(mask.shown(mask.stored(text)), text) << c.mask << " / " << c.typed;
    }
}

TEST(Library, LedgerAccountPicture)
{
    const QString picture = DBPict(pkContaContabil);
    EXPECT_EQ(picture, QStringLiteral("9.9.99.99.9999"));
    EXPECT_EQ(DBPict(99), QString());
    // The picture has room for ten digits. A shorter code stops without a trailing dot, so "101"
    // gives "1.0.1", and an eleventh digit is appended to the last group instead of being lost.
    const std::pair<const char*, const char*> cases[] = {
        {"1010100001", "1.0.10.10.0001"}, {"101", "1.0.1"}, {"1", "1"}, {"", ""}, {"10101000012", "1.0.10.10.00012"},
    };
    for (const auto& [code, shown] : cases)
        EXPECT_EQ(FormatPicture(QString::fromUtf8(code), picture), QString::fromUtf8(shown)) << code;
}
