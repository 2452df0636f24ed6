// Values written straight from their UTF-8 text. What appendJsonString writes for a text of
// characters below U+D800 is that text's UTF-8 with a few bytes escaped, so such text needs no
// decoding; anything else goes the general way.
#include "platform/data/packet_writer.h"

#include "platform/data/packet_dates.h"

namespace {

// Room for at least `more` bytes after the current end, growing as appending would.
char* roomFor(QByteArray& out, qsizetype more)
{
    const qsizetype start = out.size();
    if (out.capacity() < start + more) out.reserve(std::max(start + more, 2 * out.capacity()));
    out.resize(start + more);
    return out.data() + start;
}

// What each byte needs: 0 nothing (printable ASCII but the quote and the backslash), 1 an escape, 2 the start
// of a multibyte character (or a byte that starts none).
struct ByteKinds {
    char kind[256];
    constexpr ByteKinds() : kind()
    {
        for (int c = 0; c < 256; ++c) kind[c] = c < 0x20 || c == '"' || c == '\\' ? 1 : c >= 0x80 ? 2 : 0;
    }
};
constexpr ByteKinds kBytes;

// The JSON string of the first maxChars characters (all when 0) of the text, as
// appendJsonString writes it; false, and nothing, unless the text (up to the cut) is valid
// UTF-8 of characters below U+D800 (the ones that writer writes itself).
bool appendPlainString(QByteArray& out, QByteArrayView utf8, int maxChars)
{
    static const char hex[] = "0123456789abcdef";
    const qsizetype start = out.size();
    // The worst case: every byte a control character, escaped as \u00XX.
    char* o = roomFor(out, 2 + 6 * utf8.size());
    const auto* p = reinterpret_cast<const uchar*>(utf8.data());
    const uchar* const end = p + utf8.size();
    // Characters are counted only where a cut can fall: a text has no more of them than bytes.
    const bool counted = maxChars > 0 && utf8.size() > maxChars;
    qsizetype left = counted ? maxChars : utf8.size();
    *o++ = '"';
    while (p < end && left > 0) {
        const uchar c = *p;
        if (counted) --left;
        switch (kBytes.kind[c]) {
        case 0:
            *o++ = char(c);
            ++p;
            continue;
        case 1:
            ++p;
            *o++ = '\\';
            switch (c) {
            case '"': *o++ = '"'; break;
            case '\\': *o++ = '\\'; break;
            case '\b': *o++ = 'b'; break;
            case '\f': *o++ = 'f'; break;
            case '\n': *o++ = 'n'; break;
            case '\r': *o++ = 'r'; break;
            case '\t': *o++ = 't'; break;
            default:
                *o++ = 'u';
                *o++ = '0';
                *o++ = '0';
                *o++ = hex[c >> 4];
                *o++ = hex[c & 0xF];
            }
            continue;
        default: break;
        }
        // Two bytes: U+0080 to U+07FF. Three: U+0800 to U+D7FF. Overlong forms, surrogates,
        // U+D800 and above and broken sequences are not written here.
        const bool second = p + 1 < end && (p[1] & 0xC0) == 0x80;
        if (c >= 0xC2 && c <= 0xDF && second) {
            *o++ = char(p[0]);
            *o++ = char(p[1]);
            p += 2;
            continue;
        }
        const bool three = second && p + 2 < end && (p[2] & 0xC0) == 0x80 &&
                           ((c == 0xE0 && p[1] >= 0xA0) || (c >= 0xE1 && c <= 0xEC) || (c == 0xED && p[1] < 0xA0));
        if (three) {
            *o++ = char(p[0]);
            *o++ = char(p[1]);
            *o++ = char(p[2]);
            p += 3;
            continue;
        }
        out.truncate(start);
        return false;
    }
    *o++ = '"';
    out.truncate(o - out.constData());
    return true;
}

void appendQuoted(QByteArray& out, QByteArrayView ascii)
{
    out += '"';
    out += ascii;
    out += '"';
}

}  // namespace

bool appendUtf8ValueText(QByteArray& out, QByteArrayView utf8, FieldType type, int maxChars)
{
    switch (type) {
    case FieldType::String: return appendPlainString(out, utf8, maxChars);
    case FieldType::Date: {
        // The date of the first ten characters, written in the same form.
        QDate d;
        if (!packet_dates::canonicalDate(utf8.data(), utf8.size(), &d)) return false;
        appendQuoted(out, utf8.first(10));
        return true;
    }
    case FieldType::DateTime: {
        QDateTime dt;
        if (!packet_dates::canonicalDateTime(utf8.data(), utf8.size(), &dt)) return false;
        appendQuoted(out, utf8);
        return true;
    }
    case FieldType::Integer:
    case FieldType::Float: break;
    }
    return false;
}
