/*
 * Exercises the real main window: its role as the installed HostServices, module loading, child
 * windows, the shared database, menus, status bar, kept geometry and Qt's translated texts. The
 * tests build a Shell, which pairs the window with scripted dialogs, so error boxes are recorded
 * and do not wait for a user. Several checks go through global functions such as WebURL() and
 * AtualizaLocalCache(), which reach whichever window is installed as host at the time. The
 * installed host and the dtmDBGeral connection are process-wide, so they have to be released
 * before the next test.
 */
#include "host/shell_window.h"
#include "host/translations.h"
#include "host/window_geometry.h"

#include "support/engines.h"

#include "platform/lib/errors.h"
#include "platform/sql/dtm_db_geral.h"
#include "platform/ui/scripted_dialogs.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusTipEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fills the settings directly without resolve, so no arguments, environment or file take part.
// Without a second argument databaseUrl stays empty, for tests that do not open the database.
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
    // Returns the texts of the error boxes in the order they were shown, leaving out other message
    // types.
    QStringList errors() const
    {
        QStringList texts;
        for (const auto& c : dialogs.messages())
            if (c.type == mtError) texts << c.text;
        return texts;
    }
    // Declared before window on purpose. Members are built in this order and destroyed in reverse,
    // so the scripted dialogs are in place for the window's whole life, including its constructor
    // and destructor.
    ScriptedDialogs dialogs;
    ShellWindow window;
};

TEST(ShellWindow, IsTheInstalledHostWithTheServerOfItsSettings)
{
    {
        Shell shell(settingsFor("servidor.fiscal:7123"));
        // The constructor alone installs the window as host. The inner block lets the test see the
        // destructor remove it again.
        EXPECT_EQ(HostServices::instance(), &shell.window);
        EXPECT_EQ(WebURL(), "servidor.fiscal");
        EXPECT_EQ(WebPort(), 7123);
        EXPECT_EQ(ModuloAtiv(), 0);
        EXPECT_EQ(HostServices::instance()->mainWindow(), &shell.window);
        // The globals must follow a change of server made after construction.
        shell.window.setServer(ServerAddress::parse("outro:7124"));
        EXPECT_EQ(WebURL(), "outro");
        EXPECT_EQ(WebPort(), 7124);
    }
    EXPECT_EQ(HostServices::instance(), nullptr);
}

TEST(ShellWindow, MissingModuleOrEntryIsReportedThroughTheErrorDisplay)
{
    // An empty directory serves as the module directory, so the fiscal library cannot be found
    // there.
    QTemporaryDir empty;
    Shell shell(settingsFor("127.0.0.1:1"), empty.path());
    EXPECT_FALSE(shell.window.openFiscal());
    // The module being opened is the active one, whether or not it could be loaded.
    EXPECT_EQ(ModuloAtiv(), ShellWindow::kFiscalModule);
    ASSERT_EQ(shell.errors().size(), 1);
    EXPECT_TRUE(shell.errors().at(0).contains("fis01500")) << shell.errors().at(0).toStdString();
    EXPECT_TRUE(shell.errors().at(0).contains("não foi encontrado")) << shell.errors().at(0).toStdString();
    EXPECT_TRUE(shell.window.mdiArea()->subWindowList().isEmpty());

    // A number with no module behind it is reported in the same way, and the message names the
    // number.
    EXPECT_FALSE(shell.window.openModule(99));
    ASSERT_EQ(shell.errors().size(), 2);
    EXPECT_TRUE(shell.errors().at(1).contains("99"));

    // ERP_LIB_DIR has to be set to the directory holding the erp_test_noentry library. That
    // library loads, but lacks the IniProc symbol, which gives a different error from a missing
    // file.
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
    // The text is made from the active module's title, so it depends on the openFiscal call above
    // even though that call fails.
    HostServices::instance()->mainWindowNotify(&shell.window);
    EXPECT_EQ(shell.window.statusBar()->currentMessage(), QStringLiteral("Tela fechada: Parâmetros de Fiscal"));
}

