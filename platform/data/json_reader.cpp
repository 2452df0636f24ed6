#include "platform/data/json_reader.h"

#include "platform/data/packet.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Qt's parser nests arrays and objects this deep at most.
constexpr int kMaxDepth = 1024;

// Qt's parser reads a raw U+FEFF anywhere but at the start as the escape \ufeff (see
// keepingByteOrderMarks), which matters only after a backslash.
bool isByteOrderMark(const char* p, const char* end)
{
    return end - p >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF';
}

// How many of the eight bytes at p come before the first quote, backslash or byte past ASCII
// (8: none is one), so that a string's plain text is passed a word at a time.
int plainBytes(const char* p)
{
    // The word's first byte must be its lowest; elsewhere every byte is looked at.
    if constexpr (std::endian::native != std::endian::little) return 0;
    constexpr quint64 ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    quint64 w;
    std::memcpy(&w, p, sizeof w);
    // The lowest byte this marks is exact; those above it may not be, and are not used.
    auto zeroBytes = [](quint64 v) { return (v - ones) & ~v & highs; };
    const quint64 marks = (w & highs) | zeroBytes(w ^ (ones * '"')) | zeroBytes(w ^ (ones * '\\'));
    return marks == 0 ? 8 : std::countr_zero(marks) / 8;
}

// A string of one ASCII character (most flags in a row are one letter), without an allocation:
// its text lives here for good, and a change to a copy copies it first.
QString oneCharacter(char c)
{
    static const std::array<char16_t, 256> units = [] {
        std::array<char16_t, 256> u{};
        for (int i = 0; i < 128; ++i) u[size_t(2 * i)] = char16_t(i);  // each followed by a 0
        return u;
    }();
    return QString::fromRawData(reinterpret_cast<const QChar*>(&units[size_t(2 * static_cast<unsigned char>(c))]), 1);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One UTF-8 sequence at p, strictly (no overlong forms, no surrogates, nothing past U+10FFFF):
// its length, or 0 when it is not one.
int utf8Length(const unsigned char* p, const unsigned char* end, char32_t* code)
{
    const unsigned char b = p[0];
    int n;
    char32_t c;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        c = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        c = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (end - p < n) return 0;
    for (int i = 1; i < n; ++i) {
        const unsigned char x = p[i];
        if (x < (i == 1 ? lo : 0x80) || x > (i == 1 ? hi : 0xBF)) return 0;
        c = (c << 6) | (x & 0x3F);
    }
    *code = c;
    return n;
}

// Qt's conversion of a double to an integer, when it is a whole number within 64 bits.
bool wholeNumber(double d, qint64* n)
{
    if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
    *n = static_cast<qint64>(d);
    return static_cast<double>(*n) == d;
}

}  // namespace

void JsonReader::fail(const char* reason) const { throw JsonSyntaxError{.offset = p_ - begin_, .reason = reason}; }

// The three below run at every token: inlined here, where alone they are used.
[[gnu::always_inline]] inline void JsonReader::skipSpace()
{
    while (p_ < end_ && isSpace(*p_)) ++p_;
}

[[gnu::always_inline]] inline char JsonReader::next()
{
    skipSpace();
    if (p_ >= end_) fail("unexpected end of the text");
    return *p_;
}

[[gnu::always_inline]] inline void JsonReader::expectByte(char c, const char* reason)
{
    if (next() != c) fail(reason);
    ++p_;
}

void JsonReader::enter()
{
    if (++depth_ > kMaxDepth) fail("too deeply nested");
}

JsonReader::Type JsonReader::beginDocument()
{
    if (end_ - p_ > 3 && p_[0] == '\xEF' && p_[1] == '\xBB' && p_[2] == '\xBF') p_ += 3;
    const char c = next();
    if (c == '[') return Type::Array;
    if (c == '{') return Type::Object;
    fail("the document is neither an object nor an array");
}

void JsonReader::endDocument()
{
    skipSpace();
    if (p_ < end_) fail("garbage at the end of the document");
}

