/*
 * Holds the installed host in one pointer and forwards the free functions to it; they raise an
 * error when no host is installed, whereas instance() then returns null.
 */
#include "platform/framework/host_services.h"

#include "platform/lib/errors.h"

namespace {
// Defined out of line so that the host and every module share the one pointer.
HostServices* g_host = nullptr;

HostServices& host()
{
    if (!g_host) throw EErp(QStringLiteral("Nenhum aplicativo hospedeiro está ativo."));
    return *g_host;
}
}  // namespace

HostServices::~HostServices() = default;
HostServices* HostServices::instance() { return g_host; }
// Takes no ownership: the installer keeps the object alive and must uninstall it before destroying
// it.
void HostServices::install(HostServices* services) { g_host = services; }

QString WebURL() { return host().webUrl(); }
int WebPort() { return host().webPort(); }
QList<HostPort> WebServers() { return host().webServers(); }
net::TlsSettings WebTls() { return host().webTls(); }
int ModuloAtiv() { return host().activeModule(); }
HostUser SignedInUser() { return host().signedInUser(); }
void AtualizaLocalCache(const QStringList& tables) { host().refreshLocalCache(tables); }
