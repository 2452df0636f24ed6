#pragma once
// The built-in module "Server", for administrators' health checks:
//   Server.Ping    -> "pong"
//   Server.Modules -> the names of the modules this server serves
#include <QString>

inline const QString kServerModuleName = QStringLiteral("Server");

void registerServerModule();
