/*
 * Keeps a table view and the current record of a data set in step, and edits that record in place.
 * A move by the user reaches moveToRow through currentChanged, which stores or drops the record
 * being left; a move of the data set comes back through followCurrentRow. The counter syncing_
 * keeps the second path from setting off the first. Cell editors come from GridDelegate and report
 * their first change to beginCellChange, which starts the record's edit. Keys typed in the grid or
 * in an editor pass the key events once, with forwarding_ marking those already passed.
 */
#include "platform/ui/db_grid.h"

#include "platform/ui/grid_model.h"
#include "platform/ui/guard.h"
#include "platform/ui/key_route.h"
#include "platform/ui/show_msg.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/edit_mask.h"
#include "platform/lib/standard_messages.h"
#include "platform/ui/mask_edit.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace {
// The keys of the ellipsis button; F2 stays the key that opens a cell.
QList<QKeySequence> gridSearchKeys()
{
    // The button's tooltip is built from this list as well, so a key added here shows up there.
    return {QKeySequence(Qt::ALT | Qt::Key_Down), QKeySequence(Qt::CTRL | Qt::Key_Return)};
}
}  // namespace

namespace {

// Makes the cell editors and carries text between them and the model: a combo box for a column
// with a pick list, a line edit for the rest. With an edit mask, the text is turned into its shown
// form on the way in and its stored form on the way out.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const TColumn* column = grid_->Columns(index.column());
        const TField* field = column ? column->Field() : nullptr;
        QWidget* editor = nullptr;
        if (column && !column->PickList().isEmpty()) {
            auto* combo = new QComboBox(parent);
            combo->setObjectName(QStringLiteral("cbbPickList"));
            combo->addItems(column->PickList());
            // A pick starts the edit and is written at once, as if the cell were left.
            connect(combo, &QComboBox::activated, this, [this, combo] {
                // The edit has to be started before the commit, as setModelData writes into the
                // current record. The const_cast is needed because createEditor is const and the
                // signal is not.
                if (grid_->beginCellChange(combo)) emit const_cast<GridDelegate*>(this)->commitData(combo);
            });
            // Keys typed into the open list obey the grid's key events too (a letter would
            // pick by its first letter).
            combo->view()->installEventFilter(grid_);
            editor = combo;
        } else {
            auto* edit = new QLineEdit(parent);
            edit->setObjectName(QStringLiteral("edtCelula"));
            edit->setFrame(false);
            const QString mask = field ? field->EditMask() : QString();
            // The mask takes precedence over the field's size, since its length also counts the
            // fixed characters that the user sees.
            if (!mask.isEmpty()) {
                auto* validator = new TEditMaskValidator(edit);
                validator->setMask(EditMask::parse(mask));
                edit->setValidator(validator);
                edit->setMaxLength(validator->mask().length());
            } else if (field && field->DataType() == FieldType::String && field->Size() > 0) {
                edit->setMaxLength(field->Size());
            }
            // Opening a cell changes nothing; the first change starts the edit.
            connect(edit, &QLineEdit::textEdited, grid_, [grid = grid_, edit] { grid->beginCellChange(edit); });
            editor = edit;
        }
        // Lets the grid see the editor's keys first, for its key events and the ellipsis keys.
        editor->installEventFilter(grid_);
        Q_UNUSED(option);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // A value missing from the pick list gives index -1, an empty choice; setModelData
            // then writes nothing, so opening and leaving the cell keeps that value.
            combo->setCurrentIndex(combo->findText(index.data(Qt::DisplayRole).toString()));
            return;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            const QString text = index.data(Qt::EditRole).toString();
            const auto* validator = qobject_cast<const TEditMaskValidator*>(edit->validator());
            edit->setText(validator ? validator->mask().shown(text) : text);
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            if (combo->currentIndex() >= 0) model->setData(index, combo->currentText());
            return;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            const auto* validator = qobject_cast<const TEditMaskValidator*>(edit->validator());
            // The reverse of setEditorData: the mask's stored form goes to the model, not the text
            // as shown.
            model->setData(index, validator ? validator->mask().stored(edit->text()) : edit->text());
        }
    }

