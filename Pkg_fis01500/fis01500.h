#pragma once
// The entry points and globals the module exports to its host.
#include "Cli_fis01500/frame/module_globals.h"

#include <QtGlobal>

extern "C" {
// The host's entry: opens the fiscal-parameters screen (what CriaParamFiscal does).
Q_DECL_EXPORT void IniProc();
// Opens the screen: creates it once, then restores it and brings it to the front.
Q_DECL_EXPORT void CriaParamFiscal();
}
