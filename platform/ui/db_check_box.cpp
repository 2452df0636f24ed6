/*
 * Ties a check box to a field through a TFieldDataLink. Data changes arrive in Refresh, which sets
 * the tick from the field's text; a user's toggle goes through nextCheckState, which writes the
 * matching text and then refreshes from the field.
 */
#include "platform/ui/db_check_box.h"

#include "platform/ui/guard.h"

#include <QFocusEvent>

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent), link_(new TFieldDataLink(this))
{
    link_->OnDataChange = [this] { Refresh(); };
    // stateChanged also fires when Refresh moves the tick, so OnClick runs for data changes as
    // well as for clicks.
    connect(this, &QCheckBox::stateChanged, this, [this] { control_events::fire(OnClick, this); });
}

void TDBCheckBox::SetValueChecked(const QString& value)
{
    checked_ = value;
    Refresh();
}

void TDBCheckBox::SetValueUnchecked(const QString& value)
{
    unchecked_ = value;
    Refresh();
}

void TDBCheckBox::Refresh()
{
    const TField* field = link_->Field();
    if (!field && link_->FieldName().isEmpty()) return;  // not bound: a plain check box
    // Any text other than checked_, and a bound name without a field, shows as unticked.
    const bool on = field && field->AsString().compare(checked_, Qt::CaseInsensitive) == 0;
    setChecked(on);
}

void TDBCheckBox::nextCheckState()
{
    if (link_->FieldName().isEmpty() || !link_->DataSource()) {
        QCheckBox::nextCheckState();
        return;
    }
    // If the edit is refused or throws, the Refresh below puts the tick back to the field's value.
    RunGuarded([this] {
        if (!link_->Edit()) return;
        const bool on = !isChecked();
        link_->WriteText(on ? checked_ : unchecked_);
        setChecked(on);
    });
    // Whatever was stored decides the tick (a set-text handler may store something else).
    Refresh();
    // Inside a click Qt holds back the change notice until told.
    checkStateSet();
}

void TDBCheckBox::focusInEvent(QFocusEvent* event)
{
    QCheckBox::focusInEvent(event);
    if (control_events::movesBetweenControls(event)) control_events::fire(OnEnter, this);
}

void TDBCheckBox::focusOutEvent(QFocusEvent* event)
{
    QCheckBox::focusOutEvent(event);
    // A box that loses the focus because it was hidden runs no exit check.
    if (control_events::movesBetweenControls(event) && isVisible()) control_events::fireExit(OnExit, this);
}
