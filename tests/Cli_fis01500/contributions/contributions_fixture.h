#pragma once
// The contributions page of the screen opened by the shell against the real server,
// shown and in an active window, so that focus moves and keys behave as for a user.
#include "Cli_fis01500/support/screen_fixture.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/btn_pesquisa.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_combo_box.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/page_control.h"

#include <QApplication>
#include <QTest>

class ContributionsTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openOnPage(frm, &TfrmParamFiscal::tshParamContr));
        cds = frm->cdsParamFiscal;
        ASSERT_FALSE(cds->IsEmpty());
    }

    TField* field(const char* name) const { return cds->FieldByName(QString::fromLatin1(name)); }

    // Writes values into the fiscal record as a load or the code would (no control involved).
    void setValues(std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        if (!cds->IsEditing()) cds->Edit();
        for (const auto& [name, value] : values) field(name)->SetValue(value);
    }

    // The control that has the focus in the shell's window, active or not.
    QWidget* focused() const { return shell->focusWidget(); }

    TfrmParamFiscal* frm = nullptr;
    TClientDataSet* cds = nullptr;
};