private:
    TDBGrid* grid_;
};

}  // namespace

// ---- TColumn ----------------------------------------------------------------

TColumn::TColumn(TDBGrid* grid, const QString& fieldName) : QObject(grid), grid_(grid), fieldName_(fieldName) {}

void TColumn::SetTitle(const QString& title)
{
    title_ = title;
    const int i = Index();
    // The index is -1 while the column is in no list yet, as during AddColumn; there is no header
    // to redraw then.
    if (i >= 0) emit grid_->model()->headerDataChanged(Qt::Horizontal, i, i);
}

void TColumn::SetWidth(int width)
{
    // Zero or less asks applyWidths to work the width out from the field and the title.
    width_ = width;
    grid_->applyWidths();
}

void TColumn::SetButtonStyle(TColumnButtonStyle style)
{
    buttonStyle_ = style;
    grid_->placeEditButton();
}

TField* TColumn::Field() const { return grid_->model()->fieldOf(Index()); }

int TColumn::Index() const
{
    // Columns added by hand replace the automatic ones as a whole, so an automatic column has the
    // index -1 as long as the other list has entries.
    const QList<TColumn*>& list = grid_->columns_.isEmpty() ? grid_->autoColumns_ : grid_->columns_;
    return static_cast<int>(list.indexOf(const_cast<TColumn*>(this)));
}

// ---- TDBGrid ----------------------------------------------------------------

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), model_(new TDataSetModel(this))
{
    setModel(model_);
    setItemDelegate(new GridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(true);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumWidth(14);

    // A child of the viewport, because placeEditButton places it with visualRect, which gives
    // viewport coordinates.
    editButton_ = new QToolButton(viewport());
    editButton_->setObjectName(QStringLiteral("btnEllipsis"));
    editButton_->setText(QStringLiteral("..."));
    editButton_->setAccessibleName(QStringLiteral("Pesquisar"));
    QStringList keys;
    for (const QKeySequence& k : gridSearchKeys()) keys << k.toString(QKeySequence::NativeText);
    editButton_->setToolTip(QStringLiteral("Pesquisar (%1)").arg(keys.join(QStringLiteral(", "))));
    // Taking the focus would pull it out of an open cell editor and close the cell before the
    // click is handled.
    editButton_->setFocusPolicy(Qt::NoFocus);
    editButton_->hide();
    connect(editButton_, &QToolButton::clicked, this, [this] { control_events::fire(OnEditButtonClick, this); });

    connect(model_, &TDataSetModel::currentRowChanged, this, &TDBGrid::followCurrentRow);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // moveToRow compares this counter before and after Post to find out whether the rows were
        // reloaded.
        ++resets_;
        applyWidths();
        placeEditButton();
    });
    // The focus may sit in a cell editor instead of the grid, so entering and leaving are judged
    // from the application's signal and not from the grid's own focus events.
    connect(qApp, &QApplication::focusChanged, this, &TDBGrid::focusChanged);
}

// Focus changes while the widget tears down must not reach the half-destroyed grid.
TDBGrid::~TDBGrid() { disconnect(qApp, nullptr, this, nullptr); }

TDataSource* TDBGrid::DataSource() const { return model_->dataSource(); }

void TDBGrid::SetDataSource(TDataSource* source)
{
    // Otherwise a source that is no longer shown would go on rebuilding this grid's columns.
    if (TDataSource* old = model_->dataSource()) disconnect(old, nullptr, this, nullptr);
    model_->setDataSource(source);
    if (source) {
        // A change of the fields' layout rebuilds automatic columns; those added by hand stay as
        // they were set. Another data set, handled below, goes through columnsChanged in both
        // cases.
        connect(source, &TDataSource::layoutChanged, this, [this] {
            if (columns_.isEmpty()) columnsChanged();
        });
        connect(source, &TDataSource::dataSetChanged, this, &TDBGrid::columnsChanged);
    }
    columnsChanged();
}

TColumn* TDBGrid::AddColumn(const QString& fieldName, const QString& title, int width)
{
    auto* column = new TColumn(this, fieldName);
    column->SetTitle(title);
    columns_.append(column);
    column->SetWidth(width);
    columnsChanged();
    return column;
}

