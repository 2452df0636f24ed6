/*
 * Stands between one record set and the controls bound to it, passing on its signals so that they
 * need not reconnect when the set is swapped. SetDataSet rewires the connections and announces the
 * change, and state changes go through notifyStateChange, which emits the signal before calling
 * OnStateChange.
 */
#include "platform/data/client_data_set.h"

TDataSource::TDataSource(QObject* parent) : QObject(parent) {}

void TDataSource::SetDataSet(TClientDataSet* dataSet)
{
    if (dataSet == dataSet_.data()) return;
    // Left connected, the former set would go on signalling through this source, and its
    // destruction would clear the pointer to its successor.
    for (const QMetaObject::Connection& c : std::as_const(connections_)) disconnect(c);
    connections_.clear();
    dataSet_ = dataSet;
    if (dataSet) {
        connections_ << connect(dataSet, &TClientDataSet::stateChanged, this, [this] { notifyStateChange(); });
        connections_ << connect(dataSet, &TClientDataSet::dataChanged, this, &TDataSource::dataChanged);
        connections_ << connect(dataSet, &TClientDataSet::currentChanged, this, &TDataSource::currentChanged);
        connections_ << connect(dataSet, &TClientDataSet::layoutChanged, this, &TDataSource::layoutChanged);
        // The record set may go first; bound controls then see an inactive source.
        connections_ << connect(dataSet, &QObject::destroyed, this, [this] {
            connections_.clear();
            dataSet_ = nullptr;
            emit dataSetChanged();
            notifyStateChange();
        });
    }
    emit dataSetChanged();
    notifyStateChange();
}

DataSetState TDataSource::State() const { return dataSet_ ? dataSet_->State() : DataSetState::Inactive; }

bool TDataSource::Edit()
{
    TClientDataSet* ds = dataSet_.data();
    if (!ds || !ds->Active()) return false;
    if (ds->IsEditing()) return true;
    if (!autoEdit_) return false;
    ds->Edit();  // an empty record set appends instead
    // The state is asked for again, so a set that did not enter editing gives false.
    return ds->IsEditing();
}

void TDataSource::notifyStateChange()
{
    emit stateChanged();
    if (OnStateChange) OnStateChange(*this);
}
