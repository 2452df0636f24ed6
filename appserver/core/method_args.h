#pragma once
// Checks of the positional arguments of a remote method. A call that does not fit the
// method is answered with EServerError(message, rpc::kInvalidParams).
#include <QJsonArray>
#include <QString>
#include <QStringList>

class MethodArgs {
public:
    MethodArgs(QString method, const QJsonArray& params);

    // The call must carry exactly this many arguments.
    void expectCount(int count) const;
    // Argument `index` (0-based) as text; `what` names it in the message. A text that cannot
    // be stored (sql_value.h) is refused as the user's (rpc::kApplicationError).
    QString text(int index, const QString& what) const;
    // Text that must be one of `allowed` (compared exactly).
    QString oneOf(int index, const QString& what, const QStringList& allowed) const;
    // A delta (a JSON object; its content is checked by the delta applier).
    QJsonValue delta(int index) const;
    // A whole number (a JSON number without a fraction).
    qint64 integer(int index, const QString& what) const;

    const QString& method() const { return method_; }

private:
    [[noreturn]] void refuse(const QString& message) const;
    QString method_;
    QJsonArray params_;
};
