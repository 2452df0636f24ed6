/*
 * Shows a record set as a table with one row per record and one column per TColumn. A field gives
 * its text only for the current record, so the texts of all rows are gathered into cache_ by
 * walking the set, while the current row is read live. Signals of the data source rebuild the
 * cache and notify the view, and currentRowChanged tells which row is current. Edits go back
 * through setData, only to the current row and only in edit state.
 */
#include "platform/ui/grid_model.h"

#include "platform/ui/db_grid.h"
#include "platform/ui/guard.h"

#include <QSignalBlocker>

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

// Old connections go first so that a former source no longer drives the model. The reload at the
// end also runs for a null source, which empties the table.
void TDataSetModel::setDataSource(TDataSource* source)
{
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    source_ = source;
    if (source_) {
        connections_ << connect(source_, &TDataSource::layoutChanged, this, &TDataSetModel::reload);
        connections_ << connect(source_, &TDataSource::dataSetChanged, this, &TDataSetModel::reload);
        connections_ << connect(source_, &TDataSource::currentChanged, this, [this] {
            if (const TClientDataSet* set = dataSet()) emit currentRowChanged(set->RecNo());
        });
        connections_ << connect(source_, &TDataSource::dataChanged, this, &TDataSetModel::rowDataChanged);
        connections_ << connect(source_, &TDataSource::stateChanged, this, [this] {
            const TClientDataSet* set = dataSet();
            // Back in Browse, an edit has ended and the walk is possible again. Entering Edit or
            // Insert keeps the gathered texts.
            if (set && set->State() == DataSetState::Browse) {
                rebuildCache();
                if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
            }
        });
    }
    reload();
}

void TDataSetModel::setColumns(const QList<TColumn*>& columns)
{
    beginResetModel();
    columns_.clear();
    for (TColumn* c : columns) columns_.append(c);
    // Cached texts are stored by column position, so a new column list makes the old ones useless;
    // they are rebuilt before the views read again.
    rebuildCache();
    endResetModel();
}

void TDataSetModel::reload()
{
    beginResetModel();
    rebuildCache();
    endResetModel();
    // A reset makes the views lose their current cell, so the row is announced again, and only
    // after endResetModel, when indexes are valid.
    if (const TClientDataSet* set = dataSet()) emit currentRowChanged(set->RecNo());
}

// Null covers a closed set, a column out of range and a name the set does not have; callers rely
// on this instead of checking themselves.
TField* TDataSetModel::fieldOf(int column) const
{
    const TClientDataSet* set = dataSet();
    if (!set || !set->Active() || column < 0 || column >= columns_.size() || !columns_.at(column)) return nullptr;
    return set->FindField(columns_.at(column)->FieldName());
}

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    const TClientDataSet* set = dataSet();
    return parent.isValid() || !set || !set->Active() ? 0 : set->RecordCount();
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Reads every field text of every record, so 1000 records with 3 columns cost 3000 reads. Keep
// this in mind before calling it from more places.
void TDataSetModel::rebuildCache()
{
    TClientDataSet* set = dataSet();
    if (!set || !set->Active()) {
        cache_.clear();
        return;
    }
    // Rows other than the one being edited do not change while it is edited; the walk
    // would store it, so the texts gathered before stay.
    if (set->IsEditing()) return;
    RunGuarded([&] {
        const int saved = set->RecNo();
        // Keeps the set from emitting signals as the walk moves its current record. It stays in
        // force until the lambda ends, so the move back is silent too.
        QSignalBlocker silence(set);
        // Collected aside and assigned only after a complete walk, so cache_ does not hold half a
        // set.
        QList<QStringList> rows;
        try {
            for (int row = 0; row < set->RecordCount(); ++row) {
                set->SetRecNo(row);
                QStringList texts;
                for (int c = 0; c < columns_.size(); ++c) {
                    const TField* f = fieldOf(c);
                    // A missing field still adds an empty text, which keeps the later columns in
                    // their places.
                    texts << (f ? f->DisplayText() : QString());
                }
                rows << texts;
            }
        } catch (...) {
            // The user's row is restored on failure as well; a negative number means there was no
            // current record to return to. The emptied cache makes cellText format raw values
            // instead.
            if (saved >= 0) set->SetRecNo(saved);
            cache_.clear();
            throw;
        }
        if (saved >= 0) set->SetRecNo(saved);
        cache_ = rows;
    });
}

