/*
 * Looks message keys up in the standard catalogue, falling back to the given text, and passes the
 * result to the installed dialogs service.
 */
#include "platform/ui/show_msg.h"

#include "platform/ui/progress_window.h"

#include "platform/lib/errors.h"
#include "platform/lib/standard_messages.h"

int ShowMsg(const QString& keyOrText, TMsgDlgType kind, TMsgDlgButtons buttons, int /*helpContext*/)
{
    const TMessages& standard = StandardMessages();
    const QString text = standard.Contains(keyOrText) ? standard.Msg(keyOrText) : keyOrText;
    return Dialogs::instance().message(kind, text, buttons);
}

void MensErro(const QString& text, bool abandon)
{
    DeactiveShowAvi();
    Dialogs::instance().message(mtError, text, mbOK);
    // Reached only once the message call has returned.
    if (abandon) throw EAbort();
}
