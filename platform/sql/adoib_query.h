#pragma once
// TADOIBQuery: a read-only query that holds its statement in the three dialects
// (Oracle, SQL Server, InterBase) and runs the one that suits the database it reads.
// It is a record set (TClientDataSet), so data sources, pick lists and bound controls
// work on it as on any other; Open loads the whole result, read-only.
//
// Use: Close(); ParamByName("P_X").SetAsString(code) or .Clear(); Open(); IsEmpty(); fields.
// An empty text is bound as null, so "list all" behaves the same on every engine.
#include "platform/data/client_data_set.h"
#include "platform/sql/database.h"
#include "platform/sql/sql_dialect.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

// The definition of one result column: applied to the field of that name on every Open.
struct TADOIBStringField {
    QString FieldName;
    int Size = 0;           // characters
    int DisplayWidth = 0;   // characters shown in a list; 0: the size
    QString DisplayLabel;   // title in a list; empty: the field name
    bool Visible = true;
    QString EditMask;       // display mask of the bound controls; empty: none
};

class TADOIBParam {
public:
    explicit TADOIBParam(QString name) : name_(std::move(name)) {}
    const QString& Name() const { return name_; }

    QVariant Value() const { return value_; }
    void SetValue(const QVariant& value) { value_ = value; }
    bool IsNull() const { return value_.isNull(); }
    QString AsString() const { return value_.toString(); }
    void SetAsString(const QString& text) { value_ = text; }
    void Clear() { value_ = QVariant(); }
    // What is sent to the database: an empty text travels as null.
    QVariant BoundValue() const;

private:
    QString name_;
    QVariant value_;
};

// A statement whose ":NAME" parameters were replaced by positional markers.
struct TranslatedStatement {
    QString text;             // with "?" for every parameter occurrence
    QStringList occurrences;  // parameter names in the order of their markers
    QStringList names;        // distinct names in order of first appearance (upper case)
};
// Parameters are ":" followed by a letter or "_"; text inside quotes and comments, and
// the "::" of a type cast, are left alone.
TranslatedStatement translateParameters(const QString& sql);

class TADOIBQuery : public TClientDataSet {
    Q_OBJECT
public:
    explicit TADOIBQuery(QObject* parent = nullptr);
    ~TADOIBQuery() override;

    // Statement texts, one entry per line, exactly as written.
    const QStringList& SQL() const { return default_; }  // default text
    const QStringList& SQL_ORACLE() const { return oracle_; }
    const QStringList& SQL_MSSQL() const { return mssql_; }
    const QStringList& SQL_IB() const { return ib_; }
    const QStringList& SQLFor(SqlDialect dialect) const;
    void SetSQL(const QStringList& lines);
    void SetSQL(SqlDialect dialect, const QStringList& lines);

    // The text a dialect runs: its own, or the default text when it has none.
    QStringList EffectiveSQL(SqlDialect dialect) const;

    // Result columns.
    void AddFieldDef(const TADOIBStringField& def);
    const std::vector<TADOIBStringField>& FieldDefs() const { return fieldDefs_; }
    const TADOIBStringField* FindFieldDef(const QString& name) const;

    // Where it reads: the host's shared connection (dtmDBGeral) unless a connection is given.
    void SetConnection(const QSqlDatabase& db) { connection_ = db; }
    void UseSharedConnection() { connection_.reset(); }
    // The dialect to run; none: the connection's choice (the shared connection's setting,
    // or the engine's default for a given connection).
    void SetDialect(std::optional<SqlDialect> dialect) { dialect_ = dialect; }
    std::optional<SqlDialect> Dialect() const { return dialect_; }
    // The dialect Open runs on its connection now; throws EDatabaseError when none fits.
    SqlDialect ActiveDialect() const;

    // Parameters: the names found in the texts, all set to null at first.
    TADOIBParam& ParamByName(const QString& name);  // throws EDatabaseError when unknown
    TADOIBParam* FindParam(const QString& name);
    int ParamCount() const { return static_cast<int>(params_.size()); }
    const TADOIBParam& Param(int index) const { return params_.at(index); }

    // Runs the statement and loads the whole result; throws EDatabaseError with the
    // database's text on failure (the query is then closed).
    void Open();
    // Close, IsEmpty, First, Next, Eof, FieldByName: those of the record set.

private:
    QSqlDatabase database() const;
    void collectParams();
    void applyFieldDisplay();

    QStringList default_, oracle_, mssql_, ib_;
    std::vector<TADOIBStringField> fieldDefs_;
    std::vector<TADOIBParam> params_;
    std::optional<QSqlDatabase> connection_;
    std::optional<SqlDialect> dialect_;
};
