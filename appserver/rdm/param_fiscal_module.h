#pragma once
// The remote data module "Fis01500.rdmParamFiscal": the fiscal-parameter records, the report
// choices of each tax and the billing composition lists.

// Registers the module in ModuleRegistry; one instance is created per client connection.
void registerParamFiscalModule();
