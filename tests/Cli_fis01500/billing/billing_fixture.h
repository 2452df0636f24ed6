#pragma once
// The fiscal screen on its "Faturamento" page, driven with the keyboard and the mouse.
#include "Cli_fis01500/support/screen_fixture.h"

#include <QPoint>

class TDBGrid;
class TfrmParamFiscal;

class BillingTest : public FrameTest {
protected:
    // Opens the screen and selects the "Faturamento" tab with the mouse.
    void openBilling();
    // Shows a sub-page of "Faturamento" by clicking its tab.
    void clickSubPage(int index);
    // Clicks a cell of a grid (which takes the focus and makes the row current).
    void clickCell(TDBGrid* grid, int row, int column);
    // Sends a key to the widget that has the focus.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString& text);
    // The text a grid shows in a cell.
    static QString shown(TDBGrid* grid, int row, int column);
    // The catalogue text of a key of the screen.
    QString msg(const char* key) const;

    TfrmParamFiscal* frm = nullptr;
};
