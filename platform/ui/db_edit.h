#pragma once
// An edit bound to a field of a data source's record set. It shows the field's text
// (its edit text while it has the focus, its display text otherwise); a key that would
// change the text first puts the record set into edit state through the data source
// (auto-edit), and is dropped when that is not possible; every change of the text while
// the record set is editing is written back through the field's SetText. The length is
// limited to the field's size, the field's edit mask applies, and the edit is read-only
// when the field is.
#include "platform/ui/field_link.h"
#include "platform/ui/mask_edit.h"

class TDBEdit : public TMaskEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return link_->DataSource(); }
    void SetDataSource(TDataSource* source) { link_->SetDataSource(source); }
    QString DataField() const { return link_->FieldName(); }
    void SetDataField(const QString& name) { link_->SetFieldName(name); }
    TField* Field() const { return link_->Field(); }

    // Shows the field anew (discarding text not written back).
    void Refresh();

protected:
    bool beforeChangingKey(QKeyEvent* event) override;
    void textChangedHook() override;
    void enterHook() override;
    void exitHook() override;
    // Writes the shown text into the field; a date edit writes dates only.
    virtual void writeToField();
    TFieldDataLink* link() const { return link_; }
    bool refreshing() const { return refreshing_ > 0; }

private:
    void applyField();
    TFieldDataLink* link_;
    int refreshing_ = 0;
    QString fieldMask_;
};
