#pragma once
// The pick list over the record set of a data source.
#include "platform/ui/dialogs.h"

class TDataSource;
class TClientDataSet;

// The rows of a record set as a pick list: its fields (only the visible ones when
// visibleOnly) as columns, titled with their display labels, as wide as their display
// widths, with the texts a bound control would show (display mask applied).
PickRequest BuildPickRequest(TClientDataSet& set, const QString& title, bool visibleOnly);

// Shows the modal pick list over the source's record set, titled with title.
// startAtCurrent: the list opens on the record set's current row (else on its first row).
// visibleOnly: only visible fields are columns.
// Returns true when the user picked a row, which is then the current row; false when
// the user gave up (the current row is unchanged), and false without a list when no
// active record set is bound. A record set being edited is refused with a message.
bool Pesquisar(TDataSource* source, const QString& title, bool startAtCurrent = false, bool visibleOnly = true);
