#pragma once
// The screen's record sets and data sources, created under their names.
class QObject;
class TClientDataSet;
class TDataSource;

TClientDataSet* newDataSet(QObject* owner, const char* name);
// A data source over the record set; a list only picked from is never edited (autoEdit false).
TDataSource* newDataSource(QObject* owner, const char* name, TClientDataSet* dataSet, bool autoEdit = true);
