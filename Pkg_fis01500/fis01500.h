#pragma once
// The entry points and globals the module exports to its host.
#include <QStringList>
#include <QtGlobal>

class TfrmParamFiscal;

extern "C" {
// The host's entry: opens the fiscal-parameters screen (what CriaParamFiscal does).
Q_DECL_EXPORT void IniProc();
// Opens the screen: creates it once, then restores it and brings it to the front.
Q_DECL_EXPORT void CriaParamFiscal();
}

// The open screen; valid only while boStCriado is true.
extern Q_DECL_EXPORT TfrmParamFiscal* frmParamFiscal;
// True from the screen's creation until it closes.
extern Q_DECL_EXPORT bool boStCriado;
// Codes and names of every report of the system, in the server's order (entry i of both
// describes the same report). Created at the screen's start-up, released when it closes.
extern Q_DECL_EXPORT QStringList* stlCodRel;
extern Q_DECL_EXPORT QStringList* stlNomRel;
