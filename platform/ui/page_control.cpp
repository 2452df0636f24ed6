#include "page_control.h"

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

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent)
{
    connect(this, &QTabWidget::currentChanged, this, [this](int) {
        if (quiet_ == 0) control_events::fire(OnChange, this);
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
