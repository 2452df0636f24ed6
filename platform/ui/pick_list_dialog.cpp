/*
 * Fills a read-only table from the request and reports the chosen row through picked_. The OK
 * button and the table's activation both lead to pickCurrent, while Cancel rejects and leaves
 * picked_ at -1. Sorting is not turned on here, so a table row number is also an index into
 * request.rows.
 */
#include "platform/ui/pick_list_dialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TPickListDialog::TPickListDialog(const PickRequest& request, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPesquisa"));
    setWindowTitle(request.title);
    setModal(true);

    table_ = new QTableWidget(static_cast<int>(request.rows.size()), static_cast<int>(request.columns.size()), this);
    table_->setObjectName(QStringLiteral("grdPesquisa"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab then leaves the table for the buttons instead of stepping from cell to cell.
    table_->setTabKeyNavigation(false);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);

    const QFontMetrics fm(table_->font());
    int totalWidth = 0;
    for (int c = 0; c < request.columns.size(); ++c) {
        const PickColumn& column = request.columns.at(c);
        auto* header = new QTableWidgetItem(column.title);
        table_->setHorizontalHeaderItem(c, header);
        // The wider of title and content wins: with a 7-pixel zero, width 10 needs 82 pixels, but
        // a 90-pixel title makes it 106.
        int width = fm.horizontalAdvance(column.title) + 16;
        if (column.width > 0) width = std::max(width, fm.horizontalAdvance(QLatin1Char('0')) * column.width + 12);
        table_->setColumnWidth(c, width);
        totalWidth += width;
    }
    for (int r = 0; r < request.rows.size(); ++r) {
        const QStringList& row = request.rows.at(r);
        for (int c = 0; c < request.columns.size(); ++c) {
            // A row with fewer texts than columns is filled up with empty cells.
            auto* item = new QTableWidgetItem(c < row.size() ? row.at(c) : QString());
            item->setTextAlignment(request.columns.at(c).alignment | Qt::AlignVCenter);
            table_->setItem(r, c, item);
        }
    }
    if (!request.rows.isEmpty()) {
        // The clamp needs at least one row, or its upper bound of -1 would lie below 0. With 5
        // rows, a current of 12 selects row 4.
        const int current = std::clamp(request.current, 0, static_cast<int>(request.rows.size()) - 1);
        table_->setCurrentCell(current, 0);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Selecionar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancelar"));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!request.rows.isEmpty());
    // The list has the keyboard; Enter reaches the dialog through the table's activation.
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &TPickListDialog::pickCurrent);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(table_, &QAbstractItemView::activated, this, &TPickListDialog::pickCurrent);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    // Columns totalling 100 pixels still open at 320; beyond 860 the dialog stops at 900.
    resize(std::clamp(totalWidth + 40, 320, 900), 360);
    table_->setFocus();
}

void TPickListDialog::pickCurrent()
{
    const int row = table_->currentRow();
    // Without a current row the dialog stays open.
    if (row < 0) return;
    // Stored before accept, so the caller finds it once the dialog has closed.
    picked_ = row;
    accept();
}