void TDBGrid::ClearColumns()
{
    qDeleteAll(columns_);
    columns_.clear();
    // Has to follow the deletion directly: it replaces the list of columns that the model was
    // given before.
    columnsChanged();
}

// Chooses the columns to show and gives them to the model. Without columns added by hand, one is
// made for each visible field of an open set, in field order; a closed set or none gives an empty
// list.
void TDBGrid::columnsChanged()
{
    if (columns_.isEmpty()) {
        QStringList wanted;
        const TClientDataSet* set = model_->dataSet();
        if (set && set->Active())
            for (int i = 0; i < set->FieldCount(); ++i)
                if (set->Field(i)->Visible()) wanted << set->Field(i)->FieldName();
        QStringList have;
        for (const TColumn* c : autoColumns_) have << c->FieldName();
        // When names and order are unchanged, the existing objects are kept, along with any title
        // or width set on them. The same names in another order do count as a change.
        if (wanted != have) {
            qDeleteAll(autoColumns_);
            autoColumns_.clear();
            for (const QString& name : wanted) autoColumns_.append(new TColumn(this, name));
        }
    }
    model_->setColumns(columns_.isEmpty() ? autoColumns_ : columns_);
    applyWidths();
    // Puts the current cell back on the data set's record after the columns have changed.
    if (const TClientDataSet* set = model_->dataSet()) followCurrentRow(set->RecNo());
    placeEditButton();
}

void TDBGrid::applyWidths()
{
    const QFontMetrics fm(font());
    for (int i = 0; i < ColumnCount(); ++i) {
        const TColumn* column = Columns(i);
        int width = column->Width();
        if (width <= 0) {
            const TField* field = column->Field();
            const QString title = model_->headerData(i, Qt::Horizontal).toString();
            // The field's width in characters is held between 2 and 40. With digits 7 pixels wide,
            // a display width of 60 gives 40 * 7 + 12 = 292 pixels; a display width of 1 under a
            // title of 50 pixels gives 50 + 12 = 62, because the title is wider than 2 * 7.
            const int chars = field ? std::clamp(field->DisplayWidth(), 2, 40) : 10;
            width = std::max(fm.horizontalAdvance(QLatin1Char('0')) * chars, fm.horizontalAdvance(title)) + 12;
        }
        // A given width is a least width: the title is never cut.
        setColumnWidth(i, std::max(width, horizontalHeader()->sectionSizeHint(i)));
    }
}

// Without a current cell, as in an empty grid, the last column used still counts, so a column can
// be chosen before there are rows.
int TDBGrid::SelectedIndex() const { return currentIndex().isValid() ? currentIndex().column() : lastColumn_; }

void TDBGrid::SetSelectedIndex(int column)
{
    if (column < 0 || column >= ColumnCount()) return;
    lastColumn_ = column;
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        ++syncing_;
        // NoUpdate moves just the current cell and leaves the row selection alone.
        selectionModel()->setCurrentIndex(model_->index(current.row(), column), QItemSelectionModel::NoUpdate);
        --syncing_;
    }
    placeEditButton();
}

TField* TDBGrid::SelectedField() const { return model_->fieldOf(SelectedIndex()); }

void TDBGrid::FocusField(const QString& fieldName)
{
    // An unknown name leaves the column as it is, but the grid still takes the focus.
    const int column = IndiceCol(this, fieldName);
    if (column >= 0) SetSelectedIndex(column);
    if (isVisible() && isEnabled()) setFocus(Qt::OtherFocusReason);
}

