#pragma once
// A grid bound to a record set. Moving to another row makes it the record set's current
// row (storing a changed row first; an unchanged new row is dropped); Down on the last
// row and the Insert key append a row; Delete (with or without Ctrl) asks for
// confirmation and deletes the row; Esc cancels the row's changes. A cell is edited
// after the record set enters edit state (auto-edit); its text is written back through
// the field's SetText when the cell is left. A column may offer a pick list or an
// ellipsis button (OnEditButtonClick). OnKeyDown and OnKeyPress see the keys of the grid
// and of its cell editor first. OnEnter and OnExit run when the focus enters or leaves
// the grid with its editor.
#include "platform/ui/control_events.h"

#include <QPointer>
#include <QTableView>

class TDataSetModel;
class TDataSource;
class TDBGrid;
class TField;
class QToolButton;

enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };

class TColumn : public QObject {
    Q_OBJECT
public:
    TColumn(TDBGrid* grid, const QString& fieldName);

    QString FieldName() const { return fieldName_; }
    QString Title() const { return title_; }
    void SetTitle(const QString& title);
    int Width() const { return width_; }  // pixels; 0 = the grid's default
    void SetWidth(int width);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }
    QStringList PickList() const { return pickList_; }
    void SetPickList(const QStringList& items) { pickList_ = items; }
    TColumnButtonStyle ButtonStyle() const { return buttonStyle_; }
    void SetButtonStyle(TColumnButtonStyle style);
    TField* Field() const;
    int Index() const;

private:
    TDBGrid* grid_;
    QString fieldName_;
    QString title_;
    int width_ = 0;
    bool readOnly_ = false;
    QStringList pickList_;
    TColumnButtonStyle buttonStyle_ = cbsAuto;
};

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);

    // Columns; without any, every visible field of the record set is a column.
    TColumn* AddColumn(const QString& fieldName, const QString& title = QString(), int width = 0);
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TColumn* Columns(int index) const { return columns_.value(index); }
    void ClearColumns();

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }
    // The current column (the "selected index") and the field it shows.
    int SelectedIndex() const;
    void SetSelectedIndex(int column);
    TField* SelectedField() const;
    // Moves the focus to the cell of the field on the current row.
    void FocusField(const QString& fieldName);
    // The text of a column's cell on the current row: the open editor's text while the
    // cell is edited, else the field's text (display text or edit text).
    QString CellText(int column, bool displayText) const;
    bool Editing() const { return state() == QAbstractItemView::EditingState; }

    TDataSetModel* model() const { return model_; }
    QToolButton* EditButton() const { return editButton_; }

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TNotifyEvent OnEditButtonClick;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyDown;

    // Runs the key events for a key of the grid or of its editor; false drops the key.
    bool passKey(const QKeyEvent* event);
    // A cell editor's content is about to change: the record set enters edit state
    // (auto-edit); false (and the editor closed unchanged) when it cannot.
    bool beginCellChange(QWidget* editor);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateEditorGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    bool insideEditor(const QWidget* widget) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TColumn;
    void columnsChanged();
    void applyWidths();
    void followCurrentRow(int row);
    void moveToRow(int row);
    void appendRow();
    void deleteRow();
    void placeEditButton();
    void focusChanged(QWidget* old, QWidget* now);
    bool inside(const QWidget* w) const;

    TDataSetModel* model_;
    QList<TColumn*> columns_;
    QList<TColumn*> autoColumns_;
    QToolButton* editButton_ = nullptr;
    bool readOnly_ = false;
    int syncing_ = 0;
    int forwarding_ = 0;  // a key the grid already judged is on its way to the new editor
    int lastColumn_ = 0;
    bool focusSuspended_ = false;
    int resets_ = 0;
};

// Index of the grid column that shows the field (letter case ignored), -1 when none.
int IndiceCol(const TDBGrid* grid, const QString& fieldName);
// The current cell text of the field's column (see TDBGrid::CellText); displayText
// false gives the edit text. Empty when the grid has no such column.
QString GridText(const TDBGrid* grid, const QString& fieldName, bool displayText = false);
