#include "general_page_support.h"

#include "platform/ui/page_control.h"

#include <QApplication>
#include <QTest>

void GeneralPageTest::openPage(const QStringList& statements)
{
    for (const QString& sql : statements) exec(sql);
    ASSERT_NO_FATAL_FAILURE(openOnPage(frm, &TfrmParamFiscal::tshParamGeral));
}

void GeneralPageTest::retype(QLineEdit* edit, const QString& text)
{
    focus(edit);
    // Erased from the end, key by key: the first key may start the edit, which shows the
    // field anew and so drops any selection.
    for (int guard = 0; !edit->text().isEmpty() && guard < 200; ++guard) {
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Backspace);
    }
    QTest::keyClicks(edit, text);
}

void GeneralPageTest::leave(QWidget* w) { QTest::keyClick(w, Qt::Key_Tab); }

QString GeneralPageTest::fiscal(const char* field) const
{
    return frm->cdsParamFiscal->FieldByName(QString::fromLatin1(field))->AsString();
}

QVariant GeneralPageTest::fiscalValue(const char* field) const
{
    return frm->cdsParamFiscal->FieldByName(QString::fromLatin1(field))->Value();
}

QString GeneralPageTest::lastError() const
{
    const QStringList all = errors();
    return all.isEmpty() ? QString() : all.last();
}
