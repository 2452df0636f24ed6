/*
 * Drives the billing page with simulated mouse and key events, so the tests go through the same
 * handlers as a user. openBilling has to run first, because it sets the frm pointer that the other
 * steps and the tests rely on. After that, clickCell gives a grid the focus, and key and type send
 * their input to whichever widget holds it. Pending events are flushed before a result is read. A
 * failed assertion in a helper leaves only that helper, so callers that must stop have to check
 * for it.
 */
#include "billing_fixture.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/messages.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/page_control.h"

#include <QApplication>
#include <QTabBar>
#include <QTest>

void BillingTest::openBilling()
{
    // Focus and keys reach the screen only while the shell is the active window.
    ASSERT_NO_FATAL_FAILURE(openActive(frm));
    QTabBar* tabs = frm->pgcPadrao->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(frm->pgcPadrao->indexOf(frm->tshOperFate)).center());
    flush();
    ASSERT_EQ(frm->pgcPadrao->ActivePage(), frm->tshOperFate);
    // The tests click rows of these lists by number, which needs each of them to have loaded some.
    ASSERT_FALSE(frm->cdsTpOperComp->IsEmpty());
    ASSERT_FALSE(frm->cdsTpOperDed->IsEmpty());
    ASSERT_FALSE(frm->cdsBxOperComp->IsEmpty());
}

void BillingTest::clickSubPage(int index)
{
    QTabBar* tabs = frm->pgcFatur->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    flush();
}

void BillingTest::clickCell(TDBGrid* grid, int row, int column)
{
    QAbstractItemView* view = grid;
    if (view->currentIndex().row() == row) {
        // A click on the current row would open its cell after the double-click
        // interval and hold back other edits until then: focus and column instead.
        grid->setFocus(Qt::MouseFocusReason);
        grid->SetSelectedIndex(column);
        flush();
        return;
    }
    const QRect cell = view->visualRect(view->model()->index(row, column));
    // A row or column outside the model has no valid rectangle, and a click on its centre would
    // land on another cell or on none.
    ASSERT_TRUE(cell.isValid()) << "cell " << row << "," << column;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    flush();
}

void BillingTest::key(int k, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(k), modifiers);
    flush();
}

void BillingTest::type(const QString& text)
{
    // The focus is looked up again for each character, because one character may open a cell
    // editor that has to receive the next.
    for (const QChar c : text) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClicks(target, QString(c));
    }
    flush();
}

QString BillingTest::shown(TDBGrid* grid, int row, int column)
{
    QAbstractItemView* view = grid;
    // Reads the display text and not the field's value, such as "Não" where the field holds "N".
    return view->model()->index(row, column).data(Qt::DisplayRole).toString();
}

QString BillingTest::msg(const char* k) const { return frm->msgPadrao->Msg(QString::fromLatin1(k)); }
