/*
 * Walks a record set by moving its current row, then puts the position back, also when a visit
 * throws.
 */
#include "platform/ui/data_rows.h"

#include "platform/lib/errors.h"

#include <QSignalBlocker>

void ForEachRow(TClientDataSet& set, const std::function<void(int row)>& visit, const QString& editingMessage)
{
    if (!set.Active()) return;
    if (set.IsEditing()) throw EErp(editingMessage);
    const int saved = set.RecNo();
    // Counted once, so visit must not add or delete rows.
    const int count = set.RecordCount();
    QSignalBlocker silence(&set);
    try {
        for (int row = 0; row < count; ++row) {
            set.SetRecNo(row);
            visit(row);
        }
    } catch (...) {
        // Runs before the blocker is released, so this move is silent too.
        if (saved >= 0) set.SetRecNo(saved);
        throw;
    }
    if (saved >= 0) set.SetRecNo(saved);
}

void GoToRow(TClientDataSet& set, int row)
{
    // Choosing the current row again does nothing, so a pending edit there stays open.
    if (row >= 0 && row < set.RecordCount() && row != set.RecNo()) set.SetRecNo(row);
}
