/*
 * Turns a caught exception into at most one message for the user. HandleGuardedException picks the
 * text by exception type and passes it to ShowStandardError, which prefers the host and falls back
 * to the dialogs service.
 */
#include "platform/ui/guard.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/progress_window.h"

#include "platform/framework/host_services.h"
#include "platform/lib/errors.h"

#include <QtGlobal>

void ShowStandardError(const QString& message) noexcept
{
    try {
        if (HostServices* host = HostServices::instance()) {
            host->showError(message);
            return;
        }
        Dialogs::instance().message(mtError, message, mbOK);
    } catch (...) {
        // Both functions are noexcept, so an exception escaping from the display itself would
        // terminate the program; it is logged instead.
        qWarning("Falha ao exibir um erro: %s", qUtf8Printable(message));
    }
}

void HandleGuardedException(std::exception_ptr error) noexcept
{
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        // An abort skips the message, but the progress window still comes down.
        DeactiveShowAvi();
        return;
    } catch (const EErp& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Erro inesperado.");
    }
    // A failure never leaves the progress window on the screen.
    DeactiveShowAvi();
    ShowStandardError(message);
}
