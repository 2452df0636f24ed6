#include "platform/ui/page_control.h"

#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>

TTabSheet::TTabSheet(QWidget* parent) : QWidget(parent) {}

TPageControl* TTabSheet::PageControl() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* pc = qobject_cast<TPageControl*>(w)) return pc;
    return nullptr;
}

int TTabSheet::PageIndex() const
{
    const TPageControl* pc = PageControl();
    return pc ? pc->indexOf(const_cast<TTabSheet*>(this)) : -1;
}

QString TTabSheet::Caption() const
{
    const TPageControl* pc = PageControl();
    return pc ? pc->tabText(PageIndex()) : windowTitle();
}

void TTabSheet::SetCaption(const QString& caption)
{
    setWindowTitle(caption);
    if (TPageControl* pc = PageControl()) pc->setTabText(PageIndex(), caption);
}

bool TTabSheet::Enabled() const
{
    const TPageControl* pc = PageControl();
    return pc ? pc->isTabEnabled(PageIndex()) : isEnabled();
}

void TTabSheet::SetEnabled(bool on)
{
    if (TPageControl* pc = PageControl())
        pc->setPageEnabled(PageIndex(), on);
    else
        setEnabled(on);
}

namespace {

bool isInput(const QWidget* w)
{
    // Scrolling areas and tab bars hold or lead to inputs but are none themselves.
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() && w->isVisible() &&
           !qobject_cast<const QTabBar*>(w) && !qobject_cast<const QScrollArea*>(w);
}

}  // namespace

bool FocusFirstInput(QWidget* page)
{
    if (!page || !page->isVisible()) return false;
    // The focus chain runs in the keyboard order through the whole window and back.
    int left = 10000;
    for (QWidget* w = page->nextInFocusChain(); w && w != page && left > 0; w = w->nextInFocusChain(), --left) {
        if (page->isAncestorOf(w) && isInput(w)) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent)
{
    tabBar()->setFocusPolicy(Qt::TabFocus);
    connect(this, &QTabWidget::currentChanged, this, [this](int) {
        if (quiet_ != 0) return;
        // Not the control the page last had the focus in (a check at start-up may have put
        // it anywhere): the first one, as when the page is entered for the first time.
        if (!tabBar()->hasFocus()) FocusFirstInput(currentWidget());
        control_events::fire(OnChange, this);
    });
}

void TPageControl::SetActivePage(QWidget* page)
{
    const int index = indexOf(page);
    if (index < 0 || index == currentIndex()) return;
    ++quiet_;
    setCurrentIndex(index);
    --quiet_;
}

TTabSheet* TPageControl::AddPage(const QString& caption, const QString& name)
{
    auto* page = new TTabSheet;
    page->setObjectName(name);
    addTab(page, caption);
    return page;
}

void TPageControl::setPageEnabled(int index, bool on)
{
    if (index < 0) return;
    const int current = currentIndex();
    ++quiet_;
    setTabEnabled(index, on);
    // Qt moves the selection off a tab that becomes disabled; the page stays active.
    if (currentIndex() != current) setCurrentIndex(current);
    --quiet_;
}
