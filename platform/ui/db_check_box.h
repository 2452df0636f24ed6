#pragma once
// A check box bound to a flag field: ticked exactly when the field holds ValueChecked
// (letter case ignored); a click on a browsed record starts editing (auto-edit) and
// writes ValueChecked or ValueUnchecked through the field's SetText. OnClick runs on
// every change of the tick, by the user or by a new value of the field.
#include "platform/ui/control_events.h"
#include "platform/ui/field_link.h"

#include <QCheckBox>

class TDBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TDBCheckBox(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return link_->DataSource(); }
    void SetDataSource(TDataSource* source) { link_->SetDataSource(source); }
    QString DataField() const { return link_->FieldName(); }
    void SetDataField(const QString& name) { link_->SetFieldName(name); }
    TField* Field() const { return link_->Field(); }
    QString ValueChecked() const { return checked_; }
    void SetValueChecked(const QString& value);
    QString ValueUnchecked() const { return unchecked_; }
    void SetValueUnchecked(const QString& value);
    bool Checked() const { return isChecked(); }

    void Refresh();

    TNotifyEvent OnClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    void nextCheckState() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TFieldDataLink* link_;
    QString checked_ = QStringLiteral("S");
    QString unchecked_ = QStringLiteral("N");
};