TEST(ShellWindow, ChildWindowsLiveInTheDocumentAreaUntilTheyClose)
{
    Shell shell(settingsFor("127.0.0.1:1"));
    shell.window.show();
    // QPointer turns null when the widget is deleted, which lets the test observe the deletion
    // without touching freed memory.
    QPointer<QWidget> child = new QWidget;
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->setWindowTitle("Filha");
    HostServices::instance()->addChildWindow(child);
    ASSERT_EQ(shell.window.mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(shell.window.mdiArea()->subWindowList().at(0)->widget(), child.data());
    EXPECT_TRUE(child->isVisible());

    child->close();
    // Closing only schedules the deletion, and processEvents does not handle such deferred deletes
    // when called outside an event loop, so they are sent explicitly. Several rounds are made
    // because deleting one object can post further events, for example for the subwindow frame.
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
        // The block destroys the query and the database handle before closeDatabase runs. Qt
        // complains when a connection is removed while handles to it still exist.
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
    // The free function works on the installed host, so the rows turn up in this window's own
    // cache.
    AtualizaLocalCache({"PARAMGERAL"});
    const LocalCache::Table* t = shell.window.localCache().table("PARAMGERAL");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows.at(0).at(0).toString(), "9.99");
    // Here the cache's error reaches the caller as an exception and is not turned into an error
    // box.
    EXPECT_THROW(AtualizaLocalCache({"PARAMGERAL x"}), EDatabaseError);
    // The connection is global and would otherwise stay open for the tests that follow.
    dtmDBGeral().Close();
}

TEST(ShellWindow, MissingSqliteFileIsReportedAndNotCreated)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ausente.db");
    // SQLite normally creates a missing file when it opens it. The shell must refuse first, or a
    // mistyped path would leave an empty database behind.
    Shell shell(settingsFor("127.0.0.1:1", "sqlite:" + path));
    EXPECT_FALSE(shell.window.openDatabase());
    ASSERT_EQ(shell.errors().size(), 1);
    EXPECT_TRUE(shell.errors().at(0).contains("não existe"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(dtmDBGeral().Connected());

    // A URL without a scheme fails as well, and gives one error box and no exception.
    Shell bad(settingsFor("127.0.0.1:1", "oracle-sem-esquema"));
    EXPECT_FALSE(bad.window.openDatabase());
    EXPECT_EQ(bad.errors().size(), 1);
}

// Returns the raw captions, with the "&" that marks a mnemonic still in them.
QStringList captions(const QList<QAction*>& actions)
{
    QStringList texts;
    for (const QAction* a : actions) texts << a->text();
    return texts;
}

// Gives nullptr when no caption matches. The caption must be written with its "&".
QMenu* menuNamed(QMenuBar* bar, const QString& caption)
{
    for (QAction* a : bar->actions())
        if (a->text() == caption) return a->menu();
    return nullptr;
}

TEST(ShellWindow, ConventionalMenusWithQuitUnderFileAndTheOpenWindowsListed)
{
    Shell shell(settingsFor("127.0.0.1:1"));
    shell.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window));
    EXPECT_EQ(captions(shell.window.menuBar()->actions()), (QStringList{"&Arquivo", "&Fiscal", "&Janelas"}));
    QMenu* file = menuNamed(shell.window.menuBar(), "&Arquivo");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->actions().size(), 1);
    QAction* quit = file->actions().at(0);
    EXPECT_EQ(quit->text(), "&Sair");
    EXPECT_EQ(quit->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_FALSE(captions(shell.window.windowMenu()->actions()).contains("&Sair"));

    QWidget* a = new QWidget;
    a->setWindowTitle("Primeira");
    QWidget* b = new QWidget;
    // The "&" in the title must be doubled in the menu, or Qt would take it as a mnemonic and not
    // show it.
    b->setWindowTitle("Segunda & outra");
    HostServices::instance()->addChildWindow(a);
    HostServices::instance()->addChildWindow(b);
    // The list of windows is built when the menu is about to open. Emitting the signal does that
    // without a popup on the screen.
    emit shell.window.windowMenu()->aboutToShow();
    QList<QAction*> items = shell.window.windowMenu()->actions();
    ASSERT_GE(items.size(), 2);
    // Takes the last two entries, since the window list stands at the end, after any fixed
    // commands of the menu.
    const QStringList last = captions(items.mid(items.size() - 2));
    EXPECT_EQ(last, (QStringList{"&1 Primeira", "&2 Segunda && outra"}));
    EXPECT_TRUE(items.last()->isChecked());  // the window opened last is the active one
    items.at(items.size() - 2)->trigger();
    EXPECT_EQ(shell.window.mdiArea()->activeSubWindow()->widget(), a);
    // Listed again on the next opening, not added twice.
    emit shell.window.windowMenu()->aboutToShow();
    // From here only the size of items is used. Its pointers belong to the previous listing and
    // may have been deleted when the menu was filled again.
    EXPECT_EQ(shell.window.windowMenu()->actions().size(), items.size());
    EXPECT_TRUE(shell.window.windowMenu()->actions().at(items.size() - 2)->isChecked());

    // Ctrl+Q closes the shell from wherever the focus is.
    QTest::keyClick(&shell.window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(shell.window.isVisible());
}

TEST(ShellWindow, ServerStatusStaysWhileAMenuTipIsShown)
{
    Shell shell(settingsFor("servidor.fiscal:7123"));
    shell.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window));
    QLabel* status = shell.window.serverStatus();
    EXPECT_EQ(status->text(), "Servidor de aplicação: servidor.fiscal:7123");
    // What hovering a menu item does: its status tip goes to the status bar.
    QStatusTipEvent tip("Abre a tela");
    // sendEvent delivers the event before it returns, so the message can be checked at once.
    QCoreApplication::sendEvent(&shell.window, &tip);
    EXPECT_EQ(shell.window.statusBar()->currentMessage(), "Abre a tela");
    // Qt hides ordinary status bar widgets while a temporary message is shown and leaves permanent
    // ones visible, so this fails if the label is added as an ordinary one.
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->parentWidget(), shell.window.statusBar());
}

