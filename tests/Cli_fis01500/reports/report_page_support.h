#pragma once
// The report page driven as a user does: real focus moves, keys and mouse clicks on the
// screen opened by the shell against the real server.
#include "Cli_fis01500/support/screen_fixture.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"
#include "Pkg_fis01500/fis01500.h"

#include "platform/data/client_data_set.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTest>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

class ReportPageTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openActive(frm));
        ASSERT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    }

    // Clicks into a control (into a list below its entries, so no entry is picked): the
    // focus moves there as the click gives it.
    void clickInto(QWidget* w)
    {
        if (auto* list = qobject_cast<TListBox*>(w))
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 3));
        else
            QTest::mouseClick(w, Qt::LeftButton);
        flush();
    }

    // Clicks into the tax field, replaces its text by typing, and leaves it with Tab.
    void typeTax(const QString& code, bool leave = true)
    {
        clickInto(frm->medCdImposto);
        ASSERT_EQ(QApplication::focusWidget(), frm->medCdImposto);
        frm->medCdImposto->selectAll();
        QTest::keyClick(frm->medCdImposto, Qt::Key_Backspace);
        if (!code.isEmpty()) QTest::keyClicks(frm->medCdImposto, code);
        if (leave) QTest::keyClick(frm->medCdImposto, Qt::Key_Tab);
    }

    void clickItem(TListBox* list, int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualItemRect(list->item(row)).center());
    }

    // Report codes of a tax as the database holds them, in code order.
    QStringList stored(const QString& tax)
    {
        QSqlQuery q(QStringLiteral("SELECT CDRELATORIO FROM RELATIMPOS WHERE CDIMPOSTO = '%1' ORDER BY CDRELATORIO").arg(tax),
                    dtmDatabase());
        QStringList codes;
        while (q.next()) codes << q.value(0).toString();
        return codes;
    }

    QString nameOf(const QString& code) const { return frm->lsbExistentes->Items(catalogueIndex(code)); }
    int catalogueIndex(const QString& code) const;

    static QSqlDatabase dtmDatabase();

    TfrmParamFiscal* frm = nullptr;
};
