/*
 * Starts a server process and a shell window for each test, drives the fiscal screen through them
 * and watches what they show. Setup goes from server to shell to database to sign-in, and teardown
 * runs the other way, because each step relies on the one before. The screen is reached through
 * the globals boStCriado and frmParamFiscal, which tell whether it exists. Helpers that open,
 * focus or close something flush the event queue before they return, so that a test sees the
 * settled state. Results are read from the server's log, the shared database and the scripted
 * dialogs.
 */
#include "screen_fixture.h"

#include "Pkg_fis01500/fis01500.h"
#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/sql/dtm_db_geral.h"
#include "platform/ui/page_control.h"

#include <QApplication>
#include <QTest>
#include <QLabel>
#include <QRegularExpression>
#include <QSqlError>

// A filter on the application object sees the events of every widget, so the progress window need
// not exist yet. It must be removed before the spy goes out of scope.
ProgressSpy::ProgressSpy() { qApp->installEventFilter(this); }
ProgressSpy::~ProgressSpy() { qApp->removeEventFilter(this); }

// Adds one entry for each Show event of the window, such as "caption: text"; a label that is not
// found counts as empty text. Returning false lets the event go on to the window.
bool ProgressSpy::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("frmShowAvi")) {
        const auto* caption = watched->findChild<QLabel*>(QStringLiteral("lblForma"));
        const auto* text = watched->findChild<QLabel*>(QStringLiteral("lblTexto"));
        shown << (caption ? caption->text() : QString()) + QStringLiteral(": ") + (text ? text->text() : QString());
    }
    return false;
}

HostSettings FrameTest::settingsFor(const AppServerProcess& s)
{
    HostSettings h;
    h.server = ServerAddress{s.host(), s.port()};
    h.databaseUrl = s.databaseUrl();
    h.user = s.adminLogin();
    h.password = s.adminPassword();
    return h;
}

void FrameTest::SetUp()
{
    server = std::make_unique<AppServerProcess>();
    shell = std::make_unique<ShellWindow>(settingsFor(*server), qEnvironmentVariable("ERP_LIB_DIR"));
    // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, so it has
    // to cope with a half-built fixture.
    ASSERT_TRUE(shell->openDatabase()) << errors().join('\n').toStdString();
    ASSERT_TRUE(shell->signIn()) << errors().join('\n').toStdString();
    shell->resize(1000, 700);
    shell->show();
}

void FrameTest::TearDown()
{
    // The screen is closed while shell and server are still there, since closing may use both. The
    // database connection is then closed before the server process goes away.
    if (boStCriado) closeScreen();
    shell.reset();
    flush();
    dtmDBGeral().Close();
    server.reset();
}

TfrmParamFiscal* FrameTest::openActive()
{
    TfrmParamFiscal* frm = open();
    if (frm) activate();
    return frm;
}

// The ASSERT macros return without a value, so they need a void function; this is why the screen
// comes back through the reference.
void FrameTest::openActive(TfrmParamFiscal*& frm)
{
    frm = openActive();
    ASSERT_NE(frm, nullptr);
    ASSERT_TRUE(shell->isActiveWindow());
}

void FrameTest::openOnPage(TfrmParamFiscal*& frm, TTabSheet* TfrmParamFiscal::*page)
{
    // A fatal failure inside a helper ends only that helper. The wrapper stops this method too,
    // before frm is used while null.
    ASSERT_NO_FATAL_FAILURE(openActive(frm));
    frm->pgcPadrao->SetActivePage(frm->*page);
    flush();
    ASSERT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

void FrameTest::activate()
{
    shell->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(shell.get()));
}

void FrameTest::focus(QWidget* w)
{
    if (!shell->isActiveWindow()) ASSERT_NO_FATAL_FAILURE(activate());
    w->setFocus(Qt::MouseFocusReason);
    flush();
    // Checked after the flush, because handlers run by the focus change may send the focus
    // elsewhere.
    ASSERT_EQ(QApplication::focusWidget(), w) << w->objectName().toStdString();
}

TfrmParamFiscal* FrameTest::open()
{
    shell->openFiscal();
    flush();
    // The flag is asked first, so that the pointer is handed out only while a screen exists.
    return boStCriado ? frmParamFiscal : nullptr;
}

void FrameTest::closeScreen()
{
    // An edit left pending is discarded, as the user answers the close question.
    if (frmParamFiscal && frmParamFiscal->HaEdicaoPendente()) dialogs.answer(mrNo);
    if (frmParamFiscal) frmParamFiscal->close();
    flush();
}

void FrameTest::flush()
{
    // processEvents alone may leave objects released with deleteLater waiting, so their deletion
    // is sent explicitly. Several rounds are made because handling one event can post others.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

int FrameTest::calls(const QString& method)
{
    // The server logs a call before it replies, so every answered call is in the pipe.
    QCoreApplication::processEvents();
    // The space after the name ends the match: counting GetRelat would not pick up a call of
    // GetRelatImpos.
    const QRegularExpression line(QStringLiteral("call Fis01500\\.rdmParamFiscal\\.%1 ").arg(method));
    return static_cast<int>(server->log().count(line));
}

void FrameTest::exec(const QString& sql)
{
    QSqlQuery q(dtmDBGeral().Database());
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

QVariant FrameTest::value(const QString& sql)
{
    QSqlQuery q(dtmDBGeral().Database());
    // A statement that fails and one that finds no row both fail the test, without stopping it;
    // the caller then gets an invalid QVariant.
    if (!q.exec(sql) || !q.next()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return {};
    }
    return q.value(0);
}

QStringList FrameTest::errors() const
{
    QStringList texts;
    for (const auto& c : dialogs.messages())
        if (c.type == mtError) texts << c.text;
    return texts;
}
