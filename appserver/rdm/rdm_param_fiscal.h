#pragma once
// The methods of "Fis01500.rdmParamFiscal", served on one client connection's database.
#include "core/remote_module.h"

#include <QHash>

class MethodArgs;

class RdmParamFiscal : public RemoteModule {
public:
    explicit RdmParamFiscal(QSqlDatabase db);
    QJsonValue invoke(const QString& method, const QJsonArray& params) override;

private:
    using Method = QJsonValue (RdmParamFiscal::*)(const MethodArgs& args);
    static const QHash<QString, Method>& methods();

    // Report catalogue and the report choices of each tax.
    QJsonValue GetRelatUser(const MethodArgs& args);
    QJsonValue SetRelatUser(const MethodArgs& args);
    QJsonValue GetRelatImpos(const MethodArgs& args);
    QJsonValue GetDelRelatImpos(const MethodArgs& args);
    QJsonValue SetRelatImpos(const MethodArgs& args);
    QJsonValue GetImposto(const MethodArgs& args);

    // General and fiscal parameter records and their look-ups.
    QJsonValue GetParametro(const MethodArgs& args);
    QJsonValue SetParamGeral(const MethodArgs& args);
    QJsonValue SetParamFiscal(const MethodArgs& args);
    QJsonValue GetImpostoParamGeral(const MethodArgs& args);
    QJsonValue GetCSTRedBCContr(const MethodArgs& args);

    // Billing composition.
    QJsonValue GetTpOperFat(const MethodArgs& args);
    QJsonValue SetTpOperFat(const MethodArgs& args);
    QJsonValue GetVdTipoOper(const MethodArgs& args);
    QJsonValue GetBxOperComp(const MethodArgs& args);
    QJsonValue SetBxOperComp(const MethodArgs& args);

    QSqlDatabase db_;
};

// What a Set method answers: how many rows of the delta changed the database.
QJsonValue setResult(int appliedRows);
