/*
 * Turns a record set into a pick list and moves the set to the row the user picks. The rows are
 * copied as text before the list opens, and only a row index comes back from the dialogs service.
 * That index goes straight to GoToRow, so row i of the request must stay record i of the set.
 */
#include "platform/ui/pesquisar.h"

#include "platform/ui/data_rows.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/picture.h"
#include "platform/lib/standard_messages.h"

namespace {
bool numeric(const TField* field)
{
    return field->DataType() == FieldType::Integer || field->DataType() == FieldType::Float;
}

QString shownText(const TField* field)
{
    // Numbers, fields without a mask and fields with their own OnGetText keep this text.
    const QString text = field->DisplayText();
    // A display mask on a code field shows the code with the separators of its levels.
    if (!field->DisplayFormat().isEmpty() && field->DataType() == FieldType::String && !field->OnGetText)
        return FormatPicture(field->AsString(), field->DisplayFormat());
    return text;
}
}  // namespace

PickRequest BuildPickRequest(TClientDataSet& set, const QString& title, bool visibleOnly)
{
    PickRequest request;
    request.title = title;
    QList<TField*> fields;
    for (int i = 0; i < set.FieldCount(); ++i) {
        TField* field = set.Field(i);
        if (visibleOnly && !field->Visible()) continue;
        fields.append(field);
        PickColumn column;
        column.title = field->DisplayLabel();
        // A mask longer than the field widens the column: display width 8 with a 10-character mask
        // gives 10.
        column.width = field->DisplayFormat().isEmpty() ? field->DisplayWidth()
                                                        : std::max(field->DisplayWidth(), int(field->DisplayFormat().size()));
        column.alignment = numeric(field) ? Qt::AlignRight : Qt::AlignLeft;
        request.columns.append(column);
    }
    ForEachRow(
        set,
        [&](int) {
            QStringList row;
            // Follows the order in which the columns were appended, so cell c belongs to column c.
            for (const TField* field : fields) row.append(shownText(field));
            request.rows.append(row);
        },
        StandardMessages().Msg(QStringLiteral("Pesq_Edicao")));
    return request;
}

bool Pesquisar(TDataSource* source, const QString& title, bool startAtCurrent, bool visibleOnly)
{
    TClientDataSet* set = source ? source->DataSet() : nullptr;
    if (!set || !set->Active()) return false;
    PickRequest request = BuildPickRequest(*set, title, visibleOnly);
    request.current = startAtCurrent && set->RecNo() >= 0 ? set->RecNo() : 0;
    const int row = Dialogs::instance().pick(request);
    // The count is read after the list closes; -1 or a row past the present end leaves the set
    // where it was.
    if (row < 0 || row >= set->RecordCount()) return false;
    GoToRow(*set, row);
    return true;
}
