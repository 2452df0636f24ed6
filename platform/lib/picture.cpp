/*
 * Shows plain codes in their printed form: DBPict yields the picture for a kind, and FormatPicture
 * merges that picture with the code's characters.
 */
#include "platform/lib/picture.h"

QString DBPict(int kind)
{
    switch (kind) {
    case pkContaContabil: return QStringLiteral("9.9.99.99.9999");
    default: return {};
    }
}

QString FormatPicture(const QString& code, const QString& picture)
{
    if (picture.isEmpty()) return code;
    QString out;
    int next = 0;
    for (const QChar p : picture) {
        // "1101" in "9.9.99.99.9999" ends here as "1.1.01", with no trailing separator.
        if (next >= code.size()) break;
        const bool position = p == u'9' || p == u'a' || p == u'A' || p == u'X' || p == u'#';
        out += position ? code.at(next++) : p;
    }
    return out + code.mid(next);
}