TEST(ShellWindow, FitsTheScreenAndKeepsItsGeometryAndThatOfEachScreen)
{
    QTemporaryDir dir;
    HostSettings s = settingsFor("127.0.0.1:1");
    // Both shells are given this one path. The file does not exist when the first shell starts, so
    // that one has no kept geometry to read.
    s.settingsFile = dir.filePath("erp-shell.conf");
    const QRect screenArea = QGuiApplication::primaryScreen()->availableGeometry();
    // On a larger screen the window would fit anyway, and the containment check below would prove
    // nothing about fitting.
    ASSERT_FALSE(screenArea.contains(QRect(screenArea.topLeft(), ShellWindow::preferredSize())))
        << "the test screen is expected to be smaller than the shell's preferred size";
    // Must lie wholly inside the available area, which takes at least 510 by 420 pixels. Otherwise
    // the second shell would adjust it and the comparison would fail.
    const QRect shellKept(screenArea.topLeft() + QPoint(10, 20), QSize(500, 400));
    const QRect screenKept(5, 6, 300, 200);
    {
        Shell shell(s);
        shell.window.showOnScreen();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window));
        EXPECT_TRUE(screenArea.contains(shell.window.frameGeometry()))
            << shell.window.frameGeometry().width() << "x" << shell.window.frameGeometry().height();
        shell.window.setGeometry(shellKept);
        QWidget* child = new QWidget;
        // The object name ties a kept geometry to its screen. The child made later for the second
        // shell must use the same one to get this geometry back.
        child->setObjectName("frmTeste");
        HostServices::instance()->addChildWindow(child);
        QMdiSubWindow* frame = shell.window.mdiArea()->subWindowList().at(0);
        frame->setGeometry(screenKept);
        // Lets pending move and resize events arrive before the block ends. Nothing closes the
        // window, so the geometry has to be kept by the time the shell is destroyed.
        QCoreApplication::processEvents();
    }
    Shell again(s);
    again.window.showOnScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again.window));
    EXPECT_EQ(again.window.geometry(), shellKept);
    QWidget* child = new QWidget;
    child->setObjectName("frmTeste");
    HostServices::instance()->addChildWindow(child);
    EXPECT_EQ(again.window.mdiArea()->subWindowList().at(0)->geometry(), screenKept);

    // A kept geometry bigger than the screen (another monitor, another resolution) is fitted in.
    const QRect huge(-50, -50, screenArea.width() + 400, screenArea.height() + 300);
    // The rectangle is larger than the area in both directions, so the result is exactly the area.
    // With an area of 800 by 600 at 0,0 it would be 1200 by 900 at -50,-50.
    EXPECT_EQ(FitInto(huge, screenArea), screenArea);
    // This rectangle fits in width but sticks out: its right edge is at right - 10 + 99, which is
    // 89 pixels too far, so it must be brought back to the area's edge.
    EXPECT_EQ(FitInto(QRect(screenArea.right() - 10, 0, 100, 100), screenArea).right(), screenArea.right());
}

TEST(ShellWindow, QtsOwnTextsAreInPortuguese)
{
    ASSERT_TRUE(InstallPortugueseTranslations(*QCoreApplication::instance()))
        << "Qt's pt_BR catalogue (qt6-translations-l10n) is missing";
    // The directory dialog's title and the edit context menu.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Find Directory"), "Find Directory");
    QLineEdit edit;
    edit.setText("texto");
    // The caller owns this menu. Being declared after edit, it is destroyed first, before the line
    // edit could delete it as its child.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    const QStringList items = captions(menu->actions());
    EXPECT_FALSE(items.contains("&Undo")) << items.join('|').toStdString();
    EXPECT_FALSE(items.contains("Select All")) << items.join('|').toStdString();
    EXPECT_EQ(QLocale().name(), "pt_BR");
}

}  // namespace
