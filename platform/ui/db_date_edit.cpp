/*
 * Adds date parsing, a calendar popup and a rule for unfinished dates to the bound edit. A typed
 * text is parsed by Date, and writeToField passes on a valid date or a blank while an invalid text
 * stays in the edit alone. The focus hooks protect that text through keepsInvalidText until
 * CheckValidDate rejects it. A day clicked in the calendar first starts the record's edit and then
 * goes through SetDate, so it takes the same way to the field as typing.
 */
#include "platform/ui/db_date_edit.h"
#include "platform/ui/standard_icons.h"

#include "platform/ui/guard.h"
#include "platform/ui/key_route.h"
#include "platform/ui/show_msg.h"

#include "platform/lib/standard_messages.h"

#include <QAction>
#include <QApplication>
#include <QToolButton>
#include <QCalendarWidget>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kFormat = QStringLiteral("dd/MM/yyyy");
// Starts with Sunday and must stay in step with setFirstDayOfWeek in Calendar, as the labels are
// placed by position.
const char* const kWeekdays[] = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
}  // namespace

TDBDateEditPlus::TDBDateEditPlus(QWidget* parent) : TDBEdit(parent)
{
    SetEditMask(QStringLiteral("99/99/9999;1; "));
    setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    QAction* drop = addAction(StandardIcon(this, QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    drop->setObjectName(QStringLiteral("actCalendario"));
    drop->setText(QStringLiteral("Calendário"));
    // The button takes no focus: the calendar opens from the edit with the search keys.
    drop->setShortcuts(SearchKeys());
    // The shortcut works just while this edit has the focus, so several date edits in one window
    // don't compete for the same keys.
    drop->setShortcutContext(Qt::WidgetShortcut);
    drop->setToolTip(QStringLiteral("Calendário (%1)").arg(drop->shortcut().toString(QKeySequence::NativeText)));
    connect(drop, &QAction::triggered, this, &TDBDateEditPlus::DropDown);
    // Has to come after addAction, which creates the tool button that this loop looks for.
    for (QToolButton* button : findChildren<QToolButton*>()) button->setFocusPolicy(Qt::NoFocus);
    connect(this, &QLineEdit::textChanged, this, &TDBDateEditPlus::updateColour);
}

QDate TDBDateEditPlus::Date() const { return QDate::fromString(text(), kFormat); }

// The slashes of the mask don't count as content: "  /  /    " is blank, "1 /  /    " is not.
bool TDBDateEditPlus::IsBlank() const { return Text().remove(u'/').trimmed().isEmpty(); }

void TDBDateEditPlus::SetDate(const QDate& date) { setText(date.isValid() ? date.toString(kFormat) : QString()); }

void TDBDateEditPlus::updateColour()
{
    QPalette p = palette();
    // The plain colour is taken from the application, because this edit's own palette may still
    // hold the blue of an earlier valid date.
    p.setColor(QPalette::Text, Date().isValid() ? QColor(Qt::blue) : QApplication::palette(this).color(QPalette::Text));
    setPalette(p);
}

void TDBDateEditPlus::writeToField()
{
    if (IsBlank()) {
        // A null value clears the field, which is different from leaving it unwritten as below.
        link()->WriteValue(QVariant());
        return;
    }
    const QDate date = Date();
    if (!date.isValid()) return;  // kept in the edit; CheckValidDate rejects it
    const TField* field = Field();
    // A date-time field gets midnight of that day: 05/03/2024 becomes 05/03/2024 00:00.
    if (field && field->DataType() == FieldType::DateTime)
        link()->WriteValue(QDateTime(date, QTime(0, 0)));
    else
        link()->WriteValue(date);
}

// True for a text such as 31/02/2024 while the record is being edited. Once the edit ends it is
// false, and the next focus change shows the field again.
bool TDBDateEditPlus::keepsInvalidText() const { return link()->Editing() && !IsBlank() && !Date().isValid(); }

void TDBDateEditPlus::enterHook()
{
    // The inherited hook calls Refresh, which would replace the unfinished text by the field's
    // value before it could be rejected.
    if (!keepsInvalidText()) TDBEdit::enterHook();
}

void TDBDateEditPlus::exitHook()
{
    if (!keepsInvalidText()) TDBEdit::exitHook();
}

void TDBDateEditPlus::CheckValidDate()
{
    if (IsBlank() || Date().isValid()) return;
    // Comes before the message because MensErro abandons the call, so nothing after it would run.
    if (isVisible() && isEnabled()) setFocus(Qt::OtherFocusReason);
    MensErro(StandardMessages().Msg(QStringLiteral("Data_Inv")).arg(text()), true);
}

QCalendarWidget* TDBDateEditPlus::Calendar()
{
    if (calendar_) return calendar_;
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setObjectName(QStringLiteral("frmCalendario"));
    popup_->setFrameShape(QFrame::Box);
    calendar_ = new QCalendarWidget(popup_);
    calendar_->setObjectName(QStringLiteral("calCalendario"));
    calendar_->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    calendar_->setFirstDayOfWeek(Qt::Sunday);
    calendar_->setGridVisible(true);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setHorizontalHeaderFormat(QCalendarWidget::NoHorizontalHeader);
    // The weekdays are named in full, between the month bar and the days, each in a column
    // wide enough for the longest name.
    auto* names = new QWidget(calendar_);
    names->setObjectName(QStringLiteral("pnlDiasSemana"));
    auto* row = new QGridLayout(names);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(0);
    int widest = 0;
    for (int i = 0; i < 7; ++i) {
        auto* label = new QLabel(QString::fromUtf8(kWeekdays[i]), names);
        label->setAlignment(Qt::AlignCenter);
        row->addWidget(label, 0, i);
        row->setColumnStretch(i, 1);
        widest = std::max(widest, label->sizeHint().width());
    }
    // Seven equal columns with 8 pixels to spare in each: a longest name of 52 pixels gives 7 * 60
    // = 420.
    calendar_->setMinimumWidth(7 * (widest + 8));
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    // The calendar's own column holds the month bar, then the days.
    if (auto* own = qobject_cast<QBoxLayout*>(calendar_->layout()); own && own->count() == 2) {
        own->insertWidget(1, names);
    } else {
        // With any other inner layout the names go above the whole calendar, which is why they are
        // added to the popup before it.
        names->setParent(popup_);
        layout->addWidget(names);
    }
    layout->addWidget(calendar_);
    // The edit starts before SetDate because starting it shows the field anew and would wipe out
    // the picked date. An edit without a field just takes the date; a refused edit leaves the text
    // as it was.
    connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& date) {
        popup_->hide();
        bool editing = true;
        if (Field()) RunGuarded([&] { editing = link()->Edit(); });
        if (editing) SetDate(date);
    });
    return calendar_;
}

void TDBDateEditPlus::DropDown()
{
    QCalendarWidget* calendar = Calendar();
    calendar->setSelectedDate(Date().isValid() ? Date() : QDate::currentDate());
    popup_->adjustSize();
    // The popup is a window of its own, so the edit's lower left corner is turned into screen
    // coordinates.
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    calendar->setFocus();
}