// Gives the text of a column in the current record. While that column's cell is open, the editor's
// text is returned even though it may not be written yet, in the mask's stored form if there is
// one; displayText has no effect then.
QString TDBGrid::CellText(int column, bool displayText) const
{
    const TField* field = model_->fieldOf(column);
    if (!field) return QString();
    const QModelIndex current = currentIndex();
    if (state() == QAbstractItemView::EditingState && current.isValid() && current.column() == column) {
        for (QObject* child : viewport()->children()) {
            // An editor that was closed can remain as a hidden child until it is deleted, so the
            // visible one is looked for.
            if (auto* edit = qobject_cast<QLineEdit*>(child); edit && edit->isVisible()) {
                const auto* validator = qobject_cast<const TEditMaskValidator*>(edit->validator());
                return validator ? validator->mask().stored(edit->text()) : edit->text();
            }
            if (auto* combo = qobject_cast<QComboBox*>(child); combo && combo->isVisible()) return combo->currentText();
        }
    }
    return field->Text(displayText);
}

bool TDBGrid::passKey(const QKeyEvent* event)
{
    return control_events::passKey(this, event, OnKeyDown, OnKeyPress, nullptr);
}

// A cell editor or a window of its own, such as the open list of a pick-list cell.
bool TDBGrid::insideEditor(const QWidget* widget) const
{
    // Follows the parents across window borders, which isAncestorOf does not do; the open list of
    // a combo box is a window of its own, yet its parents lead back to the viewport.
    for (; widget; widget = widget->parentWidget())
        if (widget == viewport()) return true;
    return false;
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched != this && qobject_cast<QWidget*>(watched) &&
        insideEditor(static_cast<QWidget*>(watched))) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A key that opens a cell is handed on to the new editor from within keyPressEvent. It has
        // passed the key events there already, and they must not run twice for one key.
        if (forwarding_ == 0 && !passKey(key)) return true;
        // Covers the Enter key of the number pad too, which the list of search keys does not name.
        const bool ctrlEnter =
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier);
        if ((ctrlEnter || MatchesKey(key, gridSearchKeys())) && editButton_->isVisible()) {
            editButton_->click();
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

// Order matters here: the key events may swallow the key, then come the keys that act on the
// record, and the table view gets what is left. The record keys apply just while no cell is open,
// so Escape in an open cell closes the cell and a further Escape cancels the record.
void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    if (!passKey(event)) {
        event->accept();
        return;
    }
    TClientDataSet* set = model_->dataSet();
    const bool active = set && set->Active();
    const int key = event->key();
    // Keys of the number pad carry an extra modifier; without it they compare equal to the plain
    // ones.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (active && state() != QAbstractItemView::EditingState) {
        // Down on the last row, or in a grid without rows, adds a record instead of moving.
        if (key == Qt::Key_Down && mods == Qt::NoModifier &&
            (model_->rowCount() == 0 || currentIndex().row() == model_->rowCount() - 1)) {
            event->accept();
            // An untouched new row is not followed by another one.
            if (set->State() == DataSetState::Insert && !set->Modified()) return;
            RunGuarded([this] { appendRow(); });
            return;
        }
        if (key == Qt::Key_Insert && mods == Qt::NoModifier) {
            event->accept();
            // Insert adds its record the same way as Down, through Append, not in front of the
            // current one.
            RunGuarded([this] { appendRow(); });
            return;
        }
        if (key == Qt::Key_Delete) {
            event->accept();
            RunGuarded([this] { deleteRow(); });
            return;
        }
        if (key == Qt::Key_Escape && set->IsEditing()) {
            event->accept();
            RunGuarded([set] { set->Cancel(); });
            return;
        }
        if ((((key == Qt::Key_Return || key == Qt::Key_Enter) && (mods & Qt::ControlModifier)) ||
             MatchesKey(event, gridSearchKeys())) &&
            editButton_->isVisible()) {
            event->accept();
            editButton_->click();
            return;
        }
    }
    // Tells eventFilter that this key has already passed the key events, should the table view
    // open a cell and send the key to it.
    ++forwarding_;
    QTableView::keyPressEvent(event);
    --forwarding_;
}

