/*
 * Tests texts for blankness and pads typed codes.
 */
#include "platform/lib/strings.h"

bool EmptyString(const QString& text) { return text.trimmed().isEmpty(); }

QString Ajusta(const QString& text, int width)
{
    const QString code = text.trimmed();
    if (code.isEmpty() || code.size() >= width) return code;
    // Just ASCII digits count: "12a" stays as typed, while "12" at width 4 becomes "0012".
    for (const QChar c : code)
        if (c < u'0' || c > u'9') return code;
    return QString(width - code.size(), u'0') + code;
}
