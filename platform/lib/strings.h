#pragma once
// Text helpers of the component library.
#include <QString>

// True for the empty text and for a text of blanks only.
bool EmptyString(const QString& text);

// Fits a typed code to the width of its field, in the form the code tables store:
// blanks around the text are dropped; a code of digits only that is shorter than the
// width is left-padded with zeros ("5", 2 -> "05"). A text holding anything but digits
// is returned trimmed and unpadded, a code already as long as the width (or longer) is
// returned trimmed, and a blank text gives the empty text.
QString Ajusta(const QString& text, int width);
