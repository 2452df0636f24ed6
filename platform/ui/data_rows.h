#pragma once
// Reading every row of a record set for a list or a listing. Only a field's own texts
// (with its get-text handler) know how a value is shown, and they read the current row,
// so the walk moves the current row; signals are held back meanwhile and the row that
// was current is current again afterwards, so bound controls never see the walk.
#include "platform/data/client_data_set.h"

#include <functional>

// Visits every row in order. The record set must not be editing (a move would store the
// row): throws EErp with the given message then.
void ForEachRow(TClientDataSet& set, const std::function<void(int row)>& visit, const QString& editingMessage);

// Makes a row current without the walk's silence (posting a pending edit first).
void GoToRow(TClientDataSet& set, int row);
