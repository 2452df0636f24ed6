#include "server_module.h"

#include "core/remote_module.h"

#include "platform/lib/errors.h"

namespace {

class ServerModule : public RemoteModule {
public:
    QJsonValue invoke(const QString& method, const QJsonArray& params) override
    {
        if (method == QLatin1String("Ping")) return QStringLiteral("pong");
        if (method == QLatin1String("Modules")) return QJsonArray::fromStringList(ModuleRegistry::names());
        throw EServerError(QStringLiteral("O método %1 não existe no módulo %2.").arg(method, kServerModuleName),
                           rpc::kMethodNotFound);
    }
};

}  // namespace

void registerServerModule()
{
    ModuleRegistry::add(kServerModuleName, [](QSqlDatabase) { return std::make_unique<ServerModule>(); });
}
