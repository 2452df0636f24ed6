// Opening, re-opening, loading and closing of the screen.
#include "Cli_fis01500/support/screen_fixture.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"
#include "Pkg_fis01500/fis01500.h"

#include "platform/data/client_data_set.h"
#include "platform/framework/host_services.h"
#include "platform/net/net_connection.h"
#include "platform/ui/button_flat.h"
#include "platform/ui/page_control.h"
#include "platform/ui/progress_window.h"

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStatusBar>

namespace {

// The report catalogue as the server gives it to anyone who asks.
QList<QPair<QString, QString>> catalogueOf(const AppServerProcess& server)
{
    // A connection of its own, signed in separately, so the expected rows don't pass through the
    // screen that is being tested.
    TNetConnection c;
    c.ServerName = QStringLiteral("Fis01500.rdmParamFiscal");
    c.Host = server.host();
    c.Port = server.port();
    server.signIn(c);
    c.Open();
    TClientDataSet cds;
    // The reply goes through CheckResultServ first, and what that returns becomes the content of
    // the data set.
    cds.SetData(CheckResultServ(c.AppServer().Call(QStringLiteral("GetRelatUser")), true, 0));
    QList<QPair<QString, QString>> rows;
    for (cds.First(); !cds.Eof(); cds.Next())
        rows.append({cds.FieldByName("CDRELATORIO")->AsString(), cds.FieldByName("DSRELATORIO")->AsString()});
    return rows;
}

QStringList items(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

// The document area wraps each child in a QMdiSubWindow, which becomes its parent. A screen with
// any other parent gives null here.
QMdiSubWindow* frameOf(QWidget* screen) { return qobject_cast<QMdiSubWindow*>(screen->parentWidget()); }

TEST_F(FrameTest, OpeningConnectsAndLoadsTheCatalogueAndBothRecords)
{
    // The spy must exist before the screen opens, because the progress windows it records appear
    // during the opening.
    ProgressSpy progress;
    TfrmParamFiscal* frm = open();
    ASSERT_NE(frm, nullptr);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_TRUE(boStCriado);
    EXPECT_TRUE(frm->netParamFiscal->Connected());
    EXPECT_EQ(frm->netParamFiscal->Port, server->port());
    EXPECT_EQ(calls("GetRelatUser"), 1);
    EXPECT_EQ(calls("GetParametro"), 1);

    // Fetched only after the call counts above were checked, since catalogueOf calls GetRelatUser
    // itself.
    const auto catalogue = catalogueOf(*server);
    // Guards the comparison below against passing on an empty or nearly empty catalogue.
    ASSERT_GT(catalogue.size(), 3);
    ASSERT_NE(stlCodRel, nullptr);
    ASSERT_NE(stlNomRel, nullptr);
    ASSERT_EQ(stlCodRel->size(), catalogue.size());
    // The two lists run in parallel: index i holds the code in one and the description of the same
    // report in the other, so their order must match the server's too.
    for (int i = 0; i < catalogue.size(); ++i) {
        EXPECT_EQ(stlCodRel->at(i), catalogue.at(i).first);
        EXPECT_EQ(stlNomRel->at(i), catalogue.at(i).second);
    }
    EXPECT_EQ(items(frm->lsbExistentes), *stlNomRel);
    // Qt keeps the current row apart from the selection, so row 0 can be current while nothing is
    // selected.
    EXPECT_EQ(frm->lsbExistentes->currentRow(), 0);
    EXPECT_TRUE(frm->lsbExistentes->selectedItems().isEmpty());

    EXPECT_EQ(frm->cdsParamGeral->RecordCount(), 1);
    EXPECT_EQ(frm->cdsParamFiscal->RecordCount(), 1);
    EXPECT_EQ(frm->cdsParamFiscal->TableName(), "PARAMFISCAL");
    // The expected value is read from the table directly, so this compares the loaded record with
    // the stored one.
    EXPECT_EQ(frm->cdsParamFiscal->FieldByName("DSDIRARQMAG")->AsString(),
              value("SELECT DSDIRARQMAG FROM PARAMFISCAL").toString());
    EXPECT_EQ(frm->pgcPadrao->ActivePage(), frm->tshPadrao);

    // The start-up shows the receiving form twice, with the catalogue's texts.
    ASSERT_EQ(progress.shown.size(), 2);
    // Only the end of the text is compared; whatever stands before the colon is left open.
    EXPECT_TRUE(progress.shown.at(0).endsWith(": Recebendo relatórios do sistema....")) << progress.shown.at(0).toStdString();
    EXPECT_TRUE(progress.shown.at(1).endsWith(": Recebendo parâmetros...")) << progress.shown.at(1).toStdString();

    // A child window of the shell's document area.
    ASSERT_NE(frameOf(frm), nullptr);
    EXPECT_EQ(frameOf(frm)->mdiArea(), shell->mdiArea());
    // The same module number that makes the screen notify the main window in the closing test
    // further down.
    EXPECT_EQ(ModuloAtiv(), 17);
}

TEST_F(FrameTest, SecondOpeningMakesNoCallAndRestoresTheMinimisedScreen)
{
    TfrmParamFiscal* frm = open();
    ASSERT_NE(frm, nullptr);
    frameOf(frm)->showMinimized();
    ASSERT_TRUE(frameOf(frm)->isMinimized());
    // Taken after the first opening. The counts only grow, so an equal sum later means that
    // neither call was made again.
    const int before = calls("GetRelatUser") + calls("GetParametro");

    // The same pointer must come back: a second opening reuses the screen and doesn't build
    // another.
    EXPECT_EQ(open(), frm);
    EXPECT_EQ(calls("GetRelatUser") + calls("GetParametro"), before);
    EXPECT_EQ(shell->mdiArea()->subWindowList().size(), 1);
    EXPECT_FALSE(frameOf(frm)->isMinimized());
    EXPECT_TRUE(frm->isVisible());
    EXPECT_EQ(shell->mdiArea()->activeSubWindow(), frameOf(frm));
}

TEST_F(FrameTest, ActivationDisablesTheTransferButtons)
{
    TfrmParamFiscal* frm = open();
    ASSERT_NE(frm, nullptr);
    shell->activateWindow();
    // Switched on by hand first, so that finding them disabled later can only be the work of the
    // activation.
    for (TButtonFlat* b : {frm->sbtSelectEsq, frm->sbtTodosEsq, frm->sbtSelecDir, frm->sbtTodosDir}) b->SetEnabled(true);
    // Another child takes the front, then the screen comes back.
    auto* other = new QWidget;
    // Closing also deletes this widget, which is why the test creates it with new and only closes
    // it at the end.
    other->setAttribute(Qt::WA_DeleteOnClose);
    shell->addChildWindow(other);
    shell->mdiArea()->setActiveSubWindow(frameOf(other));
    // If the screen were still the active child, making it active again would change nothing and
    // the activation under test wouldn't happen.
    ASSERT_NE(shell->mdiArea()->activeSubWindow(), frameOf(frm));
    shell->mdiArea()->setActiveSubWindow(frameOf(frm));
    for (TButtonFlat* b : {frm->sbtSelectEsq, frm->sbtTodosEsq, frm->sbtSelecDir, frm->sbtTodosDir})
        EXPECT_FALSE(b->Enabled()) << b->objectName().toStdString();
    other->close();
}

TEST_F(FrameTest, CloseReleasesEverythingAndTheNextOpeningLoadsAnew)
{
    TfrmParamFiscal* first = open();
    ASSERT_NE(first, nullptr);
    // A QPointer turns null when its object is destroyed, whereas first would keep the old address
    // and could tell nothing after the close.
    QPointer<TfrmParamFiscal> gone(first);
    // Copied as a number, because the list itself is gone once the screen closes.
    const int reports = stlCodRel->size();

    closeScreen();
    EXPECT_FALSE(boStCriado);
    EXPECT_EQ(frmParamFiscal, nullptr);
    // The lists are globals, so they must be reset to null and not merely freed; other code tells
    // by the pointer whether they exist.
    EXPECT_EQ(stlCodRel, nullptr);
    EXPECT_EQ(stlNomRel, nullptr);
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(shell->mdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(shell->statusBar()->currentMessage(), QStringLiteral("Tela fechada: Parâmetros de Fiscal"));

    // The next opening asks the server again and sees what it holds now.
    exec("INSERT INTO RELATUSER (CDRELATORIO, DSRELATORIO) VALUES ('ZZNOVO01', 'Relatório incluído depois')");
    TfrmParamFiscal* second = open();
    ASSERT_NE(second, nullptr);
    // The counts run on across both openings: one call from the first and one from the second make
    // 2.
    EXPECT_EQ(calls("GetRelatUser"), 2);
    EXPECT_EQ(calls("GetParametro"), 2);
    // With 5 reports before the insert, 6 are expected now; a list kept from the first opening
    // would still have 5.
    ASSERT_EQ(stlCodRel->size(), reports + 1);
    EXPECT_TRUE(stlCodRel->contains("ZZNOVO01"));
    EXPECT_EQ(second->lsbExistentes->count(), reports + 1);
    EXPECT_EQ(items(second->lsbExistentes), *stlNomRel);
    EXPECT_TRUE(second->netParamFiscal->Connected());
}

TEST_F(FrameTest, EmptyCatalogueLeavesTheListsEmptyAndStartUpGoesOn)
{
    // The rows have to be gone before the screen opens, because the catalogue is fetched during
    // the opening.
    exec("DELETE FROM RELATIMPOS");
    exec("DELETE FROM RELATUSER");
    TfrmParamFiscal* frm = open();
    ASSERT_NE(frm, nullptr);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_TRUE(stlCodRel->isEmpty());
    EXPECT_TRUE(stlNomRel->isEmpty());
    EXPECT_EQ(frm->lsbExistentes->count(), 0);
    // An empty answer is still an answer: the data set is open with no rows. When the server can't
    // be reached it stays inactive instead.
    EXPECT_TRUE(frm->cdsRelatUser->Active());
    EXPECT_EQ(frm->cdsParamFiscal->RecordCount(), 1);
    EXPECT_EQ(calls("GetParametro"), 1);
}

TEST_F(FrameTest, EmptyFiscalTableLoadsAnEmptyRecordWithoutErrors)
{
    exec("DELETE FROM PARAMFISCAL");
    TfrmParamFiscal* frm = open();
    ASSERT_NE(frm, nullptr);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    // Active and empty together mean that the load succeeded and found no row. The field lookup
    // below shows that the columns are known even so.
    EXPECT_TRUE(frm->cdsParamFiscal->Active());
    EXPECT_TRUE(frm->cdsParamFiscal->IsEmpty());
    EXPECT_NE(frm->cdsParamFiscal->FindField("DSDIRARQMAG"), nullptr);
    EXPECT_EQ(frm->cdsParamGeral->RecordCount(), 1);
}

TEST_F(FrameTest, UnreachableServerShowsTheErrorAnEmptyScreenAndStillCloses)
{
    // Stopped before the opening, so that the very first connection attempt fails.
    server->stop();
    ProgressSpy progress;
    TfrmParamFiscal* frm = open();
    ASSERT_NE(frm, nullptr);
    // One failed connection gives exactly one message; the steps that depend on it must not add
    // their own.
    ASSERT_EQ(errors().size(), 1);
    EXPECT_FALSE(errors().at(0).isEmpty());
    EXPECT_TRUE(progress.shown.isEmpty());
    // No progress window may be left standing after the failure.
    EXPECT_EQ(ShowAviWindow(), nullptr);
    EXPECT_TRUE(frm->isVisible());
    EXPECT_FALSE(frm->netParamFiscal->Connected());
    EXPECT_EQ(frm->lsbExistentes->count(), 0);
    // Inactive, not just empty: this is how a data set that was never loaded differs from one
    // loaded without rows.
    EXPECT_FALSE(frm->cdsRelatUser->Active());
    EXPECT_FALSE(frm->cdsParamFiscal->Active());

    closeScreen();
    EXPECT_FALSE(boStCriado);
    EXPECT_EQ(stlCodRel, nullptr);
    EXPECT_EQ(stlNomRel, nullptr);
    // Still the one error from the opening, so closing without a connection adds none.
    EXPECT_EQ(errors().size(), 1);
}

TEST_F(FrameTest, HostAndPortAreAskedAnewAtEveryConnection)
{
    ASSERT_NE(open(), nullptr);
    // Kept as a copy, because the restart below gives the server a new port.
    const int firstPort = server->port();
    closeScreen();

    // The server moves to another port; the host's setting follows it.
    server->start();
    // On an unchanged port a remembered address would work as well, and the test would prove
    // nothing.
    ASSERT_NE(server->port(), firstPort);
    // The new address must reach the shell before the screen opens, since the connection takes
    // host and port from there.
    shell->setServer(ServerAddress{server->host(), server->port()});
    TfrmParamFiscal* frm = open();
    ASSERT_NE(frm, nullptr);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    EXPECT_EQ(frm->netParamFiscal->Port, server->port());
    EXPECT_GT(frm->lsbExistentes->count(), 0);
    EXPECT_EQ(calls("GetParametro"), 2);  // one load before the move, one after
}

// The host seam itself, to see whom the screen notifies when it closes.
class RecordingHost : public HostServices {
public:
    QString url;
    int port = 0;
    int module = 0;
    QMainWindow main;
    // Holds the argument of each notification in order, so a test can check both how many came and
    // which object was passed.
    QList<QObject*> notified;
    QStringList shownErrors;
    HostUser user;

    QString webUrl() const override { return url; }
    int webPort() const override { return port; }
    int activeModule() const override { return module; }
    // The interface asks for a modifiable pointer from a const method, where main counts as const;
    // the cast bridges the two.
    QWidget* mainWindow() const override { return const_cast<QMainWindow*>(&main); }
    void mainWindowNotify(QObject* sender) override { notified << sender; }
    // Does nothing, so under this host the screen isn't put into any document area.
    void addChildWindow(QWidget*) override {}
    void refreshLocalCache(const QStringList&) override {}
    void showError(const QString& message) override { shownErrors << message; }
    HostUser signedInUser() const override { return user; }
};

TEST_F(FrameTest, CloseNotifiesTheMainWindowOnlyWhenTheFiscalModuleIsActive)
{
    struct Case { int module; int notifications; };
    // Only 17 may notify. 16 is its neighbour, 0 stands for no match at all, and 170 would slip
    // through a comparison that looked only at the leading digits.
    for (const Case c : {Case{17, 1}, Case{16, 0}, Case{0, 0}, Case{170, 0}}) {
        // A new host each round starts with an empty list, so the count belongs to this module
        // number alone.
        RecordingHost host;
        host.url = server->host();
        host.port = server->port();
        host.user = HostUser{.login = server->adminLogin(), .password = server->adminPassword(), .name = {}, .role = {}};
        host.module = c.module;
        // Must come before IniProc, because the screen asks the installed host for server and user
        // while it opens.
        HostServices::install(&host);
        IniProc();
        flush();
        ASSERT_TRUE(boStCriado);
        EXPECT_TRUE(host.shownErrors.isEmpty()) << host.shownErrors.join('\n').toStdString();
        frmParamFiscal->close();
        // Lets the events that the close has queued run before the state is checked.
        flush();
        EXPECT_FALSE(boStCriado);
        ASSERT_EQ(host.notified.size(), c.notifications) << "module " << c.module;
        if (c.notifications) {
            // The object passed must be the main window itself, compared by address.
            EXPECT_EQ(host.notified.at(0), &host.main);
        }
        // The local host ends with this round, so the shell takes its place again before that.
        HostServices::install(shell.get());
    }
}

}  // namespace

namespace {

TEST_F(FrameTest, EditStateOfTheParameterRecordsDrivesToolbarAndPages)
{
    TfrmParamFiscal* frm = open();
    ASSERT_NE(frm, nullptr);
    // After the load on the report page: only verify, every page open.
    EXPECT_TRUE(frm->sbtVerificar->Enabled());
    EXPECT_TRUE(frm->mnuVerificar->Enabled());
    for (TButtonFlat* b : {frm->sbtAlterar, frm->sbtConfirmar, frm->sbtCancelar, frm->sbtIncluir, frm->sbtExcluir,
                           frm->sbtProcurar, frm->sbtImprimir})
        EXPECT_FALSE(b->Enabled()) << b->objectName().toStdString();

    struct Case {
        const char* name;
        bool fiscal;      // edit the fiscal record, else the general one
        int page;         // active page index
        bool pages[5];    // tshPadrao, tshParamGeral, tshParamContr, tshOperFat, tshBxOperComp
        bool alterar;     // sbtAlterar once the edit is cancelled
    };
    // A fiscal edit keeps open only the page it began on, and on the report page not even that
    // one. A general edit begun on page 1 keeps pages 1 and 2 open.
    const Case cases[] = {
        {"fiscal on the report page", true, 0, {false, false, false, false, false}, false},
        {"fiscal on the general page", true, 1, {false, true, false, false, false}, true},
        {"fiscal on the contributions page", true, 2, {false, false, true, false, false}, true},
        {"general on the general page", false, 1, {false, true, true, false, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page is chosen before the edit starts, because the pages that stay open depend on
        // the one active at that moment.
        frm->pgcPadrao->SetActivePage(frm->pgcPadrao->widget(c.page));
        TClientDataSet* cds = c.fiscal ? frm->cdsParamFiscal : frm->cdsParamGeral;
        cds->Edit();
        EXPECT_TRUE(frm->sbtConfirmar->Enabled());
        EXPECT_TRUE(frm->mnuCancelar->Enabled());
        EXPECT_FALSE(frm->sbtVerificar->Enabled());
        EXPECT_FALSE(frm->sbtAlterar->Enabled());
        // Same order as the columns of Case::pages, since both are read with the same index.
        TTabSheet* sheets[] = {frm->tshPadrao, frm->tshParamGeral, frm->tshParamContr, frm->tshOperFat, frm->tshBxOperComp};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(sheets[i]->Enabled(), c.pages[i]) << sheets[i]->objectName().toStdString();
        // The menu items must follow their pages: index 0 is the report page and index 3 is
        // tshOperFat.
        EXPECT_EQ(frm->mnuRelatFisc->Enabled(), c.pages[0]);
        EXPECT_EQ(frm->mnuTpOperFat->Enabled(), c.pages[3]);
        EXPECT_TRUE(frm->pgcPadrao->isTabEnabled(3));  // "Faturamento" itself never closes

        // Also the clean-up for the next case: all rounds share one screen, and each needs to
        // start outside an edit with every page open.
        cds->Cancel();
        for (TTabSheet* t : sheets) EXPECT_TRUE(t->Enabled()) << t->objectName().toStdString();
        EXPECT_FALSE(frm->sbtConfirmar->Enabled());
        EXPECT_TRUE(frm->sbtVerificar->Enabled());
        // Depends on the page, not on the record: false on page 0, true on pages 1 and 2,
        // whichever record was being edited.
        EXPECT_EQ(frm->sbtAlterar->Enabled(), c.alterar);
        EXPECT_EQ(frm->mnuAlterar->Enabled(), c.alterar);
    }
}

}  // namespace
