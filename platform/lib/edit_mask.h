#pragma once
// Edit masks in the three-field form "mask;keep literals;blank char", e.g. "99;0; ".
//
// Mask characters: 0 digit (required), 9 digit (optional), # digit or sign (optional),
// L / l letter (required / optional), A / a letter or digit (required / optional),
// C / c any character (required / optional), > upper-cases and < lower-cases the
// characters that follow (<> ends the conversion), \ makes the next character a
// literal, ! is accepted and ignored; every other character is a literal that is
// inserted by itself while typing. The second field "0" keeps literals out of the
// stored text ("1", the default, keeps them); the third is the blank character, which
// an optional position may hold and which is dropped from the end of the stored text.
#include <QList>
#include <QString>

class EditMask {
public:
    enum class Kind { Literal, Digit, DigitOrSign, Letter, LetterOrDigit, Any };
    enum class Case { Keep, Upper, Lower };
    struct Position {
        Kind kind = Kind::Literal;
        bool required = false;
        QChar literal;
        Case letterCase = Case::Keep;
    };
    enum class Fit { Invalid, Partial, Complete };

    EditMask() = default;
    static EditMask parse(const QString& mask);

    bool isEmpty() const { return positions_.isEmpty(); }
    int length() const { return static_cast<int>(positions_.size()); }
    const QList<Position>& positions() const { return positions_; }
    bool keepsLiterals() const { return keepLiterals_; }
    QChar blank() const { return blank_; }

    // Whether the character may stand at the position (after case conversion).
    bool accepts(int position, QChar c) const;
    QChar convert(int position, QChar c) const;

    // Brings a text as typed to the shown form: literals the user skipped are inserted,
    // letters converted. Returns Invalid when a character fits no position; *cursor (when
    // given) moves past inserted literals.
    Fit fit(QString& shown, int* cursor = nullptr) const;

    // The text to store for a shown text: without literals unless they are kept, without
    // trailing blanks.
    QString stored(const QString& shown) const;
    // The shown form of a stored text (literals inserted when they are not stored).
    QString shown(const QString& stored) const;

private:
    QList<Position> positions_;
    bool keepLiterals_ = true;
    QChar blank_ = u'_';
};
