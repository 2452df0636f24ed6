/*
 * Runs a query written for one or more SQL dialects and loads its whole result into the client
 * dataset as text fields. Setting a text collects its :name parameters, so texts come first, then
 * parameter values, then Open. Open chooses connection and dialect, rewrites the names as
 * positional placeholders, binds the values and passes the rows on as one DataPacket. Field
 * definitions, matched to columns by name, adjust how the result is presented.
 */
#include "platform/sql/adoib_query.h"

#include "platform/lib/errors.h"
#include "platform/sql/dtm_db_geral.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// An empty string is bound as a null of string type, just as an unset value is. A blank " " or a
// number 0 goes through unchanged.
QVariant TADOIBParam::BoundValue() const
{
    if (value_.isNull()) return QVariant(QMetaType::fromType<QString>());
    if (value_.typeId() == QMetaType::QString && value_.toString().isEmpty()) return QVariant(QMetaType::fromType<QString>());
    return value_;
}

namespace {

// Digits and $ may only follow the first character, so a colon before a digit, as in :30, is
// copied as plain text.
bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

EDatabaseError databaseError(const QSqlError& e)
{
    const QString text = e.databaseText().trimmed().isEmpty() ? e.text().trimmed() : e.databaseText().trimmed();
    return EDatabaseError(text);
}

}  // namespace

// Walks the text once, skipping literals and comments. "a = :x or b = :X or c = ':y'" becomes "a =
// ? or b = ? or c = ':y'", with occurrences X, X and names X: one occurrence for each placeholder
// written, in order, and each name once.
TranslatedStatement translateParameters(const QString& sql)
{
    TranslatedStatement out;
    const int n = sql.size();
    int i = 0;
    // Copies from i up to end and moves i there. Each branch of the loop has to advance i, or the
    // loop would not finish.
    auto copyUntil = [&](int end) {
        out.text += sql.mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) { j += 2; continue; }  // doubled quote
                    break;
                }
                ++j;
            }
            // For an unclosed quote j stops at n, and qMin keeps the end within the text: the rest
            // is copied as a literal.
            copyUntil(qMin(j + 1, n));
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            // Stops before the line break, so parameters on the next line are still found.
            copyUntil(j < 0 ? n : j);
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            copyUntil(j < 0 ? n : j + 2);
        } else if (c == QLatin1Char(':') && i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
            // Both colons are taken together; otherwise the second one in a::text would start a
            // parameter TEXT.
            copyUntil(i + 2);
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql.at(i + 1))) {
            int j = i + 1;
            while (j < n && isNameChar(sql.at(j))) ++j;
            const QString name = sql.mid(i + 1, j - i - 1).toUpper();
            out.occurrences << name;
            if (!out.names.contains(name)) out.names << name;
            out.text += QLatin1Char('?');
            i = j;
        } else {
            copyUntil(i + 1);
        }
    }
    return out;
}

TADOIBQuery::TADOIBQuery(QObject* parent) : TClientDataSet(parent) {}
TADOIBQuery::~TADOIBQuery() = default;

const QStringList& TADOIBQuery::SQLFor(SqlDialect dialect) const
{
    switch (dialect) {
    case SqlDialect::Oracle: return oracle_;
    case SqlDialect::MSSQL: return mssql_;
    case SqlDialect::IB: return ib_;
    }
    return default_;
}

void TADOIBQuery::SetSQL(const QStringList& lines)
{
    default_ = lines;
    collectParams();
}

void TADOIBQuery::SetSQL(SqlDialect dialect, const QStringList& lines)
{
    switch (dialect) {
    case SqlDialect::Oracle: oracle_ = lines; break;
    case SqlDialect::MSSQL: mssql_ = lines; break;
    case SqlDialect::IB: ib_ = lines; break;
    }
    collectParams();
}

QStringList TADOIBQuery::EffectiveSQL(SqlDialect dialect) const
{
    const QStringList& own = SQLFor(dialect);
    // A dialect text holding only blank lines counts as missing and gives way to the default.
    return own.join(QString()).trimmed().isEmpty() ? default_ : own;
}

void TADOIBQuery::collectParams()
{
    // Parameters keep their values when a text is replaced; new names start null.
    for (const QStringList* lines : {&default_, &oracle_, &mssql_, &ib_}) {
        // Joined with line breaks, as in Open, so that a -- comment ends with its line and does
        // not hide parameters after it. Names are only added: one that is gone from the texts
        // keeps its entry.
        for (const QString& name : translateParameters(lines->join(QLatin1Char('\n'))).names)
            if (!FindParam(name)) params_.emplace_back(name);
    }
}

