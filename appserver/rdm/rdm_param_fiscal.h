#pragma once
// The methods of "Fis01500.rdmParamFiscal", served on one client connection's database.
#include "core/audit_trail.h"
#include "core/payload.h"
#include "core/remote_module.h"
#include "core/sql_session.h"

#include <QHash>

class MethodArgs;

class RdmParamFiscal : public RemoteModule {
public:
    explicit RdmParamFiscal(QSqlDatabase db);
    QJsonValue invoke(const QString& method, const QJsonArray& params) override;
    QByteArray invokeJson(const QString& method, const QJsonArray& params) override;
    QByteArray invokeText(const QString& method, const ArgumentTexts& params) override;
    // The Set methods, and GetDelRelatImpos, which deletes a tax's report choices.
    bool changesData(const QString& method) const override;

private:
    using Method = Payload (RdmParamFiscal::*)(const MethodArgs& args);
    static const QHash<QString, Method>& methods();
    Payload call(const QString& method, const MethodArgs& args);

    // Report catalogue and the report choices of each tax.
    Payload GetRelatUser(const MethodArgs& args);
    Payload SetRelatUser(const MethodArgs& args);
    Payload GetRelatImpos(const MethodArgs& args);
    Payload GetDelRelatImpos(const MethodArgs& args);
    Payload SetRelatImpos(const MethodArgs& args);
    Payload GetImposto(const MethodArgs& args);

    // General and fiscal parameter records and their look-ups.
    Payload GetParametro(const MethodArgs& args);
    Payload SetParamGeral(const MethodArgs& args);
    Payload SetParamFiscal(const MethodArgs& args);
    Payload GetImpostoParamGeral(const MethodArgs& args);
    Payload GetCSTRedBCContr(const MethodArgs& args);

    // Billing composition.
    Payload GetTpOperFat(const MethodArgs& args);
    Payload SetTpOperFat(const MethodArgs& args);
    Payload GetVdTipoOper(const MethodArgs& args);
    Payload GetBxOperComp(const MethodArgs& args);
    Payload SetBxOperComp(const MethodArgs& args);

    // History of the module's changes (rdm/history_methods.cpp).
    Payload GetHistAlteracao(const MethodArgs& args);

    // The history writer of a call: the connection's login and the method.
    AuditTrail auditOf(const MethodArgs& args) const;

    SqlSession session_;
};

// The largest page GetHistAlteracao gives.
constexpr int kMaxHistoryPage = 500;

// What a Set method answers: how many rows of the delta changed the database.
Payload setResult(int appliedRows);