// Opens a cell once the data set stands on its row. A refusal returns false and leaves the cell
// closed.
bool TDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!index.isValid() || state() == QAbstractItemView::EditingState) return QTableView::edit(index, trigger, event);
    // AllEditTriggers stands for a call from code, which opens the cell whatever triggers are set.
    const bool wouldEdit = trigger == QAbstractItemView::AllEditTriggers || (editTriggers() & trigger);
    if (!wouldEdit || readOnly_ || !(model_->flags(index) & Qt::ItemIsEditable)) {
        // The table view knows nothing of readOnly_ and would open the cell, so the call ends
        // here. Triggers that would not edit still go to it for their normal handling.
        if (readOnly_ && wouldEdit) return false;
        return QTableView::edit(index, trigger, event);
    }
    TClientDataSet* set = model_->dataSet();
    TDataSource* source = DataSource();
    if (!set || !source) return false;
    // Without auto-edit, a cell opens just while the record is already being edited.
    if (!set->IsEditing() && !source->AutoEdit()) return false;
    // The move may store the record being left, which can fail or shift the rows. The test below
    // then stops the editor from opening over another record than the one asked for.
    if (set->RecNo() != index.row()) moveToRow(index.row());
    if (set->RecNo() != index.row()) return false;
    // A typed key changes the cell at once, so it starts the edit first; opening the
    // cell by F2 or the mouse changes nothing yet.
    if (trigger == QAbstractItemView::AnyKeyPressed) {
        bool editing = false;
        RunGuarded([&] { editing = set->IsEditing() || source->Edit(); });
        if (!editing) return false;
    }
    // The index is built anew from the current record, since starting the edit may have changed
    // the model since the call began.
    return QTableView::edit(model_->index(set->RecNo(), index.column()), trigger, event);
}

// Starts the record's edit at the first change in an open cell and tells whether the change may
// stand. It returns at once when the record is already being edited, so it can be called for each
// typed letter.
bool TDBGrid::beginCellChange(QWidget* editor)
{
    TClientDataSet* set = model_->dataSet();
    TDataSource* source = DataSource();
    if (set && set->IsEditing()) return true;
    bool editing = false;
    if (set && source) RunGuarded([&] { editing = source->Edit(); });
    // Closing is put off because this runs inside a signal of that same editor; the guarded
    // pointer covers an editor deleted in the meantime.
    if (!editing && editor) {
        // The change cannot be made: the cell closes showing what the row holds.
        QMetaObject::invokeMethod(this, [this, editor = QPointer<QWidget>(editor)] {
            if (editor) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        }, Qt::QueuedConnection);
    }
    return editing;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid()) lastColumn_ = current.column();
    // A move within the same row leaves the record alone, so going from cell to cell does not
    // store it.
    if (syncing_ == 0 && current.isValid() && (!previous.isValid() || current.row() != previous.row()))
        moveToRow(current.row());
    placeEditButton();
}

// Makes the given row the data set's record, first ending what is pending on the one being left:
// an untouched new row is cancelled, other edits are posted.
void TDBGrid::moveToRow(int row)
{
    TClientDataSet* set = model_->dataSet();
    if (!set || !set->Active() || row == set->RecNo()) return;
    RunGuarded([&] {
        int target = row;
        if (set->State() == DataSetState::Insert && !set->Modified()) {
            // An untouched new row is dropped when it is left.
            const int inserted = set->RecNo();
            set->Cancel();
            // Rows below the dropped one move up: leaving a new row at 2 for row 5 has to end at
            // row 4.
            if (target > inserted) --target;
        } else if (set->IsEditing()) {
            const int before = resets_;
            set->Post();
            // Storing may have reloaded the rows; the reload decides the current row then.
            if (resets_ != before) return;
        }
        // Cancelling or posting may have changed the number of records, so the target is checked
        // against the present count.
        if (target >= 0 && target < set->RecordCount() && target != set->RecNo()) set->SetRecNo(target);
    });
    // Also runs when the move did not happen; the marked row then returns to the record that is
    // still current.
    followCurrentRow(set->RecNo());
}

