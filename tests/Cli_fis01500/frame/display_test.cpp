// What the pages show: long texts from their start, whole grid titles, a readable
// calendar and toolbar buttons that look disabled when they are.
#include "Cli_fis01500/support/screen_fixture.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/db_date_edit.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/menu_item.h"
#include "platform/ui/page_control.h"

#include <QCalendarWidget>
#include <QHeaderView>
#include <QLabel>
#include <QTest>

namespace {

// Each test starts with the screen already open in frm, so a body only has to pick a page and
// look.
class DisplayTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // A fatal assertion inside openActive returns only from openActive. The wrapper makes
        // SetUp return as well, and GoogleTest then skips the body, which would otherwise use a
        // null frm.
        ASSERT_NO_FATAL_FAILURE(openActive(frm));
    }
    TfrmParamFiscal* frm = nullptr;
};

// Every bound edit the user is not in shows its text from the start.
void expectTextsFromTheirStart(TfrmParamFiscal* frm, const char* when)
{
    for (TDBEdit* edit : frm->findChildren<TDBEdit*>()) {
        // The focused edit keeps its cursor where the user's typing needs it, and an empty one can
        // only stand at 0, so neither would prove anything.
        if (edit->hasFocus() || edit->text().isEmpty()) continue;
        EXPECT_EQ(edit->cursorPosition(), 0) << when << ": " << edit->objectName().toStdString();
    }
}

TEST_F(DisplayTest, LongBoundTextsShowFromTheirStart)
{
    frm->mnuParamContr->trigger();
    flush();
    // The sample's credit adjustment description is wider than its edit.
    ASSERT_GT(frm->dbeDsAjustAut->fontMetrics().horizontalAdvance(frm->dbeDsAjustAut->text()),
              frm->dbeDsAjustAut->width());
    expectTextsFromTheirStart(frm, "loaded");

    QTest::mouseClick(frm->sbtAlterar, Qt::LeftButton);
    ASSERT_TRUE(frm->cdsParamFiscal->IsEditing());
    expectTextsFromTheirStart(frm, "editing");
    // The answer has to be in place before the click, because mouseClick returns only after the
    // click has been handled.
    dialogs.answer(mrYes);
    QTest::mouseClick(frm->sbtCancelar, Qt::LeftButton);
    ASSERT_FALSE(frm->cdsParamFiscal->IsEditing());
    expectTextsFromTheirStart(frm, "cancelled");
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

TEST_F(DisplayTest, GridTitlesAreWhole)
{
    frm->mnuTpOperFat->trigger();
    flush();
    for (TDBGrid* grid : {frm->dbgCompoeFat, frm->dbgDeduzFat, frm->dbgBxOperComp}) {
        const QHeaderView* header = grid->horizontalHeader();
        // The exact count keeps the loop below from passing on a grid without columns.
        ASSERT_EQ(header->count(), 3) << grid->objectName().toStdString();
        for (int i = 0; i < header->count(); ++i)
            EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i))
                << grid->objectName().toStdString() << " "
                << header->model()->headerData(i, Qt::Horizontal).toString().toStdString();
    }
}

TEST_F(DisplayTest, CalendarNamesEachWeekdayInAColumnOfItsOwnBetweenTheMonthBarAndTheDays)
{
    frm->mnuParamGer->trigger();
    flush();
    frm->dbdForaPeriodo->DropDown();
    QCalendarWidget* calendar = frm->dbdForaPeriodo->Calendar();
    ASSERT_TRUE(calendar->isVisible());
    QWidget* popup = calendar->window();
    // These object names are set inside Qt. If a Qt version renames the widgets, findChild returns
    // null and the assertions below stop the test before the pointers are used.
    auto* monthBar = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    auto* days = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(monthBar, nullptr);
    ASSERT_NE(days, nullptr);
    // Bar, days and labels may have different parents, so every position is mapped to the popup
    // before it is compared. The result is the first row below the bar: top 0 and height 30 give
    // 30.
    const int barBottom = monthBar->mapTo(popup, QPoint(0, monthBar->height())).y();
    const int daysTop = days->mapTo(popup, QPoint(0, 0)).y();

    const QStringList weekdays{"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
    // Starting at -1 lets the first label begin at column 0.
    int right = -1;
    for (const QString& name : weekdays) {
        SCOPED_TRACE(name.toStdString());
        QLabel* label = nullptr;
        // Hidden labels are passed over, so a name that exists but isn't shown still leaves label
        // null.
        for (QLabel* l : popup->findChildren<QLabel*>())
            if (l->text() == name && l->isVisible()) label = l;
        ASSERT_NE(label, nullptr);
        // QRect counts its last pixel as inside: left 0 and width 40 give right 39, so the next
        // label may start at 40 but not at 39.
        const QRect at(label->mapTo(popup, QPoint(0, 0)), label->size());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(name));  // not cut
        EXPECT_GT(at.left(), right);                                             // apart from the one before
        EXPECT_GE(at.top(), barBottom);
        EXPECT_LE(at.bottom(), daysTop);
        // Carrying the edge forward also fixes the order, Domingo leftmost and Sábado rightmost.
        right = at.right();
    }
    popup->hide();
}

// How far a button's picture stands out from its background.
double ink(QWidget* button)
{
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The corner pixel stands for the background. With a background of 240, a pixel of 40 adds 200
    // to the sum and one of 180 adds 60.
    const int background = qGray(image.pixel(0, 0));
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += std::abs(qGray(image.pixel(x, y)) - background);
    return sum;
}

TEST_F(DisplayTest, DisabledToolbarButtonsLookDisabled)
{
    for (TButtonFlat* button : {frm->sbtConfirmar, frm->sbtCancelar, frm->sbtIncluir, frm->sbtAlterar,
                                frm->sbtExcluir, frm->sbtProcurar, frm->sbtVerificar, frm->sbtImprimir}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Both pictures come from the same button, so size and icon are equal and only the state
        // differs. The state found here is put back afterwards.
        const bool was = button->Enabled();
        button->SetEnabled(true);
        const double enabled = ink(button);
        button->SetEnabled(false);
        const double disabled = ink(button);
        button->SetEnabled(was);
        ASSERT_GT(enabled, 0);
        // A total of 1000 when enabled demands less than 500 when disabled, so a barely visible
        // change doesn't pass.
        EXPECT_LT(disabled, enabled * 0.5);
    }
}

}  // namespace
