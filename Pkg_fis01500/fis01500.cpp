#include "fis01500.h"

#include "Cli_fis01500/frame/frm_param_fiscal.h"

#include "platform/framework/host_services.h"
#include "platform/ui/guard.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

TfrmParamFiscal* frmParamFiscal = nullptr;
bool boStCriado = false;
QStringList* stlCodRel = nullptr;
QStringList* stlNomRel = nullptr;

namespace {

// Restores a minimised or maximised screen and brings it to the front, inside the
// host's document area when it lives there.
void showNormalAndRaise(QWidget* screen)
{
    auto* frame = qobject_cast<QMdiSubWindow*>(screen->parentWidget());
    QWidget* window = frame ? static_cast<QWidget*>(frame) : screen;
    window->showNormal();
    screen->show();
    window->raise();
    if (frame && frame->mdiArea()) frame->mdiArea()->setActiveSubWindow(frame);
    else window->activateWindow();
}

}  // namespace

void CriaParamFiscal()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Nothing may escape into the host through this C entry.
    RunGuarded([] {
        if (!boStCriado) {
            auto* screen = new TfrmParamFiscal(nullptr);
            frmParamFiscal = screen;
            boStCriado = true;
            if (HostServices* host = HostServices::instance()) host->addChildWindow(screen);
            screen->DoCreate();
        }
        showNormalAndRaise(frmParamFiscal);
    });
    QApplication::restoreOverrideCursor();
}

void IniProc() { CriaParamFiscal(); }
