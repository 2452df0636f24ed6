#include "platform/data/client_data_set.h"

#include "platform/lib/errors.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>
#include <algorithm>
#include <deque>
#include <map>
#include <numeric>

namespace {

struct RowData {
    quint64 id = 0;
    QVariantList values;
};

bool sameRow(const QVariantList& a, const QVariantList& b)
{
    if (a.size() != b.size()) return false;
    for (int i = 0; i < a.size(); ++i)
        if (!sameValue(a[i], b[i])) return false;
    return true;
}

// The text of a value; a string is not copied.
const QString& textOf(const QVariant& v, QString& scratch)
{
    if (v.metaType().id() == QMetaType::QString) return *static_cast<const QString*>(v.constData());
    scratch = v.toString();
    return scratch;
}

// Rows are inserted where the current row is, often the first: a deque takes that
// without moving every other row.
using Rows = std::deque<RowData>;

int indexOfId(const Rows& rows, quint64 id)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id) return static_cast<int>(i);
    return -1;
}

bool isNullKey(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Every text that a case-insensitive compare finds equal folds to the same text here
// (code point by code point, as that compare folds); found rows are still checked with it.
void appendFolded(QString& out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c))
            c = QChar::ReplacementCharacter;
        c = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(static_cast<char16_t>(c)));
        }
    }
}

// One text per combination of key values: each value is marked null or given with its
// length, so no two combinations run together.
QString keyText(const QVariantList& values, const QList<int>& fields, bool fold)
{
    QString key;
    QString scratch;
    for (const int f : fields) {
        const QVariant& v = values[f];
        if (isNullKey(v)) {
            key.append(QLatin1String("\x01;"));
            continue;
        }
        const QString& text = textOf(v, scratch);
        key.append(QString::number(text.size()));
        key.append(QLatin1Char(':'));
        if (fold) appendFolded(key, text);
        else key.append(text);
    }
    return key;
}

}  // namespace

// The rows by the text of their key values, for look-ups on text fields: a send per
// row of a long list looks up each row first, which must not cost a pass over them all.
// Built at the second look-up on the same keys since the rows were last replaced, and
// kept in step with every row stored, inserted or removed after that.
struct KeyIndex {
    QList<int> fields;
    bool fold = false;
    bool built = false;
    QHash<QString, QVarLengthArray<quint64, 1>> ids;

    void add(const RowData& row)
    {
        if (built) ids[keyText(row.values, fields, fold)].append(row.id);
    }
    void remove(const RowData& row)
    {
        if (!built) return;
        auto it = ids.find(keyText(row.values, fields, fold));
        if (it == ids.end()) return;
        QVarLengthArray<quint64, 1>& list = it.value();
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i] == row.id) {
                list.remove(i);
                break;
            }
        if (list.isEmpty()) ids.erase(it);
    }
    void build(const Rows& rows)
    {
        built = true;
        ids.clear();
        ids.reserve(static_cast<qsizetype>(rows.size()));
        for (const RowData& row : rows) add(row);
    }
};

// Rows carry an id that survives edits, so the change log can compare each row with
// its base (as of the last load or merge) instead of replaying operations: an edit
// back to the original, an insert later deleted or a modify later deleted then fall
// out naturally.
struct TClientDataSet::Impl {
    // A pending change of a row: the order of its first change, and whether the row is in
    // the base and in the rows (known when it is noted, so a send of one row among many
    // does not search them all for it).
    struct Change {
        quint64 seq = 0;
        bool inBase = false;
        bool inRows = false;
    };
    Rows rows;
    Rows base;
    std::map<quint64, Change> changes;  // by row id
    std::vector<std::unique_ptr<TField>> retired;  // dropped by a reload; kept so no pointer dangles
    QVariantList buffer;                           // values of the row being edited or inserted
    quint64 insertingId = 0;                       // row being inserted and not yet posted
    quint64 nextId = 1;
    quint64 nextSeq = 1;
    bool modified = false;
    std::vector<KeyIndex> indexes;
    // The field list of the last load, as the packet held it: a reload with this very list
    // (a reader of packets keeps the lists it reads) keeps the fields as they are.
    QList<FieldDef> loadedDefs;

