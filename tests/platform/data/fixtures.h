#pragma once
// A small record set used by the record-set tests: codes, names, quantities and dates.
#include "platform/data/client_data_set.h"

#include <QDate>
#include <QStringList>

inline DataPacket samplePacket()
{
    DataPacket p;
    p.table = QStringLiteral("PRODUTO");
    p.fields = {
        {QStringLiteral("CODE"), FieldType::String, 3, QStringLiteral("Código"), false, true, true},
        {QStringLiteral("NAME"), FieldType::String, 30, {}, false, true, false},
        {QStringLiteral("QTY"), FieldType::Integer, 0, {}, false, true, false},
        {QStringLiteral("DT"), FieldType::Date, 0, {}, false, true, false},
    };
    p.rows = {
        {QStringLiteral("001"), QStringLiteral("Alfa"), 10, QDate(2024, 1, 31)},
        {QStringLiteral("002"), QVariant(), QVariant(), QVariant()},
        {QStringLiteral("003"), QStringLiteral("Gama"), 5, QDate(2023, 12, 1)},
    };
    return p;
}

// Text of a value for comparisons: null is shown as "<null>" so it never equals "".
inline QString shown(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return QStringLiteral("<null>");
    return v.toString();
}

// The CODE of every row, in order, as the record set shows them.
inline QStringList codes(TClientDataSet& ds)
{
    QStringList out;
    for (int r = 0; r < ds.RecordCount(); ++r) out << shown(ds.rowValue(r, ds.FieldByName("CODE")->Index()));
    return out;
}