void TADOIBQuery::AddFieldDef(const TADOIBStringField& def)
{
    for (TADOIBStringField& existing : fieldDefs_) {
        if (existing.FieldName.compare(def.FieldName, Qt::CaseInsensitive) == 0) {
            existing = def;
            return;
        }
    }
    fieldDefs_.push_back(def);
}

const TADOIBStringField* TADOIBQuery::FindFieldDef(const QString& name) const
{
    for (const TADOIBStringField& def : fieldDefs_)
        if (def.FieldName.compare(name, Qt::CaseInsensitive) == 0) return &def;
    return nullptr;
}

TADOIBParam* TADOIBQuery::FindParam(const QString& name)
{
    for (TADOIBParam& p : params_)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

TADOIBParam& TADOIBQuery::ParamByName(const QString& name)
{
    if (TADOIBParam* p = FindParam(name)) return *p;
    throw EDatabaseError(QStringLiteral("%1: parâmetro \"%2\" não encontrado.").arg(objectName(), name));
}

QSqlDatabase TADOIBQuery::database() const
{
    if (connection_) {
        if (!connection_->isOpen())
            throw EDatabaseError(QStringLiteral("%1: a conexão com o banco de dados não está aberta.").arg(objectName()));
        return *connection_;
    }
    return dtmDBGeral().Database();
}

SqlDialect TADOIBQuery::ActiveDialect() const
{
    // An explicit connection decides by its own engine; without one, a dialect set here is weighed
    // against the shared connection's engine, and failing both the shared dialect applies.
    if (connection_) return chooseDialect(engineOf(*connection_), dialect_);
    if (dialect_) return chooseDialect(dtmDBGeral().Engine(), dialect_);
    return dtmDBGeral().Dialect();
}

void TADOIBQuery::Open()
{
    // Closed before anything can throw, so a failed Open does not leave the previous result
    // showing.
    Close();
    QSqlDatabase db = database();
    const SqlDialect dialect = ActiveDialect();
    const QStringList lines = EffectiveSQL(dialect);
    if (lines.join(QString()).trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: a consulta não tem texto no dialeto %2.").arg(objectName(), sqlDialectName(dialect)));
    const TranslatedStatement statement = translateParameters(lines.join(QLatin1Char('\n')));

    DataPacket packet;
    {
        // The block destroys the query, and with it the cursor, before the packet is loaded.
        QSqlQuery q(db);
        // Rows are read once, in order, so the driver need not keep them for scrolling; this has
        // to be set before the query is executed.
        q.setForwardOnly(true);
        if (!q.prepare(statement.text)) throw databaseError(q.lastError());
        // Placeholders are positional, so a name used twice is bound twice.
        for (const QString& name : statement.occurrences) q.addBindValue(ParamByName(name).BoundValue());
        if (!q.exec()) throw databaseError(q.lastError());

        const QSqlRecord record = q.record();
        for (int c = 0; c < record.count(); ++c) {
            FieldDef f;
            const TADOIBStringField* def = FindFieldDef(record.fieldName(c));
            f.name = def ? def->FieldName : record.fieldName(c).toUpper();
            f.type = FieldType::String;
            f.size = def ? def->Size : 0;
            f.displayLabel = def ? def->DisplayLabel : QString();
            f.visible = def ? def->Visible : true;
            f.readOnly = true;
            packet.fields << f;
        }
        while (q.next()) {
            QVariantList row;
            row.reserve(record.count());
            for (int c = 0; c < record.count(); ++c) {
                const QVariant v = q.value(c);
                // Null stays null, distinct from an empty string; other values become text to
                // match the String fields, so 10 is stored as "10".
                row << (v.isNull() ? QVariant() : QVariant(v.toString()));
            }
            packet.rows << row;
        }
        // next() returns false at the end and on an error alike; without this check a result cut
        // short would load as complete.
        if (q.lastError().isValid()) throw databaseError(q.lastError());
        q.finish();
    }
    LoadPacket(packet);
    applyFieldDisplay();
}

void TADOIBQuery::applyFieldDisplay()
{
    for (const TADOIBStringField& def : fieldDefs_) {
        TField* field = FindField(def.FieldName);
        // A definition may name a column this query does not return.
        if (!field) continue;
        if (def.DisplayWidth > 0) field->SetDisplayWidth(def.DisplayWidth);
        if (!def.EditMask.isEmpty()) field->SetEditMask(def.EditMask);
    }
}
