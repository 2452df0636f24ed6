// The screen of a user whose role only reads (fiscal-reader): its edit commands stay disabled
// whatever the screen's state, typing starts no edit, and the status bar says why.
#include "Cli_fis01500/support/screen_fixture.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/db_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/mask_edit.h"
#include "platform/ui/menu_item.h"
#include "platform/ui/page_control.h"

#include <QLabel>
#include <QStatusBar>
#include <QApplication>
#include <QTest>

namespace {

class ReadOnlyScreenTest : public FrameTest {
protected:
    // The shell again, signed in as a reader.
    void signInAsReader()
    {
        server->addUser(QStringLiteral("leitor"), QStringLiteral("fiscal-reader"), QStringLiteral("senha-do-leitor"));
        HostSettings settings = settingsFor(*server);
        settings.user = QStringLiteral("leitor");
        settings.password = QStringLiteral("senha-do-leitor");
        shell.reset();
        shell = std::make_unique<ShellWindow>(settings, qEnvironmentVariable("ERP_LIB_DIR"));
        ASSERT_TRUE(shell->openDatabase());
        ASSERT_TRUE(shell->signIn()) << errors().join('\n').toStdString();
        shell->resize(1000, 700);
        shell->show();
    }
};

TEST_F(ReadOnlyScreenTest, AReaderGetsEveryPageReadOnlyAndIsToldWhy)
{
    signInAsReader();
    TfrmParamFiscal* frm = nullptr;
    openActive(frm);
    ASSERT_NE(frm, nullptr);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    auto* bar = frm->findChild<QStatusBar*>(QStringLiteral("stbSomenteLeitura"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("lblSomenteLeitura"))->text(),
              QStringLiteral("Somente consulta: o usuário leitor tem o papel fiscal-reader, que não permite alterar os parâmetros fiscais."));

    const auto expectNoEditCommand = [&] {
        for (TButtonFlat* b : {frm->sbtAlterar, frm->sbtIncluir, frm->sbtExcluir, frm->sbtConfirmar, frm->sbtCancelar, frm->sbtSelecDir,
                               frm->sbtTodosDir, frm->sbtSelectEsq, frm->sbtTodosEsq})
            EXPECT_FALSE(b->Enabled()) << b->objectName().toStdString();
        for (TMenuItem* m : {frm->mnuAlterar, frm->mnuIncluir, frm->mnuExcluir, frm->mnuConfirmar, frm->mnuCancelar})
            EXPECT_FALSE(m->Enabled()) << m->objectName().toStdString();
    };
    // A checked tax would enable the transfer buttons, and each page its own commands.
    frm->medCdImposto->setText(QStringLiteral("01"));
    frm->sbtVerificarClick(frm->sbtVerificar);
    flush();
    EXPECT_FALSE(frm->edtNmImposto->text().isEmpty());
    expectNoEditCommand();
    for (TMenuItem* page : {frm->mnuParamGer, frm->mnuParamContr, frm->mnuTpOperFat, frm->mnuRelatFisc}) {
        SCOPED_TRACE(page->objectName().toStdString());
        page->trigger();
        flush();
        expectNoEditCommand();
    }

    // Reading again still works; neither the button nor its menu item starts an edit, the
    // confirm key sends nothing, and the billing grids take no new row.
    frm->mnuParamGer->trigger();
    flush();
    EXPECT_TRUE(frm->sbtVerificar->Enabled());
    frm->sbtAlterar->click();
    frm->mnuAlterar->trigger();
    QTest::keySequence(QApplication::focusWidget(), frm->mnuConfirmar->shortcut());
    flush();
    EXPECT_FALSE(frm->cdsParamGeral->IsEditing());
    EXPECT_FALSE(frm->cdsParamFiscal->IsEditing());
    for (TDBGrid* grid : {frm->dbgCompoeFat, frm->dbgDeduzFat}) EXPECT_TRUE(grid->ReadOnly()) << grid->objectName().toStdString();
    EXPECT_EQ(frm->HaEdicaoPendente(), false);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    QCoreApplication::processEvents();
    EXPECT_FALSE(server->log().contains(QStringLiteral("rdmParamFiscal.Set"))) << server->log().toStdString();
}

TEST_F(ReadOnlyScreenTest, AnAdministratorsScreenHasNoReadOnlyBarAndEdits)
{
    TfrmParamFiscal* frm = nullptr;
    openActive(frm);
    ASSERT_NE(frm, nullptr);
    EXPECT_EQ(frm->findChild<QStatusBar*>(QStringLiteral("stbSomenteLeitura")), nullptr);
    frm->mnuParamGer->trigger();
    flush();
    for (TDBGrid* grid : {frm->dbgCompoeFat, frm->dbgDeduzFat}) EXPECT_FALSE(grid->ReadOnly()) << grid->objectName().toStdString();
    // The edit command starts the edit, as for every user who may change data.
    ASSERT_TRUE(frm->sbtAlterar->Enabled());
    frm->mnuAlterar->trigger();
    flush();
    EXPECT_TRUE(frm->cdsParamGeral->IsEditing());
    EXPECT_TRUE(frm->sbtConfirmar->Enabled());
    EXPECT_TRUE(frm->mnuConfirmar->Enabled());
}

}  // namespace
