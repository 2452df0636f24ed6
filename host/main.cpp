// erp-shell: the desktop shell that opens the modules' screens.
#include "host_settings.h"
#include "screenshot.h"
#include "shell_window.h"
#include "translations.h"

#include "platform/lib/errors.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <cstdio>

namespace {

// The offscreen platform says so each time a window is raised or resized to its hints;
// in a screenshot run that is expected and only hides the paths printed.
QtMessageHandler g_defaultHandler = nullptr;
void quietOffscreenHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support"))) return;
    g_defaultHandler(type, context, message);
}

bool wantsScreenshot(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith("--screenshot")) return true;
    return false;
}

int renderAndExit(ShellWindow& shell)
{
    shell.setHeadless(true);
    shell.resize(1100, 760);
    shell.show();
    if (!shell.openFiscal()) return HostSettings::kExitFailure;
    QApplication::processEvents();
    QMdiSubWindow* sub = shell.mdiArea()->activeSubWindow();
    if (!sub) {
        const auto list = shell.mdiArea()->subWindowList();
        if (!list.isEmpty()) sub = list.last();
    }
    int status = HostSettings::kExitOk;
    try {
        const QStringList paths = renderScreenPages(sub ? sub->widget() : nullptr, shell.settings().screenshotDir);
        for (const QString& p : paths) std::printf("%s\n", p.toLocal8Bit().constData());
        std::fflush(stdout);
    } catch (const EErp& e) {
        shell.showError(e.message());
        status = HostSettings::kExitFailure;
    }
    shell.mdiArea()->closeAllSubWindows();
    QApplication::processEvents();
    // The pages are written either way; errors met on the way (an unreachable server,
    // a missing database) make the run fail.
    return shell.errorCount() > 0 ? HostSettings::kExitFailure : status;
}

}  // namespace

int main(int argc, char** argv)
{
    // Help, version and mistakes on the command line are answered before the window
    // system is needed, so they work without a display.
    QStringList raw;
    for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    try {
        const ShellOptions early = ShellOptions::parse(raw, true);
        if (early.help) {
            std::printf("%s", HostSettings::usage().toLocal8Bit().constData());
            return HostSettings::kExitOk;
        }
        if (early.version) {
            std::printf("%s", HostSettings::version().toLocal8Bit().constData());
            return HostSettings::kExitOk;
        }
        HostSettings::settingsFileOf(early, QProcessEnvironment::systemEnvironment());
    } catch (const EErp& e) {
        std::fprintf(stderr, "erp-shell: %s\n", e.message().toLocal8Bit().constData());
        return HostSettings::kExitUsage;
    }

    if (wantsScreenshot(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        g_defaultHandler = qInstallMessageHandler(quietOffscreenHandler);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("erp-shell"));
    QApplication::setOrganizationName(QStringLiteral("erp"));
    InstallPortugueseTranslations(app);

    HostSettings settings;
    try {
        settings = HostSettings::resolve(app.arguments());
    } catch (const EErp& e) {
        std::fprintf(stderr, "erp-shell: %s\n", e.message().toLocal8Bit().constData());
        return HostSettings::kExitUsage;
    }

    ShellWindow shell(settings);
    if (!settings.screenshotDir.isEmpty()) {
        shell.setHeadless(true);
        shell.openDatabase();
        // The pages are pictured either way; a refused sign-in makes the run fail.
        shell.signIn();
        return renderAndExit(shell);
    }
    // Nothing opens before the user has signed in; a cancelled sign-in ends the shell.
    if (!shell.signIn()) return HostSettings::kExitFailure;
    shell.showOnScreen();
    shell.openDatabase();
    shell.openFiscal();
    return app.exec();
}
