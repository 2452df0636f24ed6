#pragma once
// A list of texts with multiple selection (click, Ctrl+click, Shift+click), the
// current item kept apart from the selection, and the library's events.
#include "platform/ui/control_events.h"

#include <QListWidget>

class TListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent = nullptr);

    int Count() const { return count(); }
    QString Items(int index) const;
    QStringList ItemsList() const;
    void Add(const QString& text);
    void Delete(int index);
    void Clear() { clear(); }
    bool Selected(int index) const;
    void SetSelected(int index, bool on);
    int SelCount() const { return static_cast<int>(selectedItems().size()); }
    // The current (focused) item; setting it leaves the selection as it is.
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index);
    bool MultiSelect() const { return selectionMode() != QAbstractItemView::SingleSelection; }
    void SetMultiSelect(bool on);
    // Redrawing held back between BeginUpdate and EndUpdate (EndUpdate also after a failure).
    void BeginUpdate();
    void EndUpdate();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int updating_ = 0;
};
