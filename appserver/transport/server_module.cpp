/*
 * Answers health checks from memory: a fixed reply or the registry's list of names, with stray
 * arguments refused first. registerServerModule hands the registry a factory, which makes the
 * module when one is wanted.
 */
#include "server_module.h"

#include "core/remote_module.h"

#include "platform/lib/errors.h"

namespace {

class ServerModule : public RemoteModule {
public:
    QJsonValue invoke(const QString& method, const QJsonArray& params) override
    {
        if (method == QLatin1String("Ping") || method == QLatin1String("Modules")) {
            // Neither takes arguments: a stray one is a caller's mistake worth telling.
            if (!params.isEmpty())
                throw EServerError(QStringLiteral("O método %1.%2 não recebe argumentos (recebeu %3).")
                                       .arg(kServerModuleName, method)
                                       .arg(params.size()),
                                   rpc::kInvalidParams);
            if (method == QLatin1String("Ping")) return QStringLiteral("pong");
            return QJsonArray::fromStringList(ModuleRegistry::names());
        }
        // Nothing is returned after this call, so it has to throw; Login would end here too.
        throwUnknownMethod(kServerModuleName, method);
    }
};

}  // namespace

void registerServerModule()
{
    // The database handle is ignored: neither answer depends on it.
    ModuleRegistry::add(kServerModuleName, [](QSqlDatabase) { return std::make_unique<ServerModule>(); });
}
