#pragma once
// Checks of the positional arguments of a remote method, read from the JSON text of the call's
// argument list (no JSON tree is built for them). A call that does not fit the method is
// answered with EServerError(message, rpc::kInvalidParams).
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

// The arguments of a call as the dispatcher checked them: the text of the list and of each
// of its elements (empty for a call without a list).
struct ArgumentTexts {
    QByteArrayView list;
    QList<QByteArrayView> elements;
};

class MethodArgs {
public:
    // params: the text of the argument list, an array already checked as JSON (JsonReader);
    // empty for a call without one. It must outlive the arguments.
    MethodArgs(QString method, QByteArrayView params);
    // The same from the list already split (the texts must outlive the arguments).
    MethodArgs(QString method, const ArgumentTexts& params);
    MethodArgs(QString method, const QJsonArray& params);

    // The call must carry exactly this many arguments.
    void expectCount(int count) const;
    // Argument `index` (0-based) as text; `what` names it in the message. A text that cannot
    // be stored (sql_value.h) is refused as the user's (rpc::kApplicationError).
    QString text(int index, const QString& what) const;
    // Text that must be one of `allowed` (compared exactly).
    QString oneOf(int index, const QString& what, const QStringList& allowed) const;
    // A delta: the text of a JSON object (its content is checked by the delta applier).
    QByteArrayView delta(int index) const;
    // A whole number (a JSON number without a fraction).
    qint64 integer(int index, const QString& what) const;

    const QString& method() const { return method_; }

private:
    void split(QByteArrayView params);
    [[noreturn]] void refuse(const QString& message) const;
    QString method_;
    QByteArray owned_;
    QList<QByteArrayView> args_;
};