// Marks the data set's current record in the view without moving the data set: syncing_ stays
// raised, so currentChanged does not call moveToRow.
void TDBGrid::followCurrentRow(int row)
{
    ++syncing_;
    if (row >= 0 && row < model_->rowCount()) {
        // With 4 columns, a last column of 6 becomes 3. The inner max keeps the upper bound at 0
        // when there are no columns, as clamp needs bounds in order.
        const int column = std::clamp(lastColumn_, 0, std::max(0, ColumnCount() - 1));
        const QModelIndex target = model_->index(row, column);
        if (currentIndex() != target)
            selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else if (!selectionModel()->isRowSelected(row, QModelIndex()))
            selectionModel()->select(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        // No such row, as in an empty set: both the selection and the current cell are cleared.
        selectionModel()->clear();
    }
    --syncing_;
    // Has the row headers drawn anew, from the first row to the last.
    emit model_->headerDataChanged(Qt::Vertical, 0, std::max(0, model_->rowCount() - 1));
    placeEditButton();
}

void TDBGrid::appendRow()
{
    TClientDataSet* set = model_->dataSet();
    if (readOnly_ || !set || !set->Active()) return;
    set->Append();
}

void TDBGrid::deleteRow()
{
    TClientDataSet* set = model_->dataSet();
    if (readOnly_ || !set || !set->Active() || set->IsEmpty()) return;
    // Any answer other than yes keeps the record.
    if (ShowMsg(StandardMessages().Msg(QStringLiteral("Excl")), mtConfirmation, mbYesNo, 0) != mrYes) return;
    set->Delete();
}

// Puts the ellipsis button over the right end of the current cell, or hides it when the column has
// none. It must be called after whatever moves the cell, changes its size or makes another one
// current.
void TDBGrid::placeEditButton()
{
    if (!editButton_) return;  // still being built
    const QModelIndex current = currentIndex();
    const TColumn* column = current.isValid() ? Columns(current.column()) : nullptr;
    if (!column || column->ButtonStyle() != cbsEllipsis) {
        editButton_->hide();
        return;
    }
    const QRect cell = visualRect(current);
    if (!cell.isValid()) {
        editButton_->hide();
        return;
    }
    const int side = cell.height();
    // A square as high as the cell, flush with its right edge: with the right edge at 199 and a
    // height of 20 it starts at 199 - 20 + 1 = 180.
    editButton_->setGeometry(cell.right() - side + 1, cell.top(), side, side);
    editButton_->show();
    editButton_->raise();
}

void TDBGrid::updateEditorGeometries()
{
    QTableView::updateEditorGeometries();
    // The table view moves open editors here but does not know the button, so it is placed
    // afterwards; scrolling and resizing below do the same.
    placeEditButton();
}

void TDBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    placeEditButton();
}

void TDBGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    placeEditButton();
}

// The grid itself or a widget within it, such as an open cell editor; a null widget counts as
// outside.
bool TDBGrid::inside(const QWidget* w) const { return w && (w == this || isAncestorOf(w)); }

void TDBGrid::focusChanged(QWidget* old, QWidget* now)
{
    // Moves into other windows (dialogs, pop-ups) and window switches are no moves
    // between controls of the screen.
    if (now == nullptr) {
        // Remembers that the focus went away from inside the grid, so that its return there does
        // not count as entering again.
        if (inside(old)) focusSuspended_ = true;
        return;
    }
    if (now->window() != window() || (old && old->window() != window())) return;
    // The application gets the focus back: landing inside the grid again is silent, anything else
    // is judged below as usual.
    if (old == nullptr && focusSuspended_) {
        focusSuspended_ = false;
        if (inside(now)) return;
    }
    const bool was = inside(old);
    const bool is = inside(now);
    // Moving between the grid and its own cell editor is inside on both sides, so neither event
    // runs.
    if (!was && is) control_events::fire(OnEnter, this);
    if (was && !is) control_events::fireExit(OnExit, this);
}

// Finds a column by field name, ignoring letter case. The first match wins; a null grid or an
// unknown name gives -1.
int IndiceCol(const TDBGrid* grid, const QString& fieldName)
{
    if (!grid) return -1;
    for (int i = 0; i < grid->ColumnCount(); ++i)
        if (grid->Columns(i)->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString GridText(const TDBGrid* grid, const QString& fieldName, bool displayText)
{
    const int column = IndiceCol(grid, fieldName);
    // An unknown column gives an empty text, the same as an empty cell, so callers that must tell
    // them apart need IndiceCol.
    return column < 0 ? QString() : grid->CellText(column, displayText);
}
