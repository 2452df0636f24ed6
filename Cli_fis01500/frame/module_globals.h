#pragma once
// The module's exported globals that the screen keeps up to date. The module entry
// (Pkg_fis01500/) defines and exports them; the screen sees them here, so that it depends
// on nothing of the entry.
#include <QStringList>
#include <QtGlobal>

class TfrmParamFiscal;

// The open screen; valid only while boStCriado is true.
extern Q_DECL_EXPORT TfrmParamFiscal* frmParamFiscal;
// True from the screen's creation until it closes.
extern Q_DECL_EXPORT bool boStCriado;
// Codes and names of every report of the system, in the server's order (entry i of both
// describes the same report). Created at the screen's start-up, released when it closes.
extern Q_DECL_EXPORT QStringList* stlCodRel;
extern Q_DECL_EXPORT QStringList* stlNomRel;
