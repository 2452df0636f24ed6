// Every stored or deleted row goes to the server at once; a refusal puts the screen back
// to what the server holds.
#include "Cli_fis01500/support/screen_fixture.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/data/client_data_set.h"
#include "platform/lib/errors.h"
#include "platform/ui/progress_window.h"

#include <QRegularExpression>

namespace {

// Drives Edit and Post on the screen's data sets and compares three places afterwards: the data
// set, the database row and the host's cached table. A Post with changes calls the server's Set
// method, merges the change and refreshes the cached table. When the send fails, Post throws EErp,
// the fields go back to their earlier values and the data set leaves the edit state. The call
// counters run on through a test, so a check either expects a running total or compares with a
// count taken beforehand.
const QString kSending = QStringLiteral(": Atualizando informações no servidor...");

TEST_F(FrameTest, StoringWithoutChangeSendsNothingAndShowsNoProgress)
{
    TfrmParamFiscal* frm = open();
    ASSERT_NE(frm, nullptr);
    ProgressSpy progress;
    for (TClientDataSet* cds : {frm->cdsParamGeral, frm->cdsParamFiscal}) {
        // Edit followed directly by Post leaves an empty change log, which is what keeps the Set
        // call and the progress window away.
        cds->Edit();
        cds->Post();
        EXPECT_EQ(cds->ChangeCount(), 0);
    }
    EXPECT_TRUE(progress.shown.isEmpty());
    EXPECT_EQ(calls("SetParamGeral"), 0);
    EXPECT_EQ(calls("SetParamFiscal"), 0);

    // A billing list is reloaded from the server even when nothing was sent.
    frm->CarregaDoServidor(frm->cdsBxOperComp, "GetBxOperComp");
    ASSERT_FALSE(frm->cdsBxOperComp->IsEmpty());
    // Counted after the explicit load, so the one extra GetBxOperComp below can come only from the
    // Post.
    const int loads = calls("GetBxOperComp");
    frm->cdsBxOperComp->Edit();
    frm->cdsBxOperComp->Post();
    EXPECT_EQ(calls("SetBxOperComp"), 0);
    EXPECT_EQ(calls("GetBxOperComp"), loads + 1);
    EXPECT_TRUE(progress.shown.isEmpty());
}

TEST_F(FrameTest, SentChangesAreMergedAndTheNextStoreSendsOnlyItsOwnDifference)
{
    TfrmParamFiscal* frm = open();
    ASSERT_NE(frm, nullptr);
    ProgressSpy progress;
    TClientDataSet* cds = frm->cdsParamFiscal;

    cds->Edit();
    cds->FieldByName("DSDIRARQMAG")->SetAsString("/primeiro");
    cds->Post();
    // Zero pending changes after the Post shows that the sent value was merged. Otherwise the next
    // store would send the directory a second time.
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(calls("SetParamFiscal"), 1);
    EXPECT_EQ(value("SELECT DSDIRARQMAG FROM PARAMFISCAL").toString(), "/primeiro");
    ASSERT_EQ(progress.shown.size(), 1);
    EXPECT_TRUE(progress.shown.at(0).endsWith(kSending)) << progress.shown.at(0).toStdString();
    EXPECT_EQ(ShowAviWindow(), nullptr);
    // The host's copy of the table was read again after the send.
    const LocalCache::Table* cached = shell->localCache().table("PARAMFISCAL");
    ASSERT_NE(cached, nullptr);
    EXPECT_TRUE(cached->columns.contains("DSDIRARQMAG", Qt::CaseInsensitive));
    // Uses the same case-insensitive match as the check above; the index found also addresses the
    // cell within a cached row.
    const int column = cached->columns.indexOf(QRegularExpression("DSDIRARQMAG", QRegularExpression::CaseInsensitiveOption));
    EXPECT_EQ(cached->rows.at(0).at(column).toString(), "/primeiro");

    // Someone else changes the directory meanwhile; the second store changes another
    // field only, so it neither resends nor conflicts with the directory.
    exec("UPDATE PARAMFISCAL SET DSDIRARQMAG = '/de outro usuario'");
    // The data set still holds "/primeiro" while the database already has the other user's
    // directory. Sending the whole row would overwrite that value, and comparing the unchanged
    // field would raise a conflict.
    cds->Edit();
    cds->FieldByName("DSGERAJUSAUTSPED")->SetAsString("Ajuste segundo");
    cds->Post();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(calls("SetParamFiscal"), 2);
    EXPECT_EQ(value("SELECT DSGERAJUSAUTSPED FROM PARAMFISCAL").toString(), "Ajuste segundo");
    EXPECT_EQ(value("SELECT DSDIRARQMAG FROM PARAMFISCAL").toString(), "/de outro usuario");

    // The general record goes the same way, with its own table refreshed.
    frm->cdsParamGeral->Edit();
    frm->cdsParamGeral->FieldByName("CDPICTCFIS")->SetAsString("99.99.99");
    frm->cdsParamGeral->Post();
    EXPECT_EQ(calls("SetParamGeral"), 1);
    EXPECT_EQ(value("SELECT CDPICTCFIS FROM PARAMGERAL").toString(), "99.99.99");
    EXPECT_TRUE(shell->localCache().contains("PARAMGERAL"));
}

// A refusal by the database (0), and a server that went away (1).
class RefusedSend : public FrameTest, public ::testing::WithParamInterface<int> {
protected:
    void refuseByTrigger()
    {
        // The WHEN clause limits the abort to the value this test stores, so other updates of the
        // table still pass.
        exec("CREATE TRIGGER recusa_dir BEFORE UPDATE ON PARAMFISCAL WHEN NEW.DSDIRARQMAG = '/recusado' "
             "BEGIN SELECT RAISE(ABORT, 'Diretório recusado pelo banco'); END");
    }
};

TEST_P(RefusedSend, FiscalRecordReturnsToItsValuesBeforeTheEdit)
{
    TfrmParamFiscal* frm = open();
    ASSERT_NE(frm, nullptr);
    TClientDataSet* cds = frm->cdsParamFiscal;
    // Both values are read before the cause of the refusal is put in place, while the record is
    // still as it was loaded.
    const QString before = cds->FieldByName("DSDIRARQMAG")->AsString();
    const QString beforeAjuste = cds->FieldByName("DSGERAJUSAUTSPED")->AsString();
    if (GetParam() == 0) refuseByTrigger();
    else server->stop();

    cds->Edit();
    cds->FieldByName("DSDIRARQMAG")->SetAsString("/recusado");
    // The trigger does not look at this second field. It is changed as well to show that the whole
    // edit is undone, not just the refused value.
    cds->FieldByName("DSGERAJUSAUTSPED")->SetAsString("Não deve ficar");
    EXPECT_THROW(cds->Post(), EErp);
    EXPECT_EQ(cds->FieldByName("DSDIRARQMAG")->AsString(), before);
    EXPECT_EQ(cds->FieldByName("DSGERAJUSAUTSPED")->AsString(), beforeAjuste);
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_FALSE(cds->IsEditing());
    EXPECT_EQ(ShowAviWindow(), nullptr);
    EXPECT_FALSE(shell->localCache().contains("PARAMFISCAL"));
    // With the trigger the call does reach the server, so it is counted once although the row
    // keeps its old value. The stopped server skips both checks.
    if (GetParam() == 0) {
        EXPECT_EQ(value("SELECT DSDIRARQMAG FROM PARAMFISCAL").toString(), before);
        EXPECT_EQ(calls("SetParamFiscal"), 1);
    }
}

// The generator replaces the parameter numbers in the test names: 0 becomes DatabaseTrigger and 1
// becomes StoppedServer.
INSTANTIATE_TEST_SUITE_P(Causes, RefusedSend, ::testing::Values(0, 1), [](const auto& info) {
    return std::string(info.param == 0 ? "DatabaseTrigger" : "StoppedServer");
});

TEST_F(FrameTest, RefusedBillingSendNeitherMergesNorReloads)
{
    TfrmParamFiscal* frm = open();
    ASSERT_NE(frm, nullptr);
    TClientDataSet* cds = frm->cdsBxOperComp;
    frm->CarregaDoServidor(cds, "GetBxOperComp");
    ASSERT_FALSE(cds->IsEmpty());
    const QString before = cds->FieldByName("IDTPFATAPURAB")->AsString();
    // Takes the opposite flag so that the Post has a real change to send: "S" becomes "N", and
    // anything else becomes "S".
    const QString after = before == "S" ? "N" : "S";
    exec("CREATE TRIGGER recusa_bx BEFORE UPDATE ON TIPOBAIXAREC BEGIN SELECT RAISE(ABORT, 'Baixa recusada'); END");
    const int loads = calls("GetBxOperComp");

    cds->Edit();
    cds->FieldByName("IDTPFATAPURAB")->SetAsString(after);
    EXPECT_THROW(cds->Post(), EErp);
    EXPECT_EQ(cds->FieldByName("IDTPFATAPURAB")->AsString(), before);
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(calls("SetBxOperComp"), 1);
    // An unchanged Post reloads this list once, but a refused one must leave the count where it
    // was.
    EXPECT_EQ(calls("GetBxOperComp"), loads);
}

}  // namespace
