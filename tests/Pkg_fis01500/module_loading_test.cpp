// Loads libfis01500.so the way the shell does and drives it through its exports.
#include "support/app_server.h"

#include "host/shell_window.h"
#include "platform/sql/dtm_db_geral.h"
#include "platform/ui/scripted_dialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibrary>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Closing a window can leave its deletion posted for later. Without these rounds the checks after
// close() could still find the old screen.
void flush()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(Fis01500Module, LoadsThroughQLibraryAndOpensAndClosesTheScreen)
{
    // Declared first and so destroyed last: the shell is gone before the server it talks to.
    AppServerProcess server;
    ScriptedDialogs dialogs;
    HostSettings settings;
    settings.server = ServerAddress{server.host(), server.port()};
    settings.databaseUrl = server.databaseUrl();
    settings.user = server.adminLogin();
    settings.password = server.adminPassword();
    ShellWindow shell(settings, qEnvironmentVariable("ERP_LIB_DIR"));
    ASSERT_TRUE(shell.openDatabase());
    shell.show();

    // The exports, resolved as a host that knows only their names and types.
    QLibrary lib(shell.loader().pathOf("fis01500"));
    // Every symbol is bound during load(), so a missing dependency fails here with a message and
    // not at the first call that needs it.
    lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    for (const char* name : {"IniProc", "CriaParamFiscal"})
        EXPECT_NE(lib.resolve(name), nullptr) << name;
    // C++ globals: frmParamFiscal, boStCriado, stlCodRel, stlNomRel.
    auto* criado = reinterpret_cast<bool*>(lib.resolve("boStCriado"));
    // resolve() gives the address of the variable, hence the pointer to a pointer. Each later *frm
    // reads the value of that moment, before, during and after the screen's life.
    auto** frm = reinterpret_cast<QWidget**>(lib.resolve("frmParamFiscal"));
    auto** codigos = reinterpret_cast<QStringList**>(lib.resolve("stlCodRel"));
    auto** nomes = reinterpret_cast<QStringList**>(lib.resolve("stlNomRel"));
    // All four are dereferenced below, so a missing one has to stop the test.
    ASSERT_TRUE(criado && frm && codigos && nomes);
    // Nothing else is visible: the screen's own code and the library code it holds stay inside.
    for (const char* hidden : {"_ZN15TfrmParamFiscal10Vd_ImpostoEb", "_ZN15TfrmParamFiscal16staticMetaObjectE",
                               "_Z13newDataSourceP7QObjectPKcP14TClientDataSetb"})
        EXPECT_EQ(lib.resolve(hidden), nullptr) << hidden;
    // Loading the library must not create the screen or its lists; that is left to IniProc.
    EXPECT_FALSE(*criado);
    EXPECT_EQ(*frm, nullptr);
    EXPECT_EQ(*codigos, nullptr);

    // The shell's menu path: load, resolve IniProc, call it.
    ASSERT_TRUE(shell.openFiscal()) << dialogs.messageTexts().join('\n').toStdString();
    flush();
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messageTexts().join('\n').toStdString();
    ASSERT_TRUE(*criado);
    ASSERT_NE(*frm, nullptr);
    EXPECT_EQ((*frm)->windowTitle(), QStringLiteral("Parâmetros de Fiscal"));
    ASSERT_NE(*codigos, nullptr);
    ASSERT_NE(*nomes, nullptr);
    EXPECT_GT((*codigos)->size(), 0);
    auto* lista = (*frm)->findChild<QListWidget*>("lsbExistentes");
    ASSERT_NE(lista, nullptr);
    // The visible list shows one item for each report name held by the library.
    EXPECT_EQ(lista->count(), (*nomes)->size());
    ASSERT_EQ(shell.mdiArea()->subWindowList().size(), 1);
    // The exported pointer and the widget inside the shell's window have to be one and the same
    // object, not two screens.
    EXPECT_EQ(shell.mdiArea()->subWindowList().at(0)->widget(), *frm);

    // IniProc again: the same screen.
    QWidget* first = *frm;
    // With no header at hand, the address is cast to the plain type of the export, a function
    // without arguments or result.
    reinterpret_cast<void (*)()>(lib.resolve("IniProc"))();
    flush();
    EXPECT_EQ(*frm, first);
    // The pointer alone would not show a second, empty window, so the windows are counted as well.
    EXPECT_EQ(shell.mdiArea()->subWindowList().size(), 1);

    (*frm)->close();
    flush();
    // The library stays loaded after the screen closes, so its globals must go back to their
    // starting values, or the next opening would meet a stale flag and freed lists.
    EXPECT_FALSE(*criado);
    EXPECT_EQ(*codigos, nullptr);
    EXPECT_EQ(*nomes, nullptr);
    EXPECT_TRUE(shell.mdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(shell.statusBar()->currentMessage(), QStringLiteral("Tela fechada: Parâmetros de Fiscal"));
    // The connection is closed by hand while the server still runs; the server ends only when the
    // test leaves its scope.
    dtmDBGeral().Close();
}

}  // namespace
