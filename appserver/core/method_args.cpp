#include "method_args.h"

#include "remote_module.h"
#include "sql_value.h"

#include "platform/lib/errors.h"

#include <QJsonValue>
#include <cmath>

MethodArgs::MethodArgs(QString method, const QJsonArray& params) : method_(std::move(method)), params_(params) {}

void MethodArgs::refuse(const QString& message) const
{
    throw EServerError(message, rpc::kInvalidParams);
}

void MethodArgs::expectCount(int count) const
{
    if (params_.size() == count) return;
    const QString expected = count == 0   ? QStringLiteral("nenhum argumento")
                             : count == 1 ? QStringLiteral("1 argumento")
                                          : QStringLiteral("%1 argumentos").arg(count);
    refuse(QStringLiteral("O método %1 espera %2, mas recebeu %3.").arg(method_, expected).arg(params_.size()));
}

QString MethodArgs::text(int index, const QString& what) const
{
    const QJsonValue v = params_.at(index);
    if (!v.isString())
        refuse(QStringLiteral("O argumento %1 (%2) do método %3 deve ser um texto.").arg(index + 1).arg(what, method_));
    const QString s = v.toString();
    if (!storableText(s))
        throw EServerError(unstorableTextMessage(s, QStringLiteral("O argumento %1 (%2) do método %3").arg(index + 1).arg(what, method_)),
                           rpc::kApplicationError);
    return s;
}

QString MethodArgs::oneOf(int index, const QString& what, const QStringList& allowed) const
{
    const QString v = text(index, what);
    if (allowed.contains(v)) return v;
    QStringList quoted;
    for (const QString& a : allowed) quoted << QStringLiteral("\"%1\"").arg(a);
    refuse(QStringLiteral("O argumento %1 (%2) do método %3 deve ser %4.")
               .arg(index + 1)
               .arg(what, method_, quoted.join(QStringLiteral(" ou "))));
}

qint64 MethodArgs::integer(int index, const QString& what) const
{
    const QJsonValue v = params_.at(index);
    // Beyond 2^53 a JSON number no longer holds every whole number exactly.
    constexpr double kExact = 9007199254740992.0;
    const double d = v.toDouble();
    if (!v.isDouble() || d != std::trunc(d) || std::abs(d) > kExact)
        refuse(QStringLiteral("O argumento %1 (%2) do método %3 deve ser um número inteiro.").arg(index + 1).arg(what, method_));
    return static_cast<qint64>(d);
}

QJsonValue MethodArgs::delta(int index) const
{
    const QJsonValue v = params_.at(index);
    if (!v.isObject())
        refuse(QStringLiteral("O argumento %1 do método %2 deve ser um pacote de alterações.").arg(index + 1).arg(method_));
    return v;
}
