#pragma once
// The table model of a bound grid: one row per row of the record set, one column per
// grid column. The current row is read live from its fields (so the row being edited
// shows its edit buffer); the other rows show texts gathered by a silent walk whenever
// the record set is browsed, so get-text handlers apply to every row.
#include "platform/data/client_data_set.h"

#include <QAbstractTableModel>
#include <QPointer>

class TColumn;

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject* parent = nullptr);

    void setDataSource(TDataSource* source);
    TDataSource* dataSource() const { return source_; }
    TClientDataSet* dataSet() const { return source_ ? source_->DataSet() : nullptr; }
    void setColumns(const QList<TColumn*>& columns);
    TField* fieldOf(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    bool columnEditable(int column) const;
    void reload();  // everything anew (columns or record set replaced)

signals:
    // The record set made another row current (or its rows were replaced).
    void currentRowChanged(int row);

private:
    void rebuildCache();
    void rowDataChanged();
    QString cellText(int row, int column) const;

    QPointer<TDataSource> source_;
    QList<QPointer<TColumn>> columns_;
    QList<QStringList> cache_;
    QList<QMetaObject::Connection> connections_;
};
