// A server out of reach: nothing that did not load can be edited, the next call connects
// again at the address of that moment, and a send whose outcome is not known is never
// repeated: the screen reads back what is stored.
#include "Cli_fis01500/support/screen_fixture.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"
#include "Pkg_fis01500/fis01500.h"

#include "platform/data/client_data_set.h"
#include "platform/net/net_connection.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/menu_item.h"
#include "platform/ui/page_control.h"
#include "platform/ui/progress_window.h"

#include <QListWidget>
#include <QTest>

namespace {

QString flipped(const QString& flag) { return flag == "S" ? "N" : "S"; }

TEST_F(FrameTest, OpenedWithoutServerNothingIsEditableAndVerifyLoadsEverythingOnceItIsBack)
{
    server->stop();
    TfrmParamFiscal* frm = open();
    ASSERT_NE(frm, nullptr);
    ASSERT_EQ(errors().size(), 1);
    for (TMenuItem* page : {frm->mnuParamGer, frm->mnuParamContr}) {
        page->trigger();
        SCOPED_TRACE(page->objectName().toStdString());
        EXPECT_FALSE(frm->sbtAlterar->Enabled());
        EXPECT_FALSE(frm->mnuAlterar->Enabled());
        EXPECT_TRUE(frm->sbtVerificar->Enabled());
    }
    frm->sbtAlterarClick(frm->sbtAlterar);  // as a stray call would
    EXPECT_EQ(errors().size(), 1);
    EXPECT_FALSE(frm->cdsParamFiscal->Active());

    // The server comes back on another port; the host's setting follows it.
    server->start();
    shell->setServer(ServerAddress{server->host(), server->port()});
    frm->sbtVerificar->click();

    EXPECT_EQ(errors().size(), 1) << errors().join('\n').toStdString();
    EXPECT_EQ(frm->netParamFiscal->Port, server->port());
    EXPECT_GT(frm->lsbExistentes->count(), 0);
    ASSERT_NE(stlCodRel, nullptr);
    EXPECT_EQ(stlCodRel->size(), frm->lsbExistentes->count());
    EXPECT_EQ(frm->cdsParamGeral->RecordCount(), 1);
    EXPECT_EQ(frm->cdsParamFiscal->RecordCount(), 1);
    EXPECT_FALSE(frm->edtNomeImpo->text().isEmpty());  // the descriptions of the stored codes
    EXPECT_TRUE(frm->sbtAlterar->Enabled());
    frm->sbtAlterar->click();
    EXPECT_TRUE(frm->cdsParamFiscal->IsEditing());
}

TEST_F(FrameTest, AfterALostConnectionTheNextCallConnectsAgain)
{
    TfrmParamFiscal* frm = open();
    ASSERT_NE(frm, nullptr);
    frm->mnuParamGer->trigger();
    server->stop();
    server->start();  // on another port
    shell->setServer(ServerAddress{server->host(), server->port()});
    exec("UPDATE PARAMFISCAL SET DSDIRARQMAG = '/depois/'");

    frm->sbtVerificar->click();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(frm->netParamFiscal->Port, server->port());
    EXPECT_EQ(frm->cdsParamFiscal->FieldByName("DSDIRARQMAG")->AsString(), "/depois/");
}

TEST_F(FrameTest, ASendWithoutReplyIsNotRepeatedAndTheScreenShowsWhatIsStored)
{
    TfrmParamFiscal* frm = open();
    ASSERT_NE(frm, nullptr);
    frm->mnuParamGer->trigger();
    const QString stored = frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->AsString();
    frm->sbtAlterar->click();
    frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->SetAsString(flipped(stored));
    // Another user's write is under way: the server's store waits for it longer than the
    // screen waits for the reply. Reading is not held up.
    frm->netParamFiscal->ReadTimeout = 500;
    exec("BEGIN IMMEDIATE");
    exec("UPDATE PARAMFISCAL SET DSDIRARQMAG = '/de/outro/'");
    const int loads = calls("GetParametro");
    frm->sbtConfirmar->click();
    exec("ROLLBACK");

    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().at(0).contains("Não se sabe se a operação foi executada")) << errors().at(0).toStdString();
    EXPECT_EQ(calls("GetParametro"), loads + 1);
    EXPECT_EQ(frm->cdsParamFiscal->State(), DataSetState::Browse);
    EXPECT_EQ(frm->cdsParamFiscal->ChangeCount(), 0);
    EXPECT_EQ(frm->cdsParamFiscal->FieldByName("IDCONSINSESTA")->AsString(), stored);
    EXPECT_EQ(ShowAviWindow(), nullptr);
    // The store that went out runs once the other write is over; it is never sent again.
    for (int i = 0; i < 50 && calls("SetParamFiscal") < 1; ++i) QTest::qWait(100);
    QTest::qWait(200);
    EXPECT_EQ(calls("SetParamFiscal"), 1);
}

}  // namespace
