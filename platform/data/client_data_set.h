#pragma once
// In-memory record set with a change log, filled wholesale from a data packet.
// Events that may abandon an operation are plain callbacks so that their exceptions
// reach the caller of Post/Insert/Delete; observers (data sources, bound controls)
// use Qt signals.
#include "platform/data/packet.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TClientDataSet;

enum class DataSetState { Inactive, Browse, Edit, Insert };

class TField {
public:
    using GetTextHandler = std::function<void(TField& field, QString& text, bool displayText)>;
    using SetTextHandler = std::function<void(TField& field, const QString& text)>;

    TField(TClientDataSet* dataSet, FieldDef def);

    TClientDataSet* DataSet() const { return dataSet_; }
    const FieldDef& Def() const { return def_; }
    QString FieldName() const { return def_.name; }
    FieldType DataType() const { return def_.type; }
    int Size() const { return def_.size; }

    QString DisplayLabel() const { return def_.displayLabel.isEmpty() ? def_.name : def_.displayLabel; }
    void SetDisplayLabel(const QString& label) { def_.displayLabel = label; ownLabel_ = true; }
    int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : def_.size; }
    void SetDisplayWidth(int width) { displayWidth_ = width; }
    bool ReadOnly() const { return def_.readOnly; }
    void SetReadOnly(bool readOnly) { def_.readOnly = readOnly; ownReadOnly_ = true; }
    bool Visible() const { return def_.visible; }
    void SetVisible(bool visible) { def_.visible = visible; ownVisible_ = true; }
    // Position in the record set's field list; -1 once a reload dropped the field.
    int Index() const { return index_; }
    QString EditMask() const { return editMask_; }
    void SetEditMask(const QString& mask) { editMask_ = mask; }
    QString DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const QString& format) { displayFormat_ = format; }

    // Value of the current row; null when the record set is empty.
    QVariant Value() const;
    // Writes into the current row; the record set must be in edit or insert state.
    // The value is brought to the field's type; one that cannot be throws EDataSetError.
    void SetValue(const QVariant& value);
    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }
    QString AsString() const;  // null gives the empty text; dates as dd/MM/yyyy
    void SetAsString(const QString& text) { SetValue(text); }

    // The text a bound control shows (through OnGetText when set).
    QString Text(bool displayText = true) const;
    QString DisplayText() const { return Text(true); }
    // Writes a control's text back (through OnSetText when set, else as the value:
    // blank text is null for non-text fields, dates are read as dd/MM/yyyy).
    void SetText(const QString& text);

    // The text form of a value of this field's type, as AsString shows it.
    static QString formatValue(const QVariant& value, FieldType type);

    GetTextHandler OnGetText;
    SetTextHandler OnSetText;

private:
    friend class TClientDataSet;
    // A reload keeps the field object (and its handlers); settings made by code win over the packet's.
    void adoptDef(const FieldDef& def);

    TClientDataSet* dataSet_;
    FieldDef def_;
    int index_ = -1;
    bool ownLabel_ = false;
    bool ownReadOnly_ = false;
    bool ownVisible_ = false;
    int displayWidth_ = 0;
    QString editMask_;
    QString displayFormat_;
};

enum LocateOption { loCaseInsensitive = 1, loPartialKey = 2 };

class TClientDataSet : public QObject {
    Q_OBJECT
public:
    using DataSetEvent = std::function<void(TClientDataSet& dataSet)>;

    explicit TClientDataSet(QObject* parent = nullptr);
    ~TClientDataSet() override;

    // Replaces the whole content (fields and rows) and the change log; state becomes Browse.
    // Fields of the same name keep their objects, handlers and settings across loads.
    // A row whose length differs from the fields throws EPacketError, content unchanged then.
    void LoadPacket(const DataPacket& packet);
    void SetData(const QJsonValue& packetJson);  // throws EPacketError, content unchanged then
    DataPacket Data() const;                     // current content as a packet
    void Close();                                // back to Inactive, no fields, no rows
    bool Active() const { return state_ != DataSetState::Inactive; }
    QString TableName() const { return table_; }

