#include "host/shell_window.h"

#include "support/engines.h"

#include "platform/lib/errors.h"
#include "platform/sql/dtm_db_geral.h"
#include "platform/ui/scripted_dialogs.h"

#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

HostSettings settingsFor(const QString& server, const QString& database = QString())
{
    HostSettings s;
    s.server = ServerAddress::parse(server);
    s.databaseUrl = database;
    return s;
}

// The real shell; its error boxes are answered by script.
struct Shell {
    explicit Shell(HostSettings s, QString moduleDir = QString()) : window(std::move(s), std::move(moduleDir)) {}
    QStringList errors() const
    {
        QStringList texts;
        for (const auto& c : dialogs.messages())
            if (c.type == mtError) texts << c.text;
        return texts;
    }
    ScriptedDialogs dialogs;
    ShellWindow window;
};

TEST(ShellWindow, IsTheInstalledHostWithTheServerOfItsSettings)
{
    {
        Shell shell(settingsFor("servidor.fiscal:7123"));
        EXPECT_EQ(HostServices::instance(), &shell.window);
        EXPECT_EQ(WebURL(), "servidor.fiscal");
        EXPECT_EQ(WebPort(), 7123);
        EXPECT_EQ(ModuloAtiv(), 0);
        EXPECT_EQ(HostServices::instance()->mainWindow(), &shell.window);
        shell.window.setServer(ServerAddress::parse("outro:7124"));
        EXPECT_EQ(WebURL(), "outro");
        EXPECT_EQ(WebPort(), 7124);
    }
    EXPECT_EQ(HostServices::instance(), nullptr);
}

TEST(ShellWindow, MissingModuleOrEntryIsReportedThroughTheErrorDisplay)
{
    QTemporaryDir empty;
    Shell shell(settingsFor("127.0.0.1:1"), empty.path());
    EXPECT_FALSE(shell.window.openFiscal());
    // The module being opened is the active one, whether or not it could be loaded.
    EXPECT_EQ(ModuloAtiv(), ShellWindow::kFiscalModule);
    ASSERT_EQ(shell.errors().size(), 1);
    EXPECT_TRUE(shell.errors().at(0).contains("fis01500")) << shell.errors().at(0).toStdString();
    EXPECT_TRUE(shell.errors().at(0).contains("não foi encontrado")) << shell.errors().at(0).toStdString();
    EXPECT_TRUE(shell.window.mdiArea()->subWindowList().isEmpty());

    EXPECT_FALSE(shell.window.openModule(99));
    ASSERT_EQ(shell.errors().size(), 2);
    EXPECT_TRUE(shell.errors().at(1).contains("99"));

    ModuleLoader loader(qEnvironmentVariable("ERP_LIB_DIR"));
    try {
        loader.open("erp_test_noentry");
        ADD_FAILURE() << "a library without IniProc was opened";
    } catch (const EErp& e) {
        EXPECT_EQ(e.message(), QStringLiteral("O módulo erp_test_noentry não tem o ponto de entrada IniProc."));
    }
}

TEST(ShellWindow, NotificationShowsTheClosedScreenInTheStatusBar)
{
    QTemporaryDir empty;
    Shell shell(settingsFor("127.0.0.1:1"), empty.path());
    shell.window.openFiscal();  // makes the fiscal module the active one (its library is not needed here)
    HostServices::instance()->mainWindowNotify(&shell.window);
    EXPECT_EQ(shell.window.statusBar()->currentMessage(), QStringLiteral("Tela fechada: Parâmetros de Fiscal"));
}

TEST(ShellWindow, ChildWindowsLiveInTheDocumentAreaUntilTheyClose)
{
    Shell shell(settingsFor("127.0.0.1:1"));
    shell.window.show();
    QPointer<QWidget> child = new QWidget;
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->setWindowTitle("Filha");
    HostServices::instance()->addChildWindow(child);
    ASSERT_EQ(shell.window.mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(shell.window.mdiArea()->subWindowList().at(0)->widget(), child.data());
    EXPECT_TRUE(child->isVisible());

    child->close();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(child.isNull());
    EXPECT_TRUE(shell.window.mdiArea()->subWindowList().isEmpty());
}

TEST(ShellWindow, OpensTheSharedDatabaseAndRefreshesItsCache)
{
    const QString url = freshDatabaseUrl("sqlite");
    {
        DbSettings s = DbSettings::parse(url);
        QSqlDatabase db = openDatabase(s, "setup");
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE PARAMGERAL (CDPICTCFIS VARCHAR(20))"));
        ASSERT_TRUE(q.exec("INSERT INTO PARAMGERAL VALUES ('9.99')"));
    }
    closeDatabase("setup");

    Shell shell(settingsFor("127.0.0.1:1", url));
    ASSERT_TRUE(shell.window.openDatabase()) << shell.errors().join('\n').toStdString();
    EXPECT_TRUE(dtmDBGeral().Connected());
    AtualizaLocalCache({"PARAMGERAL"});
    const LocalCache::Table* t = shell.window.localCache().table("PARAMGERAL");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows.at(0).at(0).toString(), "9.99");
    EXPECT_THROW(AtualizaLocalCache({"PARAMGERAL x"}), EDatabaseError);
    dtmDBGeral().Close();
}

TEST(ShellWindow, MissingSqliteFileIsReportedAndNotCreated)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ausente.db");
    Shell shell(settingsFor("127.0.0.1:1", "sqlite:" + path));
    EXPECT_FALSE(shell.window.openDatabase());
    ASSERT_EQ(shell.errors().size(), 1);
    EXPECT_TRUE(shell.errors().at(0).contains("não existe"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(dtmDBGeral().Connected());

    Shell bad(settingsFor("127.0.0.1:1", "oracle-sem-esquema"));
    EXPECT_FALSE(bad.window.openDatabase());
    EXPECT_EQ(bad.errors().size(), 1);
}

}  // namespace