JsonReader::Type JsonReader::peek()
{
    switch (next()) {
    case 'n': return Type::Null;
    case 't': return Type::True;
    case 'f': return Type::False;
    case '"': return Type::String;
    case '[': return Type::Array;
    case '{': return Type::Object;
    case ',':
    case ']': fail("a value is missing");
    default: return Type::Number;
    }
}

void JsonReader::beginArray()
{
    expectByte('[', "an array was expected");
    enter();
    first_ = true;
}

bool JsonReader::nextElement()
{
    const char c = next();
    if (first_) {
        first_ = false;
        if (c != ']') return true;
    } else if (c == ',') {
        ++p_;
        if (next() == ']') fail("a value is missing after a comma");
        return true;
    } else if (c != ']') {
        fail("a comma or the end of the array was expected");
    }
    ++p_;
    leave();
    return false;
}

void JsonReader::beginObject()
{
    expectByte('{', "an object was expected");
    enter();
    first_ = true;
}

bool JsonReader::nextMember(QString& key)
{
    if (!memberFollows()) return false;
    key = readString();
    expectByte(':', "a colon was expected after the member's name");
    return true;
}

bool JsonReader::nextMember(JsonKey& key)
{
    if (!memberFollows()) return false;
    const char* quote = p_;
    const char* start = ++p_;
    bool simple, ascii;
    const char* close = scanString(&simple, &ascii);
    if (simple && ascii) {
        key.plain = true;
        key.ascii = QByteArrayView(start, close - start);
        p_ = close + 1;
    } else {
        p_ = quote;
        key.plain = false;
        key.ascii = QByteArrayView();
        key.decoded = readString();
    }
    expectByte(':', "a colon was expected after the member's name");
    return true;
}

bool JsonReader::memberFollows()
{
    char c = next();
    if (!first_ && c == ',') {
        ++p_;
        c = next();
        if (c != '"') fail("a member is missing after a comma");
    } else if (c == '}') {
        first_ = false;
        ++p_;
        leave();
        return false;
    } else if (!first_ || c != '"') {
        fail("a member or the end of the object was expected");
    }
    first_ = false;
    return true;
}

const char* JsonReader::scanString(bool* simple, bool* ascii)
{
    *simple = true;
    *ascii = true;
    const char* q = p_;
    while (q < end_) {
        if (end_ - q >= 8) {
            const int plain = plainBytes(q);
            q += plain;
            if (plain == 8) continue;
        }
        const unsigned char b = static_cast<unsigned char>(*q);
        if (b == '"') return q;
        if (b == '\\') {
            *simple = false;
            if (++q >= end_) break;
            if (isByteOrderMark(q, end_)) {
                q += 3;
                continue;
            }
            if (*q == 'u') {
                if (end_ - q <= 4) break;
                for (int i = 1; i <= 4; ++i)
                    if (hexValue(q[i]) < 0) {
                        p_ = q;
                        fail("invalid escape sequence");
                    }
                q += 5;
            } else {
                if (static_cast<unsigned char>(*q) >= 0x80) *ascii = false;
                ++q;
            }
            continue;
        }
        if (b < 0x80) {
            ++q;
            continue;
        }
        *ascii = false;
        char32_t code;
        const int n = utf8Length(reinterpret_cast<const unsigned char*>(q), reinterpret_cast<const unsigned char*>(end_), &code);
        if (n == 0) {
            p_ = q;
            fail("invalid UTF-8 in a string");
        }
        q += n;
    }
    p_ = end_;
    fail("unterminated string");
}

void JsonReader::skipString()
{
    ++p_;  // the quote
    bool simple, ascii;
    p_ = scanString(&simple, &ascii) + 1;
}

