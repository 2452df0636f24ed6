/*
 * Keeps the module factories by name and gives RemoteModule its default call path: invokeText
 * parses the arguments for invokeJson, which writes the value of invoke as text. A module can
 * override whichever step it does more cheaply. One mutex guards the table, as connections use it
 * from their own threads.
 */
#include "remote_module.h"

#include "platform/data/packet.h"
#include "platform/lib/errors.h"

#include <QHash>
#include <QJsonDocument>
#include <QMutex>

namespace {
QMutex& registryMutex()
{
    // Built on first use, so a module may register itself during static initialisation, whatever
    // the order of the sources.
    static QMutex m;
    return m;
}
QHash<QString, RemoteModuleFactory>& factories()
{
    static QHash<QString, RemoteModuleFactory> f;
    return f;
}
}  // namespace

void throwUnknownMethod(const QString& module, const QString& method)
{
    throw EServerError(QStringLiteral("O método %1 não existe no módulo %2.").arg(method, module), rpc::kMethodNotFound);
}

const Caller& RemoteModule::caller() const
{
    static const Caller nobody;
    return caller_ ? *caller_ : nobody;
}

QByteArray RemoteModule::invokeJson(const QString& method, const QJsonArray& params)
{
    return jsonText(invoke(method, params));
}

QByteArray RemoteModule::invokeText(const QString& method, const ArgumentTexts& params)
{
    if (params.list.isEmpty()) return invokeJson(method, QJsonArray());
    return invokeJson(method, QJsonDocument::fromJson(keepingByteOrderMarks(params.list.toByteArray())).array());
}

void ModuleRegistry::add(const QString& name, RemoteModuleFactory factory)
{
    QMutexLocker lock(&registryMutex());
    factories().insert(name, std::move(factory));
}

bool ModuleRegistry::contains(const QString& name)
{
    QMutexLocker lock(&registryMutex());
    return factories().contains(name);
}

std::unique_ptr<RemoteModule> ModuleRegistry::create(const QString& name, QSqlDatabase db)
{
    // The factory is copied under the lock and run after it is released, so creating a module
    // neither holds up other connections nor deadlocks if it uses the registry. An unknown name
    // gives null.
    RemoteModuleFactory f;
    {
        QMutexLocker lock(&registryMutex());
        f = factories().value(name);
    }
    return f ? f(std::move(db)) : nullptr;
}

QStringList ModuleRegistry::names()
{
    QMutexLocker lock(&registryMutex());
    QStringList n = factories().keys();
    n.sort();
    return n;
}
