#include "shell_window.h"

#include "sign_in.h"
#include "sign_in_dialog.h"
#include "window_geometry.h"

#include "platform/lib/errors.h"
#include "platform/sql/dtm_db_geral.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/page_control.h"

#include <QApplication>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <cstdio>

const QList<ShellModule>& ShellWindow::modules()
{
    static const QList<ShellModule> list{
        {kFiscalModule, QStringLiteral("fis01500"), QStringLiteral("&Fiscal"), QStringLiteral("&Parâmetros de Fiscal")},
    };
    return list;
}

ShellWindow::ShellWindow(HostSettings settings, QString moduleDir)
    : settings_(std::move(settings)), loader_(std::move(moduleDir)), mdi_(new QMdiArea(this)),
      serverStatus_(new QLabel(this)), userStatus_(new QLabel(this))
{
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("ERP"));
    user_ = HostUser{.login = settings_.user, .password = settings_.password, .name = {}, .role = {}};
    mdi_->setObjectName(QStringLiteral("mdiArea"));
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);
    buildMenus();
    // A permanent field: the tips of menus and buttons pass over the status bar without
    // taking the server's address away.
    serverStatus_->setObjectName(QStringLiteral("lblServidor"));
    serverStatus_->setText(QStringLiteral("Servidor de aplicação: %1").arg(settings_.server.toString()));
    statusBar()->addPermanentWidget(serverStatus_);
    userStatus_->setObjectName(QStringLiteral("lblUsuario"));
    statusBar()->addPermanentWidget(userStatus_);
    HostServices::install(this);
}

ShellWindow::~ShellWindow()
{
    // Screens close (and run their close handling) while the host is still installed.
    mdi_->closeAllSubWindows();
    if (HostServices::instance() == this) HostServices::install(nullptr);
}

void ShellWindow::closeEvent(QCloseEvent* event)
{
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        if (!sub->close()) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}

void ShellWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Arquivo"));
    file->setObjectName(QStringLiteral("mnuArquivo"));
    QAction* quit = file->addAction(QStringLiteral("&Sair"), this, &QWidget::close);
    quit->setObjectName(QStringLiteral("actSair"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    for (const ShellModule& m : modules()) {
        QMenu* menu = menuBar()->addMenu(m.menu);
        QAction* open = menu->addAction(m.item);
        const int number = m.number;
        connect(open, &QAction::triggered, this, [this, number] { openModule(number); });
    }
    windowMenu_ = menuBar()->addMenu(QStringLiteral("&Janelas"));
    windowMenu_->setObjectName(QStringLiteral("mnuJanelas"));
    windowMenu_->addAction(QStringLiteral("&Cascata"), mdi_, &QMdiArea::cascadeSubWindows);
    windowMenu_->addAction(QStringLiteral("&Lado a lado"), mdi_, &QMdiArea::tileSubWindows);
    // Not Ctrl+Tab, the standard key on some desktops: it belongs to the screens' page controls.
    windowMenu_->addAction(QStringLiteral("&Próxima"), QKeySequence(Qt::CTRL | Qt::Key_F6), mdi_,
                           &QMdiArea::activateNextSubWindow);
    windowMenu_->addAction(QStringLiteral("A&nterior"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), mdi_,
                           &QMdiArea::activatePreviousSubWindow);
    windowMenu_->addAction(QStringLiteral("&Fechar todas"), mdi_, &QMdiArea::closeAllSubWindows);
    windowGroup_ = new QActionGroup(windowMenu_);
    connect(windowMenu_, &QMenu::aboutToShow, this, &ShellWindow::listWindows);
}

void ShellWindow::listWindows()
{
    qDeleteAll(windowItems_);
    windowItems_.clear();
    const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
    if (windows.isEmpty()) return;
    windowItems_ << windowMenu_->addSeparator();
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* sub = windows.at(i);
        // Numbered as the conventional window list is: &1 to &9 pick a window from the keyboard.
        const QString number = i < 9 ? QStringLiteral("&%1 ").arg(i + 1) : QStringLiteral("%1 ").arg(i + 1);
        QAction* item = windowMenu_->addAction(number + QString(sub->windowTitle()).replace(u'&', QStringLiteral("&&")));
        item->setCheckable(true);
        item->setChecked(sub == mdi_->activeSubWindow());
        item->setActionGroup(windowGroup_);
        const QPointer<QMdiSubWindow> target(sub);
        connect(item, &QAction::triggered, this, [this, target] {
            if (target) mdi_->setActiveSubWindow(target);
        });
        windowItems_ << item;
    }
}

