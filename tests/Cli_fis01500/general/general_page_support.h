#pragma once
// The general page driven as a user does: the screen opened by the shell against the
// real server, the page shown, real focus moves and keys.
#include "Cli_fis01500/support/screen_fixture.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"

#include <QLineEdit>
#include <QString>

class GeneralPageTest : public FrameTest {
protected:
    // Opens the screen (after the given statements on the database) on the general page.
    void openPage(const QStringList& statements = {});

    // Replaces the text of the edit by typing (the old text is selected and erased).
    void retype(QLineEdit* edit, const QString& text);
    // Tab: the focus leaves for the next control.
    void leave(QWidget* w);

    QString fiscal(const char* field) const;
    QVariant fiscalValue(const char* field) const;
    QString lastError() const;

    TfrmParamFiscal* frm = nullptr;
};