    void indexAdd(const RowData& row)
    {
        for (KeyIndex& k : indexes) k.add(row);
    }
    void indexRemove(const RowData& row)
    {
        for (KeyIndex& k : indexes) k.remove(row);
    }
    // Puts row r of rows into base after the nearest row before it that base holds, so
    // base keeps the order of rows.
    void putInBase(int r)
    {
        int at = 0;
        for (int i = r - 1; i >= 0; --i) {
            const int pb = indexOfId(base, rows[i].id);
            if (pb >= 0) {
                at = pb + 1;
                break;
            }
        }
        base.insert(base.begin() + at, rows[r]);
    }
};

TClientDataSet::TClientDataSet(QObject* parent) : QObject(parent), d_(std::make_unique<Impl>()) {}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::setState(DataSetState state)
{
    if (state_ == state) return;
    state_ = state;
    emit stateChanged();
}

void TClientDataSet::setCurrent(int index, bool bof, bool eof)
{
    const bool moved = index != current_;
    current_ = index;
    bof_ = bof;
    eof_ = eof;
    if (moved) emit currentChanged();
}

void TClientDataSet::checkActive() const
{
    if (!Active()) throw EDataSetError(QStringLiteral("O conjunto de dados não está aberto."));
}

// ---- content ---------------------------------------------------------------

