#pragma once
// The modal pick list: one row per record, the visible fields as columns. Arrows and
// Page keys move, typing jumps to the first row whose first column starts with the
// typed text, Enter or a double click picks, Esc gives up.
#include "platform/ui/dialogs.h"

#include <QDialog>

class QTableWidget;

class TPickListDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPickListDialog(const PickRequest& request, QWidget* parent = nullptr);

    int pickedRow() const { return picked_; }  // -1 until a row is picked
    QTableWidget* table() const { return table_; }

private:
    void pickCurrent();
    QTableWidget* table_;
    int picked_ = -1;
};
