#pragma once
// The screen opened by the real shell, active, for driving it from the keyboard.
#include "Cli_fis01500/support/screen_fixture.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"
#include "Pkg_fis01500/fis01500.h"

#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_combo_box.h"
#include "platform/ui/db_date_edit.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/list_box.h"
#include "platform/ui/page_control.h"

#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTest>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

class AccessTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openActive(frm));
        flush();
        ASSERT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    }

    // Selects a page as a user does, with a click on its tab.
    void clickTab(TPageControl* pages, QWidget* page)
    {
        QTabBar* tabs = pages->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pages->indexOf(page)).center());
        flush();
    }

    static QWidget* focused() { return QApplication::focusWidget(); }
    static std::string nameOf(const QWidget* w) { return w ? w->objectName().toStdString() : std::string("(none)"); }

    TfrmParamFiscal* frm = nullptr;
};