QString JsonReader::readString()
{
    if (next() != '"') fail("a string was expected");
    const char* start = ++p_;
    bool simple, ascii;
    const char* close = scanString(&simple, &ascii);
    p_ = close + 1;
    const qsizetype length = close - start;
    // (QString::fromUtf8 would drop a leading U+FEFF, which the string keeps.)
    if (simple && ascii) return length == 1 ? oneCharacter(*start) : QString::fromLatin1(start, length);
    // Every byte gives at most one unit, but a backslash before a byte-order mark: 4 give 6.
    QString out(length + length / 2 + 1, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (const char* q = start; q < close;) {
        const unsigned char b = static_cast<unsigned char>(*q);
        if (b == '\\') {
            if (isByteOrderMark(q + 1, close)) {
                // Read as the escape \ufeff (keepingByteOrderMarks): an escaped backslash, then "ufeff".
                for (const char c : {'\\', 'u', 'f', 'e', 'f', 'f'}) *o++ = char16_t(c);
                q += 4;
                continue;
            }
            const char e = q[1];
            q += 2;
            switch (e) {
            case 'b': *o++ = u'\b'; break;
            case 'f': *o++ = u'\f'; break;
            case 'n': *o++ = u'\n'; break;
            case 'r': *o++ = u'\r'; break;
            case 't': *o++ = u'\t'; break;
            case 'u':
                *o++ = char16_t((hexValue(q[0]) << 12) | (hexValue(q[1]) << 8) | (hexValue(q[2]) << 4) | hexValue(q[3]));
                q += 4;
                break;
            default:
                if (static_cast<unsigned char>(e) >= 0x80) {
                    // Qt's parser reads such an escape in its own way: it is left to it.
                    const QByteArray one = keepingByteOrderMarks("[" + QByteArray(start - 1, close - start + 2) + "]");
                    return QJsonDocument::fromJson(one).array().at(0).toString();
                }
                *o++ = char16_t(e);  // an unknown escape stands for its character, as in Qt's parser
            }
            continue;
        }
        if (b < 0x80) {
            *o++ = b;
            ++q;
            continue;
        }
        char32_t code = 0;
        q += utf8Length(reinterpret_cast<const unsigned char*>(q), reinterpret_cast<const unsigned char*>(close), &code);
        if (code >= 0x10000) {
            *o++ = QChar::highSurrogate(code);
            *o++ = QChar::lowSurrogate(code);
        } else {
            *o++ = char16_t(code);
        }
    }
    out.truncate(o - reinterpret_cast<char16_t*>(out.data()));
    return out;
}

JsonNumber JsonReader::readNumber()
{
    skipSpace();
    // The characters Qt's parser takes as the number, checked by the same conversions.
    const char* start = p_;
    bool isInt = true;
    if (p_ < end_ && *p_ == '-') ++p_;
    const char* digits = p_;
    if (p_ < end_ && *p_ == '0') {
        ++p_;
    } else {
        while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    // Digits alone, at most 18 of them (the usual number): the value toLongLong gives, without it.
    if (const qsizetype count = p_ - digits;
        count > 0 && count <= 18 && (p_ >= end_ || (*p_ != '.' && *p_ != 'e' && *p_ != 'E'))) {
        qint64 value = 0;
        for (const char* d = digits; d < p_; ++d) value = value * 10 + (*d - '0');
        JsonNumber n;
        n.isInteger = true;
        n.integer = digits > start ? -value : value;
        return n;
    }
    if (p_ < end_ && *p_ == '.') {
        ++p_;
        while (p_ < end_ && isDigit(*p_)) {
            isInt = isInt && *p_ == '0';
            ++p_;
        }
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        isInt = false;
        ++p_;
        if (p_ < end_ && (*p_ == '-' || *p_ == '+')) ++p_;
        while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    const QByteArray text = QByteArray::fromRawData(start, p_ - start);
    JsonNumber n;
    bool ok = false;
    if (isInt) {
        n.integer = text.toLongLong(&ok);
        if (ok) {
            n.isInteger = true;
            return n;
        }
    }
    const double d = text.toDouble(&ok);
    if (!ok) {
        p_ = start;
        fail("illegal number");
    }
    n.isInteger = wholeNumber(d, &n.integer);
    n.real = d;
    return n;
}

void JsonReader::skipLiteral(const char* rest)
{
    ++p_;
    for (; *rest; ++rest, ++p_)
        if (p_ >= end_ || *p_ != *rest) fail("illegal value");
}

bool JsonReader::readBool()
{
    const Type t = peek();
    if (t == Type::True) {
        skipLiteral("rue");
        return true;
    }
    if (t != Type::False) fail("a boolean was expected");
    skipLiteral("alse");
    return false;
}

void JsonReader::readNull()
{
    if (peek() != Type::Null) fail("null was expected");
    skipLiteral("ull");
}

QByteArrayView JsonReader::skipValue()
{
    const Type t = peek();
    const char* start = p_;
    switch (t) {
    case Type::Null: skipLiteral("ull"); break;
    case Type::True: skipLiteral("rue"); break;
    case Type::False: skipLiteral("alse"); break;
    case Type::Number: readNumber(); break;
    case Type::String: skipString(); break;
    case Type::Array:
        beginArray();
        while (nextElement()) skipValue();
        break;
    case Type::Object: {
        beginObject();
        QString key;
        for (;;) {
            // Member names are checked as strings without being decoded.
            char c = next();
            if (!first_ && c == ',') {
                ++p_;
                c = next();
                if (c != '"') fail("a member is missing after a comma");
            } else if (c == '}') {
                ++p_;
                leave();
                break;
            } else if (!first_ || c != '"') {
                fail("a member or the end of the object was expected");
            }
            first_ = false;
            skipString();
            expectByte(':', "a colon was expected after the member's name");
            skipValue();
            first_ = false;
        }
        break;
    }
    }
    first_ = false;
    return QByteArrayView(start, p_ - start);
}

[[gnu::always_inline]] inline const char* JsonReader::checkedStringEnd(const char* q) const
{
    const char* const start = q;
    for (;;) {
        q = static_cast<const char*>(std::memchr(q, '"', size_t(end_ - q)));
        if (!q) return end_;
        // A quote ends the string unless an odd run of backslashes escapes it.
        qsizetype backslashes = 0;
        for (const char* b = q; b > start && b[-1] == '\\'; --b) ++backslashes;
        ++q;
        if (backslashes % 2 == 0) return q;
    }
}

QByteArrayView JsonReader::skipCheckedValue()
{
    skipSpace();
    const char* start = p_;
    if (p_ >= end_) return QByteArrayView(start, 0);
    const char c = *p_;
    if (c == '"') {
        p_ = checkedStringEnd(p_ + 1);
    } else if (c == '[' || c == '{') {
        int depth = 0;
        while (p_ < end_) {
            const char b = *p_++;
            if (b == '"') {
                p_ = checkedStringEnd(p_);
            } else if (b == '[' || b == '{') {
                ++depth;
            } else if (b == ']' || b == '}') {
                if (--depth == 0) break;
            }
        }
    } else {
        // A number or a literal runs to the next delimiter.
        while (p_ < end_ && *p_ != ',' && *p_ != ']' && *p_ != '}' && !isSpace(*p_)) ++p_;
    }
    first_ = false;
    return QByteArrayView(start, p_ - start);
}

bool JsonReader::skipKnownValue(QByteArrayView known, int nesting)
{
    skipSpace();
    // An array or object ends at its own closing bracket, whatever follows it.
    if (known.isEmpty() || end_ - p_ < known.size() || depth_ + nesting > kMaxDepth) return false;
    if (std::memcmp(p_, known.data(), size_t(known.size())) != 0) return false;
    p_ += known.size();
    first_ = false;
    return true;
}

int JsonReader::nestingOf(QByteArrayView checked)
{
    JsonReader r(checked);
    int depth = 0, deepest = 0;
    while (r.p_ < r.end_) {
        const char b = *r.p_++;
        if (b == '"') {
            r.p_ = r.checkedStringEnd(r.p_);
        } else if (b == '[' || b == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (b == ']' || b == '}') {
            --depth;
        }
    }
    return deepest;
}

bool jsonElements(QByteArrayView array, QList<QByteArrayView>& out)
{
    out.clear();
    if (array.isEmpty()) return false;
    JsonReader r(array);
    if (r.peek() != JsonReader::Type::Array) return false;
    r.beginArray();
    while (r.nextElement()) out.append(r.skipCheckedValue());
    return true;
}
