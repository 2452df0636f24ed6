/*
 * Routes a request by its method name to a member function of the module and puts the check of the
 * caller's write permission around those that change data. The three invoke forms wrap their
 * parameters in MethodArgs and meet in call(), differing in the form of the arguments and in
 * whether the reply is a JSON value or its text. call() finds the member in methods(), and for a
 * changing method hands session_ a check to run when the member begins its transaction. The
 * members build their replies as Payload, the Set methods through setResult().
 */
#include "param_fiscal_module.h"

#include "rdm_param_fiscal.h"

#include "auth/sign_in.h"
#include "core/method_args.h"

#include "platform/lib/errors.h"

#include <QJsonObject>
#include <QScopeGuard>

// The names are those the client sends. A new method needs an entry here, and if it writes, a name
// that changesData() recognises, or it runs without the role check.
const QHash<QString, RdmParamFiscal::Method>& RdmParamFiscal::methods()
{
    static const QHash<QString, Method> m{
        {QStringLiteral("GetRelatUser"), &RdmParamFiscal::GetRelatUser},
        {QStringLiteral("SetRelatUser"), &RdmParamFiscal::SetRelatUser},
        {QStringLiteral("GetRelatImpos"), &RdmParamFiscal::GetRelatImpos},
        {QStringLiteral("GetDelRelatImpos"), &RdmParamFiscal::GetDelRelatImpos},
        {QStringLiteral("SetRelatImpos"), &RdmParamFiscal::SetRelatImpos},
        {QStringLiteral("GetImposto"), &RdmParamFiscal::GetImposto},
        {QStringLiteral("GetParametro"), &RdmParamFiscal::GetParametro},
        {QStringLiteral("SetParamGeral"), &RdmParamFiscal::SetParamGeral},
        {QStringLiteral("SetParamFiscal"), &RdmParamFiscal::SetParamFiscal},
        {QStringLiteral("GetImpostoParamGeral"), &RdmParamFiscal::GetImpostoParamGeral},
        {QStringLiteral("GetCSTRedBCContr"), &RdmParamFiscal::GetCSTRedBCContr},
        {QStringLiteral("GetTpOperFat"), &RdmParamFiscal::GetTpOperFat},
        {QStringLiteral("SetTpOperFat"), &RdmParamFiscal::SetTpOperFat},
        {QStringLiteral("GetVdTipoOper"), &RdmParamFiscal::GetVdTipoOper},
        {QStringLiteral("GetBxOperComp"), &RdmParamFiscal::GetBxOperComp},
        {QStringLiteral("SetBxOperComp"), &RdmParamFiscal::SetBxOperComp},
        {QStringLiteral("GetHistAlteracao"), &RdmParamFiscal::GetHistAlteracao},
    };
    return m;
}

RdmParamFiscal::RdmParamFiscal(QSqlDatabase db) : session_(std::move(db)) {}

Payload RdmParamFiscal::call(const QString& method, const MethodArgs& args)
{
    const auto it = methods().constFind(method);
    if (it == methods().constEnd())
        throwUnknownMethod(QStringLiteral("Fis01500.rdmParamFiscal"), method);
    if (!changesData(method)) return (this->*it.value())(args);
    // The caller's stored role is read in the transaction of the change, as the change sees
    // the data. A call that writes nothing (a refusal, nothing to change) reads it at the end;
    // its refusal then comes first, as it would have before anything else.
    bool checked = false;
    // The lambda holds a reference to the local `checked`, so it must not stay in the session
    // after this call.
    session_.checkAtNextBegin([this, &checked] {
        checked = true;
        checkMayStillWrite(session_, caller());
    });
    // Clears the check on every way out. A member that never began a transaction would otherwise
    // leave it for the next call, with a dangling reference.
    const auto dropCheck = qScopeGuard([this] { session_.checkAtNextBegin({}); });
    try {
        Payload result = (this->*it.value())(args);
        if (!checked) checkMayStillWrite(session_, caller());
        return result;
    } catch (...) {
        // When this check throws, its exception replaces the member's; when it passes, `throw`
        // sends on the original one.
        if (!checked) checkMayStillWrite(session_, caller());
        throw;
    }
}

bool RdmParamFiscal::changesData(const QString& method) const
{
    // An unknown name such as "SetFoo" answers false here, although it has the prefix tested
    // below.
    if (!methods().contains(method)) return false;
    // "SetRelatUser" matches by prefix and "GetDelRelatImpos" by its whole name; "GetRelatImpos"
    // matches neither and is a read.
    return method.startsWith(QLatin1String("Set")) || method == QLatin1String("GetDelRelatImpos");
}

QJsonValue RdmParamFiscal::invoke(const QString& method, const QJsonArray& params)
{
    return call(method, MethodArgs(method, params)).toJson();
}

QByteArray RdmParamFiscal::invokeJson(const QString& method, const QJsonArray& params)
{
    return call(method, MethodArgs(method, params)).toJsonText();
}

QByteArray RdmParamFiscal::invokeText(const QString& method, const ArgumentTexts& params)
{
    return call(method, MethodArgs(method, params)).toJsonText();
}

AuditTrail RdmParamFiscal::auditOf(const MethodArgs& args) const
{
    return AuditTrail(caller().login, args.method());
}

Payload setResult(int appliedRows)
{
    // Written as Qt's writer writes {"applied": n}, without building the object and its document;
    // the usual counts' texts are kept.
    static const QByteArray none("{\"applied\":0}"), one("{\"applied\":1}");
    if (appliedRows == 0) return Payload::fromText(none);
    if (appliedRows == 1) return Payload::fromText(one);
    // For 3 rows this gives {"applied":3}.
    return Payload::fromText("{\"applied\":" + QByteArray::number(appliedRows) + '}');
}

void registerParamFiscalModule()
{
    ModuleRegistry::add(QStringLiteral("Fis01500.rdmParamFiscal"),
                        [](QSqlDatabase db) { return std::make_unique<RdmParamFiscal>(std::move(db)); });
}
