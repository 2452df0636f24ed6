#pragma once
// The fiscal screen opened by the real shell against the real application server
// (a fresh sample SQLite database), with dialogs answered by script.
#include "support/app_server.h"

#include "host/shell_window.h"
#include "platform/ui/scripted_dialogs.h"

#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class TfrmParamFiscal;

// Records every showing of the progress window with the text it showed.
class ProgressSpy : public QObject {
public:
    ProgressSpy();
    ~ProgressSpy() override;
    QStringList shown;  // "kind-caption: text" of each showing
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static HostSettings settingsFor(const AppServerProcess& server);
    // Opens the screen as the shell's menu does; returns it (nullptr when none).
    TfrmParamFiscal* open();
    // Opens the screen and waits for the shell to be the active window, so that focus
    // moves and keys reach the screen; nullptr when it did not open.
    TfrmParamFiscal* openActive();
    // The same into `frm`, failing the test when the screen did not open or is not active.
    void openActive(TfrmParamFiscal*& frm);
    // The same on one page, selected as the code does (no page change runs), with no
    // message shown by then.
    void openOnPage(TfrmParamFiscal*& frm, class TTabSheet* TfrmParamFiscal::*page);
    // Makes the shell the active window again (a menu or a progress window may have taken it).
    void activate();
    // Gives a control the focus as a click would, in the active shell.
    void focus(QWidget* w);
    // Closes the screen as the user does and lets it be released.
    void closeScreen();
    static void flush();

    // Calls of a method of the remote data module found in the server's log so far.
    int calls(const QString& method);
    // Runs a statement on the shared database (the server's own file).
    void exec(const QString& sql);
    QVariant value(const QString& sql);
    QStringList errors() const;

    std::unique_ptr<AppServerProcess> server;
    ScriptedDialogs dialogs;
    std::unique_ptr<ShellWindow> shell;
};
