#pragma once
// Display pictures of codes: a picture such as "9.9.99.99.9999" shows a code held as a
// plain string of digits with the separators of its levels.
#include <QString>

// Picture kinds known to the library.
enum TPictKind {
    pkContaContabil = 2,  // ledger-account code: "9.9.99.99.9999"
};

// The picture of a kind of code; the empty text for a kind the library does not know.
QString DBPict(int kind);

// Places the characters of a code into the positions of a picture: every "9", "a", "A",
// "X" or "#" takes the next character of the code, every other character is a separator
// that is written only while characters remain. Characters beyond the picture are
// appended unchanged, so no part of a code is ever hidden. An empty picture returns the
// code as it is.
QString FormatPicture(const QString& code, const QString& picture);
