// The page control: a disabled page cannot be reached by the user; SetActivePage does
// not run the change event.
#include "widget_test_support.h"

#include "platform/ui/page_control.h"

#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace uitest;

namespace {
// The page control is a child of the window, which deletes it. The window must be declared first,
// because the initialiser of pgc takes its address.
struct Pages {
    QWidget window;
    TPageControl* pgc = new TPageControl(&window);
    QList<TTabSheet*> pages;
    int changes = 0;

    Pages()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(pgc);
        // mid(3) drops the "tsh" prefix, so the page named "tshA" gets the caption "A".
        for (const char* name : {"tshA", "tshB", "tshC"})
            pages << pgc->AddPage(QString::fromLatin1(name).mid(3), QString::fromLatin1(name));
        // Attached after the pages are added, so a change raised by adding them would not be
        // counted.
        pgc->OnChange = [this](QObject*) { ++changes; };
        window.resize(400, 300);
    }
};
}  // namespace

TEST(PageControl, DisabledPageCannotBeSelectedByTheUser)
{
    enum Way { Mouse, CtrlTab, Arrow, Wheel };
    for (Way way : {Mouse, CtrlTab, Arrow, Wheel}) {
        // Each way gets a fresh control, starting on page 0 with a count of zero.
        Pages p;
        p.pages[1]->SetEnabled(false);
        EXPECT_FALSE(p.pages[1]->Enabled());
        EXPECT_FALSE(p.pages[1]->isEnabled());
        showActive(p.window);
        QTabBar* bar = p.pgc->tabBar();
        // The arrow key is sent to whatever widget has the focus, so the tab bar must hold it.
        bar->setFocus();
        switch (way) {
        case Mouse: QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center()); break;
        case CtrlTab: QTest::keyClick(p.pgc, Qt::Key_Tab, Qt::ControlModifier); break;
        case Arrow: key(Qt::Key_Right); break;
        case Wheel: {
            // An angle of -120 is one wheel notch downwards, which asks for the next tab.
            const QPointF at = bar->tabRect(0).center();
            QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(bar, &wheel);
            break;
        }
        }
        EXPECT_NE(p.pgc->ActivePage(), p.pages[1]) << "way " << way;
        if (way != Mouse) {
            // The keyboard and the wheel skip the disabled page.
            EXPECT_EQ(p.pgc->ActivePage(), p.pages[2]) << "way " << way;
            // Moving from page 0 to page 2 must count as one change, with no stop on page 1.
            EXPECT_EQ(p.changes, 1) << "way " << way;
        } else {
            EXPECT_EQ(p.pgc->ActivePage(), p.pages[0]);
            EXPECT_EQ(p.changes, 0);
        }
    }
}

TEST(PageControl, SetActivePageRunsNoHandler)
{
    Pages p;
    showActive(p.window);
    p.pgc->SetActivePage(p.pages[2]);
    EXPECT_EQ(p.pgc->ActivePage(), p.pages[2]);
    EXPECT_EQ(p.changes, 0);
    // Disabling the active page keeps it active, with no handler run.
    p.pages[2]->SetEnabled(false);
    EXPECT_EQ(p.pgc->ActivePage(), p.pages[2]);
    EXPECT_EQ(p.changes, 0);
    // A user's click runs the handler once.
    QTest::mouseClick(p.pgc->tabBar(), Qt::LeftButton, {}, p.pgc->tabBar()->tabRect(0).center());
    EXPECT_EQ(p.pgc->ActivePage(), p.pages[0]);
    // This also shows that the handler was attached all along, so the zero counts above mean
    // something.
    EXPECT_EQ(p.changes, 1);
    EXPECT_EQ(p.pages[0]->Caption(), QStringLiteral("A"));
    EXPECT_EQ(p.pages[0]->PageIndex(), 0);
}
