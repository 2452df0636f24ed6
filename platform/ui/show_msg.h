#pragma once
// Messages of the component library, shown through the dialogs service.
#include "platform/ui/dialogs.h"

#include <QString>

// A modal message or question. keyOrText is a key of the framework's standard
// catalogue (StandardMessages, e.g. "Canc") or, when it is none, the text itself.
// helpContext names the help topic of the question; the system has no help viewer,
// so it is accepted and not used. Returns the TModalResult of the button pressed.
int ShowMsg(const QString& keyOrText, TMsgDlgType kind, TMsgDlgButtons buttons, int helpContext = 0);

// Shows the text as an error. With abandon, then ends the running operation silently
// (throws EAbort, which the handler guard swallows). The progress window is hidden first.
void MensErro(const QString& text, bool abandon = true);
