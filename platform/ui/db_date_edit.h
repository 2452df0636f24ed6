#pragma once
// A date edit bound to a date field: dd/MM/yyyy typed (the slashes come by themselves)
// or picked from a calendar, blank allowed. A complete valid date is written to the field
// as a date only (no time of day); a blank text clears the field; an incomplete or
// impossible date is kept in the edit and not written (also when the focus leaves or comes
// back, until the record is shown anew), and CheckValidDate rejects it.
// A valid date is drawn in blue. The calendar button never takes the focus.
#include "platform/ui/db_edit.h"

#include <QDate>

class QCalendarWidget;
class QFrame;

class TDBDateEditPlus : public TDBEdit {
    Q_OBJECT
public:
    explicit TDBDateEditPlus(QWidget* parent = nullptr);

    // The date shown; null when the text is blank or no valid date.
    QDate Date() const;
    void SetDate(const QDate& date);
    bool IsBlank() const;

    // Rejects a text that is not blank and no valid date: shows an error, puts the focus
    // here and abandons (EAbort).
    void CheckValidDate();

    // The calendar popup (created on first use) and opening it.
    QCalendarWidget* Calendar();
    void DropDown();

protected:
    void writeToField() override;
    void enterHook() override;
    void exitHook() override;

private:
    void updateColour();
    // A typed text that is no date, kept for CheckValidDate while the record is edited.
    bool keepsInvalidText() const;
    QFrame* popup_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
};
