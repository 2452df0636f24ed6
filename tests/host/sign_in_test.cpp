// The shell's sign-in against the real server: the dialog, and ERP_USER / ERP_PASSWORD.
#include "host/shell_window.h"
#include "host/sign_in.h"
#include "host/sign_in_dialog.h"

#include "support/app_server.h"

#include "platform/lib/errors.h"
#include "platform/ui/scripted_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Leaves user and password empty. The tests that sign in without the dialog fill them in
// afterwards.
HostSettings settingsFor(const AppServerProcess& server)
{
    HostSettings s;
    s.server = ServerAddress{server.host(), server.port()};
    s.databaseUrl = server.databaseUrl();
    return s;
}

TEST(ShellSignInTest, TheDialogShowsTheServerAndStaysOpenUntilThePairSignsIn)
{
    AppServerProcess server;
    const HostSettings settings = settingsFor(server);
    HostUser user;
    // The callback reports to the dialog by its return value: an empty string means signed in, any
    // other text is shown and keeps the dialog open. user is assigned only if signInToServer does
    // not throw, so a refused attempt leaves it empty.
    SignInDialog dialog(settings.server.toString(), [&](const QString& login, const QString& password) -> QString {
        try {
            user = signInToServer(settings, login, password);
        } catch (const EErp& e) {
            return e.message();
        }
        return {};
    });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.findChild<QLabel*>("lblServidor")->text(), server.address());
    EXPECT_EQ(dialog.password()->echoMode(), QLineEdit::Password);

    QTest::keyClicks(dialog.login(), server.adminLogin());
    QTest::keyClicks(dialog.password(), "nao-e-esta");
    QTest::mouseClick(dialog.signInButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // A result of 0 is also what a rejected dialog has, so the visibility check above is what
    // shows that it is still open.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(dialog.message()->text(), "Usuário ou senha inválidos.");
    // The refused password is cleared while the login stays, so the second attempt below types the
    // password alone.
    EXPECT_TRUE(dialog.password()->text().isEmpty());
    EXPECT_TRUE(user.login.isEmpty());

    QTest::keyClicks(dialog.password(), server.adminPassword());
    QTest::mouseClick(dialog.signInButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(user.login, server.adminLogin());
    EXPECT_EQ(user.role, "fiscal-admin");
    // The password stays in HostUser after the sign-in.
    EXPECT_EQ(user.password, server.adminPassword());
}

TEST(ShellSignInTest, TheEnvironmentsUserSignsInWithoutTheDialogAndAWrongOneIsRefused)
{
    AppServerProcess server;
    // Adds a second account with a lesser role, so the checks on login and role cannot pass by way
    // of the administrator's account.
    server.addUser("leitor", "fiscal-reader", "senha-do-leitor");
    // Lives outside both blocks, so it records the messages of both shells: none after the first,
    // exactly one after the second.
    ScriptedDialogs dialogs;
    {
        HostSettings settings = settingsFor(server);
        settings.user = "leitor";
        settings.password = "senha-do-leitor";
        ShellWindow shell(settings);
        // With user and password in the settings, signIn must not open the dialog, which would
        // wait for input that never comes.
        ASSERT_TRUE(shell.signIn());
        EXPECT_EQ(SignedInUser().login, "leitor");
        EXPECT_EQ(SignedInUser().role, "fiscal-reader");
        EXPECT_EQ(shell.userStatus()->text(), "Usuário: leitor (fiscal-reader)");
    }
    EXPECT_TRUE(dialogs.messages().isEmpty());
    {
        HostSettings settings = settingsFor(server);
        settings.user = "leitor";
        settings.password = "errada";
        ShellWindow shell(settings);
        // A wrong pair from the settings returns false with one error message, and the status bar
        // names no user.
        EXPECT_FALSE(shell.signIn());
        EXPECT_TRUE(shell.userStatus()->text().isEmpty());
    }
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().first().text, "Usuário ou senha inválidos.");
}

}  // namespace
