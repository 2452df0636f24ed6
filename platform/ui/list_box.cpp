/*
 * Wraps QListWidget with index-based access that tolerates an index out of range, and passes
 * clicks and focus changes on to the event members. Selection and current item are changed
 * separately, and a counter lets update blocks nest.
 */
#include "platform/ui/list_box.h"

#include <QFocusEvent>

TListBox::TListBox(QWidget* parent) : QListWidget(parent)
{
    SetMultiSelect(true);
    // Every entry is one line of text in the list's font: laid out from the first entry's
    // size instead of measuring and shaping each one (thousands of reports).
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemClicked, this, [this] { control_events::fire(OnClick, this); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { control_events::fire(OnDblClick, this); });
}

QString TListBox::Items(int index) const
{
    const QListWidgetItem* it = item(index);
    return it ? it->text() : QString();
}

QStringList TListBox::ItemsList() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i) out << item(i)->text();
    return out;
}

void TListBox::Add(const QString& text) { addItem(text); }

// takeItem hands ownership to the caller, so the entry must be deleted here; for a bad index it
// returns null, and deleting that does nothing.
void TListBox::Delete(int index) { delete takeItem(index); }

bool TListBox::Selected(int index) const
{
    const QListWidgetItem* it = item(index);
    return it && it->isSelected();
}

void TListBox::SetSelected(int index, bool on)
{
    if (QListWidgetItem* it = item(index)) it->setSelected(on);
}

void TListBox::SetItemIndex(int index)
{
    // An index out of range leaves no current item. NoUpdate keeps the selected entries as they
    // are in both cases.
    if (index < 0 || index >= count()) {
        setCurrentRow(-1, QItemSelectionModel::NoUpdate);
        return;
    }
    setCurrentRow(index, QItemSelectionModel::NoUpdate);
}

void TListBox::SetMultiSelect(bool on)
{
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TListBox::BeginUpdate()
{
    // Only the outermost call switches redrawing off: after two BeginUpdate calls, the first
    // EndUpdate leaves the counter at 1 and redrawing stays held back.
    if (updating_++ == 0) setUpdatesEnabled(false);
}

void TListBox::EndUpdate()
{
    // A surplus EndUpdate is ignored, so the counter never drops below zero.
    if (updating_ > 0 && --updating_ == 0) setUpdatesEnabled(true);
}

void TListBox::focusInEvent(QFocusEvent* event)
{
    QListWidget::focusInEvent(event);
    if (control_events::movesBetweenControls(event)) control_events::fire(OnEnter, this);
}

void TListBox::focusOutEvent(QFocusEvent* event)
{
    QListWidget::focusOutEvent(event);
    // Focus lost because the list is being hidden does not run OnExit.
    if (control_events::movesBetweenControls(event) && isVisible()) control_events::fireExit(OnExit, this);
}
