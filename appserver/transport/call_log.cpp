#include "call_log.h"

#include <QMutex>
#include <cstdio>

void logLine(const QString& line)
{
    static QMutex mutex;
    const QByteArray bytes = line.toUtf8() + '\n';
    QMutexLocker lock(&mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString logSafe(const QString& text, int maxLength)
{
    QString s = text.left(maxLength);
    for (QChar& c : s)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    if (text.size() > maxLength) s += QStringLiteral("...");
    return s;
}
