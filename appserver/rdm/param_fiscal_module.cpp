#include "param_fiscal_module.h"

#include "core/remote_module.h"

void registerParamFiscalModule() {}