    DataSetState State() const { return state_; }
    bool IsEditing() const { return state_ == DataSetState::Edit || state_ == DataSetState::Insert; }

    // Fields
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField* Field(int index) const { return fields_.at(index).get(); }
    TField* FindField(const QString& name) const;  // case-insensitive; nullptr when absent
    TField* FieldByName(const QString& name) const;  // throws EDataSetError when absent

    // Navigation
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const;
    int RecordCount() const;
    int RecNo() const { return current_; }  // 0-based index of the current row, -1 when none
    void SetRecNo(int index);              // moves to a row (posts a pending edit first)

    // Editing
    void Edit();    // Browse -> Edit; an empty record set inserts instead
    void Insert();  // inserts a new row at the current position, state Insert
    void Append();  // inserts a new row at the end, state Insert
    void Post();    // stores the row being edited (BeforePost, then AfterPost)
    void Cancel();  // discards the row being edited
    void Delete();  // deletes the current row (AfterDelete); on a row being inserted it cancels the insert
    // Whether a value was written since Edit/Insert (defaults of OnNewRecord do not count).
    bool Modified() const;

    // Change log
    bool LogChanges() const { return logChanges_; }
    void SetLogChanges(bool on) { logChanges_ = on; }
    int ChangeCount() const;
    Delta GetDelta() const;
    QJsonValue DeltaJson() const { return GetDelta().toSentJson(); }  // as sent to the server
    QByteArray DeltaText() const { return GetDelta().toSentText(); }  // its JSON text
    void MergeChangeLog();  // pending changes become the base data
    void CancelUpdates();   // every row returns to its base values; state becomes Browse

    // Finds the first row whose key fields (";"-separated) equal the values and makes it current.
    bool Locate(const QString& keyFields, const QVariantList& values, int options = 0);

    // Events
    DataSetEvent OnNewRecord;
    DataSetEvent BeforePost;
    DataSetEvent AfterPost;
    DataSetEvent AfterInsert;
    DataSetEvent AfterDelete;

    // Value of any row (the edit buffer for the row being edited); for grids.
    QVariant rowValue(int row, int fieldIndex) const;

    // Internal access for TField
    QVariant valueAt(int fieldIndex) const;
    void setValueAt(int fieldIndex, const QVariant& value);

signals:
    void stateChanged();                    // State() changed
    void dataChanged(TField* field);        // a value of the current row changed (nullptr: whole row)
    void currentChanged();                  // another row became current
    void layoutChanged();                   // fields or rows replaced (load, close, reload)

private:
    struct Impl;
    void setState(DataSetState state);
    void setCurrent(int index, bool bof, bool eof);
    void checkActive() const;
    void beginInsert(int position);
    void storeEdit();
    void discardEdit();
    // After a row was stored (r: its position) or removed (r: -1); inserted: it was new.
    void noteChange(quint64 rowId, int r, bool inserted);

    std::unique_ptr<Impl> d_;
    QString table_;
    std::vector<std::unique_ptr<TField>> fields_;
    DataSetState state_ = DataSetState::Inactive;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    bool logChanges_ = true;
    friend class TField;
};

// Binds controls to one record set.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr);

    TClientDataSet* DataSet() const { return dataSet_.data(); }
    void SetDataSet(TClientDataSet* dataSet);
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool on) { autoEdit_ = on; }
    DataSetState State() const;  // Inactive when no record set is bound

    // Called by a bound control before it writes: puts a browsed record set into edit
    // state when auto-edit is on. Returns whether the record set is now editing.
    bool Edit();

    std::function<void(TDataSource& source)> OnStateChange;

signals:
    void stateChanged();
    void dataChanged(TField* field);
    void currentChanged();
    void layoutChanged();
    void dataSetChanged();

private:
    void notifyStateChange();

    QPointer<TClientDataSet> dataSet_;
    bool autoEdit_ = true;
    QList<QMetaObject::Connection> connections_;
};
