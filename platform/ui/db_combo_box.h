#pragma once
// A combo box bound to a field: it selects the item whose text equals the field's shown
// text, and none when no item does. When the user picks an item, the record set enters
// edit state (auto-edit), OnChange runs, and then the item's text is written back
// through the field's SetText (where a set-text handler decides what is stored).
// Style csDropDownList offers only the items; csDropDown also takes typed text, which
// is written back as typed; pasted text obeys the key-press event as typed text does, and
// a cut the key-down event as the Delete key (TEditClipboard).
#include "platform/ui/control_events.h"
#include "platform/ui/edit_clipboard.h"
#include "platform/ui/field_link.h"

#include <QComboBox>
#include <functional>

enum TComboBoxStyle { csDropDown, csDropDownList };

class TDBComboBox : public QComboBox, public TControlEvents {
    Q_OBJECT
public:
    explicit TDBComboBox(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return link_->DataSource(); }
    void SetDataSource(TDataSource* source) { link_->SetDataSource(source); }
    QString DataField() const { return link_->FieldName(); }
    void SetDataField(const QString& name) { link_->SetFieldName(name); }
    TField* Field() const { return link_->Field(); }
    TComboBoxStyle Style() const { return isEditable() ? csDropDown : csDropDownList; }
    void SetStyle(TComboBoxStyle style);
    void SetItems(const QStringList& items);
    int ItemIndex() const { return currentIndex(); }
    QString Text() const { return isEditable() ? currentText() : (currentIndex() >= 0 ? currentText() : QString()); }

    void Refresh();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void picked(int index);
    void typed(const QString& text);
    bool startEditKeeping(const std::function<void()>& keepChoice);
    TFieldDataLink* link_;
    QPointer<TEditClipboard> clipboard_;
    int quiet_ = 0;
};