void ShellWindow::showOnScreen()
{
    if (!geometry_) geometry_ = new WindowGeometry(settings_.settingsFile, this);
    geometry_->placeTopLevel(this, preferredSize());
    show();
    // Only now does the frame of the window manager have its size: fit once more with it.
    geometry_->placeTopLevel(this, size());
}

bool ShellWindow::openDatabase()
{
    try {
        const DbSettings db = DbSettings::parse(settings_.databaseUrl);
        // Opening a missing SQLite file would create an empty database in its place.
        if (db.engine == DbEngine::SQLite && !QFileInfo::exists(db.database))
            throw EDatabaseError(QStringLiteral("O banco de dados %1 não existe.").arg(db.displayUrl()));
        dtmDBGeral().Open(db);
        return true;
    } catch (const EErp& e) {
        showError(e.message());
    }
    return false;
}

bool ShellWindow::openModule(int number)
{
    const ShellModule* module = nullptr;
    for (const ShellModule& m : modules())
        if (m.number == number) module = &m;
    if (!module) {
        showError(QStringLiteral("O módulo %1 não está disponível neste aplicativo.").arg(number));
        return false;
    }
    activeModule_ = number;
    try {
        loader_.open(module->library);
        // Once the screen is open and loaded, typing goes into its first input, not into its
        // tab bar or its frame.
        if (QMdiSubWindow* sub = mdi_->activeSubWindow()) FocusFirstInput(sub->widget());
        return true;
    } catch (const EErp& e) {
        showError(e.message());
    } catch (const std::exception& e) {
        showError(QStringLiteral("Erro ao abrir o módulo %1: %2").arg(module->library, QString::fromUtf8(e.what())));
    }
    return false;
}

bool ShellWindow::signIn()
{
    auto attempt = [this](const QString& login, const QString& password) -> QString {
        try {
            user_ = signInToServer(settings_, login, password);
        } catch (const EErp& e) {
            return e.message();
        }
        userStatus_->setText(QStringLiteral("Usuário: %1 (%2)").arg(user_.login, user_.role));
        return {};
    };
    if (!settings_.user.isEmpty()) {
        const QString refusal = attempt(settings_.user, settings_.password);
        if (!refusal.isEmpty()) showError(refusal);
        return refusal.isEmpty();
    }
    if (headless_) {
        showError(QStringLiteral("Informe o usuário e a senha em ERP_USER e ERP_PASSWORD para abrir a tela fora do vídeo."));
        return false;
    }
    SignInDialog dialog(settings_.server.toString(), attempt, this);
    return dialog.exec() == QDialog::Accepted;
}

QList<HostPort> ShellWindow::webServers() const
{
    if (settings_.moreServers.isEmpty()) return {};
    QList<HostPort> list{HostPort{settings_.server.host, settings_.server.port}};
    for (const ServerAddress& a : settings_.moreServers) list << HostPort{a.host, a.port};
    return list;
}

void ShellWindow::mainWindowNotify(QObject* sender)
{
    // The screen of the active module closed; what else the main window does here is ours.
    QString name;
    for (const ShellModule& m : modules())
        if (m.number == activeModule_) name = QString(m.item).remove(QLatin1Char('&'));
    statusBar()->showMessage(QStringLiteral("Tela fechada: %1").arg(name.isEmpty() ? QString::number(activeModule_) : name));
}

void ShellWindow::addChildWindow(QWidget* window)
{
    // The child keeps the size it asked for; the frame grows around it.
    const QSize wanted = window->size().expandedTo(window->minimumSizeHint());
    QMdiSubWindow* sub = mdi_->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The frame takes no focus of its own: a click on a button that never takes the focus
    // would otherwise pass the focus through the frame and back, running the exit and
    // enter events of the control the user is in.
    sub->setFocusPolicy(Qt::NoFocus);
    // A child released on its own leaves an empty frame behind; close it afterwards
    // (queued: the frame may itself be the one deleting the child).
    QPointer<QMdiSubWindow> frame(sub);
    connect(window, &QObject::destroyed, this, [frame] {
        QMetaObject::invokeMethod(
            qApp, [frame] { if (frame && !frame->widget()) frame->close(); }, Qt::QueuedConnection);
    });
    sub->show();
    sub->resize(wanted + (sub->size() - window->size()));
    if (geometry_ && !headless_) geometry_->placeChild(sub, window->objectName());
}

void ShellWindow::refreshLocalCache(const QStringList& tables)
{
    cache_.refresh(tables);
}

void ShellWindow::showError(const QString& message)
{
    ++errors_;
    std::fprintf(stderr, "erp-shell: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    if (!headless_) Dialogs::instance().message(mtError, message, mbOK);
}