void TDataSetModel::rowDataChanged()
{
    const TClientDataSet* set = dataSet();
    if (!set || set->RecNo() < 0 || set->RecNo() >= rowCount()) return;
    // During an edit the cache is left alone; the current row is read live anyway, so announcing
    // it is enough.
    if (set->State() == DataSetState::Browse) rebuildCache();
    emit dataChanged(index(set->RecNo(), 0), index(set->RecNo(), columnCount() - 1));
}

QString TDataSetModel::cellText(int row, int column) const
{
    const TClientDataSet* set = dataSet();
    const TField* f = fieldOf(column);
    if (!set || !f) return QString();
    QString text;
    // Only the current record can be asked for its display text directly, which also shows changes
    // not yet stored.
    if (row == set->RecNo()) {
        RunGuarded([&] { text = f->DisplayText(); });
        return text;
    }
    // The row being inserted has no gathered texts and shifts the rows after it.
    int cached = row;
    // Example: 5 cached rows and a record inserted at row 2 make 6 records. Rows 0 and 1 use their
    // own entries, row 3 uses entry 2 and row 5 uses entry 4; row 2 was answered above.
    if (set->State() == DataSetState::Insert && cache_.size() + 1 == set->RecordCount()) {
        if (row > set->RecNo()) --cached;
    } else if (cache_.size() != set->RecordCount()) {
        // The sizes disagree for another reason, so positions cannot be matched and the raw value
        // is used.
        cached = -1;
    }
    if (cached >= 0 && cached < cache_.size() && column < cache_.at(cached).size()) return cache_.at(cached).at(column);
    // Formats by data type alone, without the field's DisplayText, so the text may differ from the
    // cached one.
    return TField::formatValue(set->rowValue(row, f->Index()), f->DataType());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return QVariant();
    switch (role) {
    case Qt::DisplayRole: return cellText(index.row(), index.column());
    case Qt::EditRole: {
        const TClientDataSet* set = dataSet();
        const TField* f = fieldOf(index.column());
        // The edit text exists only for the current record; other rows give their display text for
        // this role too.
        if (!f || !set || index.row() != set->RecNo()) return cellText(index.row(), index.column());
        QString text;
        RunGuarded([&] { text = f->Text(false); });
        return text;
    }
    case Qt::TextAlignmentRole: {
        const TField* f = fieldOf(index.column());
        const bool numeric = f && (f->DataType() == FieldType::Integer || f->DataType() == FieldType::Float);
        return QVariant::fromValue(Qt::Alignment((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    default: return QVariant();
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Vertical) {
        // The row header marks only the current record: "*" while inserting, "I" while editing, a
        // triangle otherwise.
        const TClientDataSet* set = dataSet();
        if (set && section == set->RecNo()) {
            if (set->State() == DataSetState::Insert) return QStringLiteral("*");
            if (set->State() == DataSetState::Edit) return QStringLiteral("I");
            return QStringLiteral("\u25B6");
        }
        return QString();
    }
    if (section < 0 || section >= columns_.size() || !columns_.at(section)) return QVariant();
    const TColumn* column = columns_.at(section);
    // The column's own title wins, then the field's label; the bare field name remains when the
    // field cannot be found, for example while the set is closed.
    if (!column->Title().isEmpty()) return column->Title();
    const TField* f = fieldOf(section);
    return f ? f->DisplayLabel() : column->FieldName();
}

// Both the field and the column can forbid editing. The grid's own ReadOnly is not looked at here.
bool TDataSetModel::columnEditable(int column) const
{
    const TField* f = fieldOf(column);
    return f && !f->ReadOnly() && column < columns_.size() && columns_.at(column) && !columns_.at(column)->ReadOnly();
}

// Flags depend on the column alone, so cells outside the current row are also marked editable;
// setData is what turns those rows away.
Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (columnEditable(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TClientDataSet* set = dataSet();
    TField* f = fieldOf(index.column());
    if (role != Qt::EditRole || !set || !f || index.row() != set->RecNo() || !set->IsEditing()) return false;
    const QString text = value.toString();
    if (text == f->Text(false)) return true;  // an untouched cell writes nothing
    // No dataChanged is emitted here; the view hears of the new text through rowDataChanged when
    // the source reports it.
    return RunGuarded([&] { f->SetText(text); });
}
