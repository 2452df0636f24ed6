/*
 * Connects a control to a named field by looking the field up through the data source on each use
 * and turning the source's signals into two callbacks. OnDataChange is held back while the link
 * itself writes; OnStateChange is not. The link is a child of its control and goes away with it.
 */
#include "platform/ui/field_link.h"

TFieldDataLink::TFieldDataLink(QObject* control) : QObject(control) {}

void TFieldDataLink::SetDataSource(TDataSource* source)
{
    if (source_ == source) return;
    source_ = source;
    // Remembered before the signals are connected, so tornDown can tell a later loss of the set
    // from never having had one.
    lastSet_ = DataSet();
    hadSet_ = lastSet_ != nullptr;
    connectSource();
    dataChange();
    stateChange();
}

void TFieldDataLink::SetFieldName(const QString& name)
{
    fieldName_ = name;
    dataChange();
    stateChange();
}

// A destroyed set clears lastSet_ while hadSet_ stays true, which gives true. A set that was
// merely unbound still leaves lastSet_ valid, so the change is recorded and the control refreshes.
// After a teardown the answer stays true until another set is bound.
bool TFieldDataLink::tornDown()
{
    TClientDataSet* set = DataSet();
    if (!set && hadSet_ && lastSet_.isNull()) return true;
    lastSet_ = set;
    hadSet_ = set != nullptr;
    return false;
}

void TFieldDataLink::stateChange()
{
    if (OnStateChange) OnStateChange();
}

void TFieldDataLink::connectSource()
{
    // Without this, switching sources would leave the old one still driving the control.
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    if (!source_) return;
    connections_ << connect(source_, &TDataSource::dataChanged, this, [this](TField* field) {
        // A null field stands for a change not limited to one field, so it refreshes too.
        if (!field || field == Field()) dataChange();
    });
    connections_ << connect(source_, &TDataSource::currentChanged, this, &TFieldDataLink::dataChange);
    connections_ << connect(source_, &TDataSource::layoutChanged, this, [this] {
        dataChange();
        stateChange();
    });
    connections_ << connect(source_, &TDataSource::dataSetChanged, this, [this] {
        if (tornDown()) return;
        dataChange();
        stateChange();
    });
    connections_ << connect(source_, &TDataSource::stateChanged, this, [this] {
        if (tornDown()) return;
        dataChange();
        stateChange();
    });
    connections_ << connect(source_, &QObject::destroyed, this, [this] { connections_.clear(); });
}

void TFieldDataLink::dataChange()
{
    if (writing_ == 0 && OnDataChange) OnDataChange();
}

TField* TFieldDataLink::Field() const
{
    TClientDataSet* set = DataSet();
    if (!set || !set->Active() || fieldName_.isEmpty()) return nullptr;
    return set->FindField(fieldName_);
}

bool TFieldDataLink::Active() const
{
    const TClientDataSet* set = DataSet();
    return set && set->Active();
}

bool TFieldDataLink::Editing() const
{
    const TClientDataSet* set = DataSet();
    return set && set->IsEditing();
}

bool TFieldDataLink::CanModify() const
{
    const TField* field = Field();
    return field && !field->ReadOnly();
}

bool TFieldDataLink::Edit()
{
    if (!CanModify()) return false;
    if (Editing()) return true;
    // CanModify has found a field, so source_ cannot be null here.
    return source_->Edit();
}

void TFieldDataLink::WriteText(const QString& text)
{
    TField* field = Field();
    if (!field) return;
    // A counter, not a flag: if a handler writes through this link again, it goes 1, 2, 1, 0 and
    // refreshes stay held back until the outer write ends.
    ++writing_;
    try {
        field->SetText(text);
    } catch (...) {
        // Must be undone before rethrowing, or the control would no longer receive OnDataChange.
        --writing_;
        throw;
    }
    --writing_;
}

// Held back in the same way as WriteText; other links to the same field still refresh.
void TFieldDataLink::WriteValue(const QVariant& value)
{
    TField* field = Field();
    if (!field) return;
    ++writing_;
    try {
        field->SetValue(value);
    } catch (...) {
        --writing_;
        throw;
    }
    --writing_;
}
