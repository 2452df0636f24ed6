#pragma once
// The tie of one control to one field of the record set behind a data source: it finds
// the field, tells the control when to show the field anew, starts editing through the
// data source's auto-edit, and writes the control's text back. The control's own writes
// do not make it refresh itself, so typing is never disturbed by its echo.
#include "platform/data/client_data_set.h"

#include <QObject>
#include <QPointer>
#include <functional>

class TFieldDataLink : public QObject {
    Q_OBJECT
public:
    explicit TFieldDataLink(QObject* control);

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    QString FieldName() const { return fieldName_; }
    void SetFieldName(const QString& name);

    TClientDataSet* DataSet() const { return source_ ? source_->DataSet() : nullptr; }
    // The bound field, or nullptr when unbound, the record set is inactive or has no such field.
    TField* Field() const;
    bool Active() const;   // a record set is bound and active
    bool Editing() const;  // the record set is in edit or insert state
    // The field may be changed from the control: bound, active, field writable.
    bool CanModify() const;
    // Puts the record set into edit state through the data source (auto-edit);
    // true when it is editing afterwards. May throw what the record set throws.
    bool Edit();

    // Writes a text through the field's set-text path / a value, without refreshing the
    // control that writes. Throws what the field throws.
    void WriteText(const QString& text);
    void WriteValue(const QVariant& value);
    bool Writing() const { return writing_ > 0; }

    std::function<void()> OnDataChange;   // show the field anew
    std::function<void()> OnStateChange;  // read-only state and the like may have changed

private:
    void connectSource();
    void dataChange();
    void stateChange();
    // The record set or the data source is being destroyed (its owner is going away):
    // the control is left alone, so no handler of a half-destroyed screen runs.
    bool tornDown();
    QPointer<TDataSource> source_;
    QPointer<TClientDataSet> lastSet_;
    bool hadSet_ = false;
    QString fieldName_;
    int writing_ = 0;
    QList<QMetaObject::Connection> connections_;
};
