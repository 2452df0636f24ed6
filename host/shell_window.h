#pragma once
// The desktop shell: an MDI main window whose menu opens the modules' screens, and
// the host services those modules use.
#include "host_settings.h"
#include "local_cache.h"
#include "module_loader.h"

#include "platform/framework/host_services.h"

#include <QMainWindow>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class WindowGeometry;

// A module the shell can open: its number (what ModuloAtiv returns while it is the
// one last opened), its library name and its menu entry.
struct ShellModule {
    int number;
    QString library;
    QString menu;
    QString item;
};

class ShellWindow : public QMainWindow, public HostServices {
    Q_OBJECT
public:
    static constexpr int kFiscalModule = 17;
    static const QList<ShellModule>& modules();

    // Installs itself as the host of every module; moduleDir as for ModuleLoader.
    explicit ShellWindow(HostSettings settings, QString moduleDir = QString());
    ~ShellWindow() override;

    const HostSettings& settings() const { return settings_; }
    void setServer(const ServerAddress& server)
    {
        settings_.server = server;
        settings_.moreServers.clear();
    }
    ModuleLoader& loader() { return loader_; }
    LocalCache& localCache() { return cache_; }
    QMdiArea* mdiArea() const { return mdi_; }

    // Opens the shared database of the settings; a failure goes to the error display.
    bool openDatabase();
    // Signs in with the settings' user (ERP_USER, ERP_PASSWORD) or, without one, through the
    // sign-in dialog. False when refused (the refusal goes to the error display) or cancelled.
    bool signIn();
    // Opens a module's screen through its IniProc; a failure goes to the error display.
    bool openModule(int number);
    bool openFiscal() { return openModule(kFiscalModule); }

    // Opens the window at its preferred size or the one kept from the last run, fitted
    // into the screen; from then on its size and place and those of its screens are kept
    // in the settings file.
    void showOnScreen();
    static QSize preferredSize() { return {1100, 760}; }
    // The permanent field of the status bar: the application server in use.
    QLabel* serverStatus() const { return serverStatus_; }
    // The permanent field of the signed-in user and role.
    QLabel* userStatus() const { return userStatus_; }
    // The menu "Janelas", whose last items are the open windows.
    QMenu* windowMenu() const { return windowMenu_; }

    // Headless: errors go to stderr only (no modal box), for --screenshot.
    void setHeadless(bool on) { headless_ = on; }
    // Errors shown so far; a screenshot run that met one fails.
    int errorCount() const { return errors_; }

    // HostServices
    QString webUrl() const override { return settings_.server.host; }
    int webPort() const override { return settings_.server.port; }
    QList<HostPort> webServers() const override;
    net::TlsSettings webTls() const override { return settings_.tls; }
    int activeModule() const override { return activeModule_; }
    QWidget* mainWindow() const override { return const_cast<ShellWindow*>(this); }
    void mainWindowNotify(QObject* sender) override;
    void addChildWindow(QWidget* window) override;
    void refreshLocalCache(const QStringList& tables) override;
    // The standard error display: stderr, and an error box of the dialogs service.
    void showError(const QString& message) override;
    HostUser signedInUser() const override { return user_; }
    // The user the screens sign in as.
    void setSignedInUser(const HostUser& user) { user_ = user; }

protected:
    // Exit asks each open screen in turn; one that stays open keeps the shell open.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void listWindows();  // the open windows at the end of "Janelas"

    HostSettings settings_;
    HostUser user_;
    ModuleLoader loader_;
    LocalCache cache_;
    QMdiArea* mdi_;
    QLabel* serverStatus_;
    QLabel* userStatus_;
    QMenu* windowMenu_ = nullptr;
    QList<QAction*> windowItems_;
    class QActionGroup* windowGroup_ = nullptr;
    WindowGeometry* geometry_ = nullptr;
    int activeModule_ = 0;
    bool headless_ = false;
    int errors_ = 0;
};
