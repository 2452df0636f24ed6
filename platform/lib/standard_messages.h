#pragma once
// The framework's own texts: questions and notices that every screen of the system
// shares. A base screen copies them into its catalogue msgMensagensPadroes.
#include "platform/lib/messages.h"

const TMessages& StandardMessages();
// Fills a catalogue with the standard texts (after clearing it).
void FillStandardMessages(TMessages& catalogue);
