/*
 * Turns a mask text into a list of positions and applies that list in both directions. fit()
 * checks and completes text as it is typed, stored() reduces the shown text to what is saved, and
 * shown() rebuilds it. They share one rule: each position stands for exactly one shown character,
 * so an index into the shown text is also a position index.
 */
#include "platform/lib/edit_mask.h"

namespace {
// Splits "mask;keep;blank" at the last two separators that are not escaped, so that a
// literal ";" written as "\;" stays inside the mask.
QStringList splitFields(const QString& text)
{
    QStringList fields;
    QString current;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            // The backslash is kept with its character because parse() still has to see the
            // escape.
            current += c;
            current += text.at(++i);
        } else if (c == u';' && fields.size() < 2) {
            // Only the first two unescaped separators split the text; a later one stays in the
            // third field, of which parse() reads just the first character.
            fields << current;
            current.clear();
        } else {
            current += c;
        }
    }
    fields << current;
    return fields;
}
}  // namespace

EditMask EditMask::parse(const QString& mask)
{
    EditMask result;
    const QStringList fields = splitFields(mask);
    // An empty or absent field leaves the default, and any text other than "0" keeps the literals.
    if (fields.size() > 1 && !fields.at(1).isEmpty()) result.keepLiterals_ = fields.at(1) != u"0";
    if (fields.size() > 2 && !fields.at(2).isEmpty()) result.blank_ = fields.at(2).at(0);

    const QString& body = fields.at(0);
    Case letterCase = Case::Keep;
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        Position p;
        // In this switch, continue moves on without adding a position, while break falls through
        // to the append below.
        switch (c.unicode()) {
        case '!':
            continue;
        case '>':
            letterCase = Case::Upper;
            continue;
        case '<':
            if (i + 1 < body.size() && body.at(i + 1) == u'>') {
                ++i;
                letterCase = Case::Keep;
            } else {
                letterCase = Case::Lower;
            }
            continue;
        case '\\':
            // A backslash at the very end has nothing to escape and adds no position.
            if (i + 1 >= body.size()) continue;
            p.literal = body.at(++i);
            break;
        case '0': p = {Kind::Digit, true, QChar(), Case::Keep}; break;
        case '9': p = {Kind::Digit, false, QChar(), Case::Keep}; break;
        case '#': p = {Kind::DigitOrSign, false, QChar(), Case::Keep}; break;
        case 'L': p = {Kind::Letter, true, QChar(), Case::Keep}; break;
        case 'l': p = {Kind::Letter, false, QChar(), Case::Keep}; break;
        case 'A': p = {Kind::LetterOrDigit, true, QChar(), Case::Keep}; break;
        case 'a': p = {Kind::LetterOrDigit, false, QChar(), Case::Keep}; break;
        case 'C': p = {Kind::Any, true, QChar(), Case::Keep}; break;
        case 'c': p = {Kind::Any, false, QChar(), Case::Keep}; break;
        case '_': p.literal = u' '; break;
        default: p.literal = c; break;
        }
        // Replaces the Keep set in the cases above, so ">L<l" gives an upper-cased required
        // letter, then a lower-cased optional one.
        p.letterCase = letterCase;
        result.positions_.append(p);
    }
    return result;
}

// The position must lie within the mask; unlike accepts(), this does not check it.
QChar EditMask::convert(int position, QChar c) const
{
    switch (positions_.at(position).letterCase) {
    case Case::Upper: return c.toUpper();
    case Case::Lower: return c.toLower();
    case Case::Keep: break;
    }
    return c;
}

bool EditMask::accepts(int position, QChar c) const
{
    if (position < 0 || position >= length()) return false;
    const Position& p = positions_.at(position);
    switch (p.kind) {
    case Kind::Literal: return c == p.literal;
    case Kind::Digit: return c.isDigit();
    case Kind::DigitOrSign: return c.isDigit() || c == u'+' || c == u'-';
    case Kind::Letter: return c.isLetter();
    case Kind::LetterOrDigit: return c.isLetterOrNumber();
    case Kind::Any: return true;
    }
    return false;
}

// With the mask "00/00", "1234" and the cursor at 4 become "12/34" and 5. Text and cursor are
// written only after every character has fitted, so Invalid leaves both unchanged.
EditMask::Fit EditMask::fit(QString& shown, int* cursor) const
{
    if (isEmpty()) return Fit::Complete;
    QString out;
    int p = 0;
    int moved = 0;
    const int cursorIn = cursor ? *cursor : 0;
    for (int i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        // Literals the user did not type are put in by themselves.
        while (p < length() && positions_.at(p).kind == Kind::Literal && c != positions_.at(p).literal) {
            out += positions_.at(p).literal;
            if (i < cursorIn) ++moved;
            ++p;
        }
        // More characters than the mask has positions.
        if (p >= length()) return Fit::Invalid;
        const Position& pos = positions_.at(p);
        if (pos.kind == Kind::Literal || accepts(p, convert(p, c))) {
            out += pos.kind == Kind::Literal ? c : convert(p, c);
        } else if (!pos.required && (c == blank_ || c == u' ')) {
            // A skipped optional position is held as a space, whichever blank character was typed,
            // so later characters keep their places.
            out += u' ';
        } else {
            return Fit::Invalid;
        }
        ++p;
    }
    shown = out;
    if (cursor) *cursor = cursorIn + moved;

    for (int i = 0; i < length(); ++i) {
        const Position& pos = positions_.at(i);
        if (!pos.required || pos.kind == Kind::Literal) continue;
        // Only required positions count; literals not yet reached do not make the text partial.
        if (i >= out.size() || out.at(i) == u' ') return Fit::Partial;
    }
    return Fit::Complete;
}

QString EditMask::stored(const QString& shown) const
{
    if (isEmpty()) return shown;
    QString out;
    for (int i = 0; i < shown.size(); ++i) {
        const bool literal = i < length() && positions_.at(i).kind == Kind::Literal;
        if (literal && !keepLiterals_) continue;
        // Characters beyond the mask count as non-literal and are kept. For "99/99;0;_", "1_/2_"
        // is stored as "1 2": the inner blank survives as a space, the last one is trimmed.
        out += shown.at(i) == blank_ && !literal ? QChar(u' ') : shown.at(i);
    }
    while (!out.isEmpty() && out.back() == u' ') out.chop(1);
    return out;
}

QString EditMask::shown(const QString& stored) const
{
    if (isEmpty() || keepLiterals_) return stored;
    QString out;
    int i = 0;
    for (int p = 0; p < length() && i < stored.size(); ++p) {
        if (positions_.at(p).kind == Kind::Literal)
            out += positions_.at(p).literal;
        else
            out += stored.at(i++);
    }
    // Stored text longer than the mask is appended, not lost: "12345" under "00/00;0" shows as
    // "12/345".
    return out + stored.mid(i);
}
