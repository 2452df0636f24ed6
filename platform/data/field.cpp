/*
 * Converts between a record set's stored values and the text a user sees or types, with day-first
 * dates. The field keeps no value of its own: reads and writes go through the owning set at
 * index_. Text and SetText first offer the work to the OnGetText and OnSetText handlers, and
 * otherwise format or parse by the field's type. Text that does not parse throws before anything
 * is stored.
 */
#include "platform/data/client_data_set.h"

#include "platform/lib/errors.h"

#include <QDate>
#include <QDateTime>

namespace {

const QString kShownDate = QStringLiteral("dd/MM/yyyy");
const QString kShownDateTime = QStringLiteral("dd/MM/yyyy HH:mm:ss");

QDate dateFromText(const QString& text)
{
    QDate d = QDate::fromString(text, kShownDate);
    // Takes days and months without a leading zero, such as 5/3/2024.
    if (!d.isValid()) d = QDate::fromString(text, QStringLiteral("d/M/yyyy"));
    return d;
}

QDateTime dateTimeFromText(const QString& text)
{
    QDateTime dt = QDateTime::fromString(text, kShownDateTime);
    if (!dt.isValid()) dt = QDateTime::fromString(text, QStringLiteral("dd/MM/yyyy HH:mm"));
    if (!dt.isValid()) {
        const QDate d = dateFromText(text);
        // A date alone becomes midnight, which formatValue shows as a date alone, so the text
        // survives a round trip.
        if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

}  // namespace

TField::TField(TClientDataSet* dataSet, FieldDef def) : dataSet_(dataSet), def_(std::move(def)) {}

void TField::adoptDef(const FieldDef& def)
{
    FieldDef merged = def;
    // Settings marked as the field's own outlive the new definition; the rest, name and type
    // included, comes from it.
    if (ownLabel_) merged.displayLabel = def_.displayLabel;
    if (ownReadOnly_) merged.readOnly = def_.readOnly;
    if (ownVisible_) merged.visible = def_.visible;
    def_ = merged;
}

QVariant TField::Value() const
{
    // Reading an unattached field gives an invalid value, which IsNull reports as null; writing to
    // one throws instead.
    if (!dataSet_ || index_ < 0) return QVariant();
    return dataSet_->valueAt(index_);
}

void TField::SetValue(const QVariant& value)
{
    if (!dataSet_ || index_ < 0)
        throw EDataSetError(QStringLiteral("O campo %1 não pertence ao conjunto de dados aberto.").arg(def_.name));
    dataSet_->setValueAt(index_, value);
}

bool TField::IsNull() const
{
    const QVariant v = Value();
    return !v.isValid() || v.isNull();
}

QString TField::formatValue(const QVariant& value, FieldType type)
{
    if (!value.isValid() || value.isNull()) return QString();
    switch (type) {
    case FieldType::String: return value.toString();
    case FieldType::Integer: return QString::number(value.toLongLong());
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3.
    case FieldType::Float: return QString::number(value.toDouble(), 'g', 15);
    case FieldType::Date: return normalizeValue(value, FieldType::Date).toDate().toString(kShownDate);
    case FieldType::DateTime: {
        const QDateTime dt = normalizeValue(value, FieldType::DateTime).toDateTime();
        // A date held with a time shows only the date; a real time of day is not hidden.
        return dt.time() == QTime(0, 0) ? dt.toString(kShownDate) : dt.toString(kShownDateTime);
    }
    }
    return value.toString();
}

QString TField::AsString() const { return formatValue(Value(), def_.type); }

QString TField::Text(bool displayText) const
{
    if (OnGetText) {
        QString text;
        // The text starts empty, so a handler that leaves it alone shows a blank. It may call
        // AsString, which does not come back here.
        OnGetText(const_cast<TField&>(*this), text, displayText);
        return text;
    }
    return AsString();
}

void TField::SetText(const QString& text)
{
    // The handler replaces all parsing below and has to store the value itself; calling SetText
    // from it would recurse.
    if (OnSetText) {
        OnSetText(*this, text);
        return;
    }
    // Strings are passed on untrimmed, and empty text is not turned into null as it is for the
    // other types.
    if (def_.type == FieldType::String) {
        SetValue(text);
        return;
    }
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        SetValue(QVariant());
        return;
    }
    switch (def_.type) {
    case FieldType::String: break;
    case FieldType::Integer: {
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        if (!ok)
            throw EDataSetError(QStringLiteral("O valor \"%1\" não é um número inteiro válido para %2.").arg(text, DisplayLabel()));
        SetValue(n);
        return;
    }
    case FieldType::Float: {
        QString n = t;
        // A comma marks the decimals and makes the dots group separators: 1.234,56 becomes
        // 1234.56. Without a comma a dot stays the decimal point, so 1.5 is read as written.
        if (n.contains(QLatin1Char(','))) n = n.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double d = n.toDouble(&ok);
        if (!ok) throw EDataSetError(QStringLiteral("O valor \"%1\" não é um número válido para %2.").arg(text, DisplayLabel()));
        SetValue(d);
        return;
    }
    case FieldType::Date: {
        const QDate d = dateFromText(t);
        if (!d.isValid()) throw EDataSetError(QStringLiteral("O valor \"%1\" não é uma data válida para %2.").arg(text, DisplayLabel()));
        SetValue(d);
        return;
    }
    case FieldType::DateTime: {
        const QDateTime dt = dateTimeFromText(t);
        if (!dt.isValid())
            throw EDataSetError(QStringLiteral("O valor \"%1\" não é uma data e hora válida para %2.").arg(text, DisplayLabel()));
        SetValue(dt);
        return;
    }
    }
}
