/*
 * Splits the text of an argument list into views of its elements and decodes an element when a
 * getter asks for it. Each getter checks position and JSON type itself, so it can be called in any
 * order and without a prior count check. The views point into the caller's text or, for a
 * QJsonArray, into a serialized copy kept in the object. Failed checks throw, so a getter that
 * returns has a usable value.
 */
#include "method_args.h"

#include "remote_module.h"
#include "sql_value.h"

#include "platform/data/json_reader.h"
#include "platform/lib/errors.h"

#include <QJsonDocument>
#include <cmath>

namespace {

JsonReader::Type typeOf(QByteArrayView value) { return JsonReader(value).peek(); }

}  // namespace

MethodArgs::MethodArgs(QString method, QByteArrayView params) : method_(std::move(method)) { split(params); }

// Takes over the existing views, so the list isn't walked a second time.
MethodArgs::MethodArgs(QString method, const ArgumentTexts& params) : method_(std::move(method)), args_(params.elements) {}

MethodArgs::MethodArgs(QString method, const QJsonArray& params)
    : method_(std::move(method)), owned_(QJsonDocument(params).toJson(QJsonDocument::Compact))
{
    // The views in args_ point into owned_, which must not change after this.
    split(owned_);
}

void MethodArgs::split(QByteArrayView params)
{
    // Checked already: only its structure is followed.
    if (!params.isEmpty()) jsonElements(params, args_);
}

void MethodArgs::refuse(const QString& message) const
{
    throw EServerError(message, rpc::kInvalidParams);
}

void MethodArgs::expectCount(int count) const
{
    if (args_.size() == count) return;
    const QString expected = count == 0   ? QStringLiteral("nenhum argumento")
                             : count == 1 ? QStringLiteral("1 argumento")
                                          : QStringLiteral("%1 argumentos").arg(count);
    refuse(QStringLiteral("O método %1 espera %2, mas recebeu %3.").arg(method_, expected).arg(args_.size()));
}

QString MethodArgs::text(int index, const QString& what) const
{
    // The range test comes first, since args_ can't be indexed outside it. A missing argument is
    // refused like one of the wrong type, and messages count from 1.
    if (index < 0 || index >= args_.size() || typeOf(args_[index]) != JsonReader::Type::String)
        refuse(QStringLiteral("O argumento %1 (%2) do método %3 deve ser um texto.").arg(index + 1).arg(what, method_));
    JsonReader r(args_[index]);
    const QString s = r.readString();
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

// Accepts whole numbers however they are written: 1e3 gives 1000, while 2.5 is refused.
qint64 MethodArgs::integer(int index, const QString& what) const
{
    const auto refuseNumber = [&] {
        refuse(QStringLiteral("O argumento %1 (%2) do método %3 deve ser um número inteiro.").arg(index + 1).arg(what, method_));
    };
    if (index < 0 || index >= args_.size() || typeOf(args_[index]) != JsonReader::Type::Number) refuseNumber();
    // Beyond 2^53 a JSON number no longer holds every whole number exactly.
    constexpr double kExact = 9007199254740992.0;
    JsonReader r(args_[index]);
    const JsonNumber n = r.readNumber();
    if (n.isInteger) {
        // Applies the same limit as to reals, so both spellings of a number are treated alike;
        // 2^53 itself passes.
        if (std::abs(double(n.integer)) > kExact) refuseNumber();
        return n.integer;
    }
    // The range must be checked before the cast below, which is undefined for a double outside
    // qint64.
    if (n.real != std::trunc(n.real) || std::abs(n.real) > kExact) refuseNumber();
    return static_cast<qint64>(n.real);
}

// Returns a view, not a copy: it is valid as long as the text behind the arguments.
QByteArrayView MethodArgs::delta(int index) const
{
    if (index < 0 || index >= args_.size() || typeOf(args_[index]) != JsonReader::Type::Object)
        refuse(QStringLiteral("O argumento %1 do método %2 deve ser um pacote de alterações.").arg(index + 1).arg(method_));
    return args_[index];
}
