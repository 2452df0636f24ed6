#pragma once
// Page control and its pages. SetActivePage changes the page without running the
// change event, which runs only when the user selects a tab. A disabled page cannot be
// selected by the user (mouse, Ctrl+Tab, arrows, wheel); disabling the active page keeps
// it active, with its content disabled. A page the user selects gets the focus in its
// first input (the tab bar is reached with Tab, not by a click, and keeps the focus while
// the user moves along it with the arrow keys).
#include "platform/ui/control_events.h"

#include <QTabWidget>

class TPageControl;

// Gives the focus to the first input of a page in the keyboard order that can take it
// (enabled and shown); false when there is none.
bool FocusFirstInput(QWidget* page);

class TTabSheet : public QWidget {
    Q_OBJECT
public:
    explicit TTabSheet(QWidget* parent = nullptr);

    TPageControl* PageControl() const;
    int PageIndex() const;
    QString Caption() const;
    void SetCaption(const QString& caption);
    bool Enabled() const;
    void SetEnabled(bool on);
};

class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent = nullptr);

    int PageCount() const { return count(); }
    TTabSheet* Pages(int index) const { return qobject_cast<TTabSheet*>(widget(index)); }
    TTabSheet* ActivePage() const { return qobject_cast<TTabSheet*>(currentWidget()); }
    int ActivePageIndex() const { return currentIndex(); }
    // Makes the page active without running OnChange (a disabled page too).
    void SetActivePage(QWidget* page);
    TTabSheet* AddPage(const QString& caption, const QString& name);

    // The user selected another page.
    TNotifyEvent OnChange;

private:
    friend class TTabSheet;
    void setPageEnabled(int index, bool on);
    int quiet_ = 0;
};
