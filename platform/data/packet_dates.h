#pragma once
// The packets' own forms of dates and date-times read without the general parser (which
// costs far more), from text held either as UTF-16 (QChar) or as UTF-8 bytes (char). Only
// the codec uses them.
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QTime>

namespace packet_dates {

inline char16_t unitOf(QChar c) { return c.unicode(); }
inline char16_t unitOf(char c) { return char16_t(uchar(c)); }

// Digits of s from `from`, `count` of them; -1 when any is not a digit.
template <class Unit>
int digitsAt(const Unit* s, int from, int count)
{
    int n = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = unitOf(s[i]);
        if (c < u'0' || c > u'9') return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// yyyy-MM-ddTHH:mm:ss.zzz, of a year from 1000 on. Anything else, and a local time that does
// not exist on that day (a clock moved forward), is left to the general parser: false.
template <class Unit>
bool canonicalDateTime(const Unit* s, qsizetype size, QDateTime* out)
{
    if (size != 23 || unitOf(s[4]) != u'-' || unitOf(s[7]) != u'-' || unitOf(s[10]) != u'T' || unitOf(s[13]) != u':' ||
        unitOf(s[16]) != u':' || unitOf(s[19]) != u'.')
        return false;
    const int year = digitsAt(s, 0, 4);
    if (year < 1000) return false;
    const QDate date(year, digitsAt(s, 5, 2), digitsAt(s, 8, 2));
    const QTime time(digitsAt(s, 11, 2), digitsAt(s, 14, 2), digitsAt(s, 17, 2), digitsAt(s, 20, 3));
    if (!date.isValid() || !time.isValid()) return false;
    const QDateTime dt(date, time);
    if (!dt.isValid() || dt.date() != date || dt.time() != time) return false;
    *out = dt;
    return true;
}

// yyyy-MM-dd at the start of s (what follows is not looked at), of a year from 1000 on and a
// day that exists; false otherwise.
template <class Unit>
bool canonicalDate(const Unit* s, qsizetype size, QDate* out)
{
    if (size < 10 || unitOf(s[4]) != u'-' || unitOf(s[7]) != u'-') return false;
    const int year = digitsAt(s, 0, 4);
    if (year < 1000) return false;
    const QDate date(year, digitsAt(s, 5, 2), digitsAt(s, 8, 2));
    if (!date.isValid()) return false;
    *out = date;
    return true;
}

}  // namespace packet_dates