void TClientDataSet::LoadPacket(const DataPacket& packet)
{
    // Everything is checked and built aside first, so a bad packet leaves the content as it was.
    // The list loaded now, loaded again, gives the same fields: adopting each def again changes none.
    const bool sameDefs = !packet.fields.isEmpty() && packet.fields.constData() == d_->loadedDefs.constData() &&
                          packet.fields.size() == d_->loadedDefs.size() && fields_.size() == size_t(packet.fields.size());
    // The names of a reload with the very names loaded now were checked when those were.
    const bool sameNames = sameDefs || (fields_.size() == size_t(packet.fields.size()) &&
                                        std::equal(fields_.begin(), fields_.end(), packet.fields.begin(),
                                                   [](const std::unique_ptr<TField>& f, const FieldDef& d) { return f->FieldName() == d.name; }));
    QSet<QString> names;
    for (qsizetype i = sameNames ? packet.fields.size() : 0; i < packet.fields.size(); ++i) {
        const FieldDef& f = packet.fields[i];
        if (f.name.trimmed().isEmpty()) throw EPacketError(QStringLiteral("Pacote de dados inválido: campo sem nome"));
        const QString upper = f.name.toUpper();
        if (names.contains(upper)) throw EPacketError(QStringLiteral("Pacote de dados inválido: campo %1 repetido").arg(f.name));
        names.insert(upper);
    }
    Rows rows;
    quint64 nextId = d_->nextId;
    for (const QVariantList& src : packet.rows) {
        if (src.size() != packet.fields.size())
            throw EPacketError(QStringLiteral("Pacote de dados inválido: linha com número de valores diferente do de campos"));
        RowData row{nextId++, {}};
        // A packet read from text holds its values in their types' forms already: the row shares them.
        bool inForm = true;
        for (qsizetype i = 0; i < src.size() && inForm; ++i) inForm = isNormalValue(src[i], packet.fields[i].type);
        if (inForm) {
            row.values = src;
            rows.push_back(std::move(row));
            continue;
        }
        row.values.reserve(src.size());
        for (int i = 0; i < src.size(); ++i) {
            bool ok = true;
            row.values.append(normalizeValue(src[i], packet.fields[i].type, &ok));
            if (!ok)
                throw EPacketError(
                    QStringLiteral("Pacote de dados inválido: valor de tipo errado no campo %1").arg(packet.fields[i].name));
        }
        rows.push_back(std::move(row));
    }

    if (!sameDefs) {
        // Fields of the same name keep their objects: handlers and bound controls stay attached.
        std::vector<std::unique_ptr<TField>> fields;
        auto take = [](std::vector<std::unique_ptr<TField>>& from, const QString& name) -> std::unique_ptr<TField> {
            for (auto& f : from)
                if (f && f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return std::move(f);
            return nullptr;
        };
        for (const FieldDef& def : packet.fields) {
            std::unique_ptr<TField> f = take(fields_, def.name);
            if (!f) f = take(d_->retired, def.name);
            if (f) f->adoptDef(def);
            else f = std::make_unique<TField>(this, def);
            f->index_ = static_cast<int>(fields.size());
            fields.push_back(std::move(f));
        }
        for (auto& f : fields_)
            if (f) {
                f->index_ = -1;
                d_->retired.push_back(std::move(f));
            }
        std::erase(d_->retired, nullptr);
        fields_ = std::move(fields);
        d_->loadedDefs = packet.fields;
    }
    table_ = packet.table;
    d_->nextId = nextId;
    d_->base = rows;
    d_->rows = std::move(rows);
    d_->indexes.clear();
    d_->changes.clear();
    d_->buffer.clear();
    d_->insertingId = 0;
    d_->modified = false;
    current_ = d_->rows.empty() ? -1 : 0;
    bof_ = true;
    eof_ = d_->rows.empty();
    // A load replaces the content wholesale, like a close and reopen: observers hear a state
    // change even when the record set was browsing before, after the new rows are in place.
    state_ = DataSetState::Browse;
    emit layoutChanged();
    emit currentChanged();
    emit stateChanged();
}

void TClientDataSet::SetData(const QJsonValue& packetJson) { LoadPacket(DataPacket::fromJson(packetJson)); }

DataPacket TClientDataSet::Data() const
{
    DataPacket p;
    p.table = table_;
    for (const auto& f : fields_) p.fields.append(f->Def());
    for (const RowData& r : d_->rows)
        if (r.id != d_->insertingId) p.rows.append(r.values);
    return p;
}

void TClientDataSet::Close()
{
    for (auto& f : fields_) {
        f->index_ = -1;
        d_->retired.push_back(std::move(f));
    }
    fields_.clear();
    d_->loadedDefs.clear();
    table_.clear();
    d_->rows.clear();
    d_->base.clear();
    d_->indexes.clear();
    d_->changes.clear();
    d_->buffer.clear();
    d_->insertingId = 0;
    d_->modified = false;
    current_ = -1;
    bof_ = eof_ = true;
    setState(DataSetState::Inactive);
    emit layoutChanged();
    emit currentChanged();
}

TField* TClientDataSet::FindField(const QString& name) const
{
    for (const auto& f : fields_)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TField* TClientDataSet::FieldByName(const QString& name) const
{
    TField* f = FindField(name);
    if (!f) throw EDataSetError(QStringLiteral("Campo %1 não encontrado.").arg(name));
    return f;
}

// ---- navigation ------------------------------------------------------------

bool TClientDataSet::IsEmpty() const { return d_->rows.empty(); }

int TClientDataSet::RecordCount() const { return static_cast<int>(d_->rows.size()); }

void TClientDataSet::First()
{
    checkActive();
    if (IsEditing()) Post();
    const bool empty = IsEmpty();
    setCurrent(empty ? -1 : 0, true, empty);
}

void TClientDataSet::Next()
{
    checkActive();
    if (IsEditing()) Post();
    if (current_ + 1 < RecordCount()) setCurrent(current_ + 1, false, false);
    else {
        eof_ = true;
        bof_ = IsEmpty();
    }
}

void TClientDataSet::Prior()
{
    checkActive();
    if (IsEditing()) Post();
    if (current_ > 0) setCurrent(current_ - 1, false, false);
    else {
        bof_ = true;
        eof_ = IsEmpty();
    }
}

void TClientDataSet::Last()
{
    checkActive();
    if (IsEditing()) Post();
    setCurrent(RecordCount() - 1, IsEmpty(), true);
}

void TClientDataSet::SetRecNo(int index)
{
    checkActive();
    if (IsEditing()) Post();
    if (index < 0 || index >= RecordCount())
        throw EDataSetError(QStringLiteral("Registro %1 inexistente.").arg(index + 1));
    setCurrent(index, false, false);
}

// ---- editing ---------------------------------------------------------------

bool TClientDataSet::Modified() const { return IsEditing() && d_->modified; }

void TClientDataSet::Edit()
{
    checkActive();
    if (IsEditing()) return;
    if (IsEmpty()) {
        Append();
        return;
    }
    d_->buffer = d_->rows[current_].values;
    d_->modified = false;
    setState(DataSetState::Edit);
}

void TClientDataSet::Insert()
{
    checkActive();
    if (IsEditing()) Post();
    beginInsert(current_ < 0 ? 0 : current_);
}

void TClientDataSet::Append()
{
    checkActive();
    if (IsEditing()) Post();
    beginInsert(RecordCount());
}

void TClientDataSet::beginInsert(int position)
{
    RowData row{d_->nextId++, QVariantList(FieldCount())};
    d_->rows.insert(d_->rows.begin() + position, row);
    d_->indexAdd(row);
    d_->insertingId = row.id;
    d_->buffer = row.values;
    d_->modified = false;
    current_ = position;
    bof_ = eof_ = false;
    setState(DataSetState::Insert);
    emit layoutChanged();
    emit currentChanged();
    // Default values written here are not a modification of the user's.
    if (OnNewRecord) OnNewRecord(*this);
    d_->modified = false;
    if (AfterInsert) AfterInsert(*this);
}

void TClientDataSet::Post()
{
    if (!IsEditing()) return;
    if (BeforePost) BeforePost(*this);
    if (!IsEditing()) return;  // the handler settled the row itself
    storeEdit();
    if (AfterPost) AfterPost(*this);
}

void TClientDataSet::storeEdit()
{
    RowData& row = d_->rows[current_];
    d_->indexRemove(row);
    row.values = d_->buffer;
    d_->indexAdd(row);
    const quint64 id = row.id;
    const bool inserted = id == d_->insertingId;
    d_->buffer.clear();
    d_->insertingId = 0;
    d_->modified = false;
    noteChange(id, current_, inserted);
    setState(DataSetState::Browse);
}

void TClientDataSet::Cancel()
{
    if (IsEditing()) discardEdit();
}

void TClientDataSet::discardEdit()
{
    const bool inserting = state_ == DataSetState::Insert;
    if (inserting) {
        const int at = indexOfId(d_->rows, d_->insertingId);
        if (at >= 0) {
            d_->indexRemove(d_->rows[at]);
            d_->rows.erase(d_->rows.begin() + at);
        }
        const bool empty = IsEmpty();
        current_ = empty ? -1 : std::min(current_, RecordCount() - 1);
        bof_ = eof_ = empty;
    }
    d_->buffer.clear();
    d_->insertingId = 0;
    d_->modified = false;
    setState(DataSetState::Browse);
    if (inserting) {
        emit layoutChanged();
        emit currentChanged();
    } else {
        emit dataChanged(nullptr);
    }
}

void TClientDataSet::Delete()
{
    checkActive();
    if (state_ == DataSetState::Insert) {
        // The row being inserted was never stored: removing it is cancelling it.
        discardEdit();
        return;
    }
    if (state_ == DataSetState::Edit) discardEdit();
    if (IsEmpty()) throw EDataSetError(QStringLiteral("Não há registro para excluir."));
    const quint64 id = d_->rows[current_].id;
    d_->indexRemove(d_->rows[current_]);
    d_->rows.erase(d_->rows.begin() + current_);
    noteChange(id, -1, false);
    const bool empty = IsEmpty();
    current_ = empty ? -1 : std::min(current_, RecordCount() - 1);
    bof_ = eof_ = empty;
    emit layoutChanged();
    emit currentChanged();
    if (AfterDelete) AfterDelete(*this);
}

QVariant TClientDataSet::rowValue(int row, int fieldIndex) const
{
    if (row < 0 || row >= RecordCount() || fieldIndex < 0 || fieldIndex >= FieldCount()) return QVariant();
    if (row == current_ && IsEditing()) return d_->buffer.value(fieldIndex);
    return d_->rows[row].values.value(fieldIndex);
}

QVariant TClientDataSet::valueAt(int fieldIndex) const { return rowValue(current_, fieldIndex); }

void TClientDataSet::setValueAt(int fieldIndex, const QVariant& value)
{
    if (fieldIndex < 0 || fieldIndex >= FieldCount()) throw EDataSetError(QStringLiteral("Campo inexistente."));
    TField* field = fields_[fieldIndex].get();
    if (!IsEditing())
        throw EDataSetError(
            QStringLiteral("O registro não está em edição; não é possível alterar o campo %1.").arg(field->FieldName()));
    bool ok = true;
    const QVariant v = normalizeValue(value, field->DataType(), &ok);
    if (!ok)
        throw EDataSetError(QStringLiteral("Valor inválido para %1: \"%2\".").arg(field->DisplayLabel(), value.toString()));
    if (sameValue(d_->buffer[fieldIndex], v) && d_->buffer[fieldIndex].metaType() == v.metaType()) return;
    d_->buffer[fieldIndex] = v;
    d_->modified = true;
    emit dataChanged(field);
}

// ---- change log ------------------------------------------------------------

void TClientDataSet::noteChange(quint64 rowId, int r, bool inserted)
{
    // A row inserted since the last load or merge is not in the base.
    const auto known = d_->changes.find(rowId);
    const bool inBase = known != d_->changes.end() ? known->second.inBase : !inserted && indexOfId(d_->base, rowId) >= 0;
    const int b = inBase ? indexOfId(d_->base, rowId) : -1;
    if (!logChanges_) {
        // Unlogged changes go straight into the base data.
        if (r >= 0 && b >= 0) d_->base[b].values = d_->rows[r].values;
        else if (b >= 0) d_->base.erase(d_->base.begin() + b);
        else if (r >= 0) d_->putInBase(r);
        d_->changes.erase(rowId);
        return;
    }
    bool changed = false;
    if (b >= 0 && r >= 0) changed = !sameRow(d_->base[b].values, d_->rows[r].values);
    else changed = b >= 0 || r >= 0;
    if (!changed) {
        d_->changes.erase(rowId);
        return;
    }
    const auto [entry, added] =
        d_->changes.try_emplace(rowId, Impl::Change{.seq = d_->nextSeq, .inBase = inBase, .inRows = r >= 0});
    if (added) ++d_->nextSeq;
    else entry->second.inRows = r >= 0;
}

int TClientDataSet::ChangeCount() const { return static_cast<int>(d_->changes.size()); }

Delta TClientDataSet::GetDelta() const
{
    Delta delta;
    delta.table = table_;
    delta.fields.reserve(FieldCount());
    for (const auto& f : fields_) delta.fields.append(f->Def());
    std::vector<std::pair<quint64, quint64>> order;  // (seq, id)
    for (const auto& [id, change] : d_->changes) order.emplace_back(change.seq, id);
    std::sort(order.begin(), order.end());
    // With the row's key known, an update names the key and the fields it changes only (their
    // values before and after): the server matches those and leaves the rest as stored.
    // Without a key every field travels, as the server then needs them to find the row.
    bool keyed = false;
    for (const auto& f : fields_) keyed = keyed || f->Def().key;
    auto toMap = [this](const QVariantList& values) {
        QVariantMap m;
        for (int i = 0; i < FieldCount(); ++i) m.insert(fields_[i]->FieldName(), values.value(i));
        return m;
    };
    for (const auto& [seq, id] : order) {
        const Impl::Change& change = d_->changes.at(id);
        const int b = change.inBase ? indexOfId(d_->base, id) : -1;
        const int r = change.inRows ? indexOfId(d_->rows, id) : -1;
        DeltaRow row;
        if (b >= 0 && r >= 0) {
            row.kind = ChangeKind::Update;
            if (!keyed) {
                row.original = toMap(d_->base[b].values);
                row.current = toMap(d_->rows[r].values);
            } else {
                const QVariantList& before = d_->base[b].values;
                const QVariantList& after = d_->rows[r].values;
                // Compared where they are held: most fields of a row are unchanged.
                static const QVariant kAbsent;
                auto at = [](const QVariantList& values, int i) -> const QVariant& { return i < values.size() ? values[i] : kAbsent; };
                for (int i = 0; i < FieldCount(); ++i) {
                    if (!fields_[i]->Def().key && sameValue(at(before, i), at(after, i))) continue;
                    row.original.insert(fields_[i]->FieldName(), at(before, i));
                    row.current.insert(fields_[i]->FieldName(), at(after, i));
                }
            }
        } else if (b >= 0) {
            row.kind = ChangeKind::Delete;
            row.original = toMap(d_->base[b].values);
        } else if (r >= 0) {
            row.kind = ChangeKind::Insert;
            row.current = toMap(d_->rows[r].values);
        } else {
            continue;
        }
        delta.rows.append(row);
    }
    return delta;
}

void TClientDataSet::MergeChangeLog()
{
    // A merge follows every send of one row: only the changed rows are brought into the
    // base, unless most rows changed. Every other row is in the base already, in order.
    if (d_->changes.size() * 4 > d_->rows.size()) {
        d_->base.clear();
        for (const RowData& r : d_->rows)
            if (r.id != d_->insertingId) d_->base.push_back(r);
        d_->changes.clear();
        return;
    }
    std::vector<int> inserted;  // positions in rows
    for (const auto& [id, change] : d_->changes) {
        const int b = change.inBase ? indexOfId(d_->base, id) : -1;
        const int r = change.inRows ? indexOfId(d_->rows, id) : -1;
        if (b >= 0 && r >= 0) d_->base[b].values = d_->rows[r].values;
        else if (b >= 0) d_->base.erase(d_->base.begin() + b);
        else if (r >= 0 && id != d_->insertingId) inserted.push_back(r);
    }
    // In the order of rows, so the row before each one is in the base already.
    std::sort(inserted.begin(), inserted.end());
    for (const int r : inserted) d_->putInBase(r);
    d_->changes.clear();
}

void TClientDataSet::CancelUpdates()
{
    if (!Active()) return;
    if (IsEditing()) discardEdit();
    const quint64 currentId = current_ >= 0 ? d_->rows[current_].id : 0;
    d_->rows = d_->base;
    d_->indexes.clear();
    d_->changes.clear();
    int at = indexOfId(d_->rows, currentId);
    const bool empty = IsEmpty();
    if (at < 0) at = empty ? -1 : std::clamp(current_, 0, RecordCount() - 1);
    current_ = at;
    bof_ = eof_ = empty;
    emit layoutChanged();
    emit currentChanged();
}

// ---- look-up ---------------------------------------------------------------

bool TClientDataSet::Locate(const QString& keyFields, const QVariantList& values, int options)
{
    checkActive();
    QList<int> indexes;
    for (const QString& name : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        indexes.append(FieldByName(name.trimmed())->index_);
    if (indexes.isEmpty() || indexes.size() != values.size())
        throw EDataSetError(QStringLiteral("Pesquisa por \"%1\" com número de valores diferente do de campos.").arg(keyFields));
    if (IsEditing()) Post();

    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool partial = options & loPartialKey;
    QVariantList keys;  // typed once, not per row
    bool allText = true;
    for (int k = 0; k < indexes.size(); ++k) {
        const FieldType type = fields_[indexes[k]]->DataType();
        allText = allText && type == FieldType::String;
        bool ok = true;
        keys.append(type == FieldType::String ? values[k] : normalizeValue(values[k], type, &ok));
        if (!ok) return false;  // no row can hold a value the field cannot take
    }
    QStringList wantText;
    for (const QVariant& k : keys) wantText.append(k.toString());
    // Read in place (rows are shared with the base): a search may run at every send of a long list.
    const Rows& rows = d_->rows;
    auto matches = [&](const RowData& row) {
        for (int k = 0; k < indexes.size(); ++k) {
            const QVariant& have = row.values[indexes[k]];
            const QVariant& want = keys[k];
            bool match;
            if (isNullKey(have) || isNullKey(want)) match = isNullKey(have) && isNullKey(want);
            else if (fields_[indexes[k]]->DataType() == FieldType::String) {
                QString scratch;
                const QString& h = textOf(have, scratch);
                const QString& w = wantText[k];
                match = partial ? h.startsWith(w, cs) : h.size() == w.size() && h.compare(w, cs) == 0;
            } else {
                match = sameValue(have, want);
            }
            if (!match) return false;
        }
        return true;
    };
    auto found = [&](int r) {
        setCurrent(r, false, false);
        return true;
    };

    KeyIndex* index = nullptr;
    if (allText && !partial) {
        const bool fold = cs == Qt::CaseInsensitive;
        for (KeyIndex& k : d_->indexes)
            if (k.fields == indexes && k.fold == fold) index = &k;
        if (!index) d_->indexes.push_back(KeyIndex{.fields = indexes, .fold = fold, .built = false, .ids = {}});
        else if (!index->built) index->build(rows);
    }
    if (index && index->built) {
        QList<int> positions(keys.size());
        std::iota(positions.begin(), positions.end(), 0);
        const auto it = index->ids.constFind(keyText(keys, positions, index->fold));
        if (it == index->ids.constEnd()) return false;
        int first = -1;
        for (const quint64 id : it.value()) {
            const int r = indexOfId(rows, id);
            if (r >= 0 && (first < 0 || r < first) && matches(rows[r])) first = r;
        }
        return first >= 0 ? found(first) : false;
    }
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        if (matches(rows[r])) return found(r);
    return false;
}
