#pragma once
// The built-in module "Server", for administrators' health checks:
//   Server.Ping    -> "pong"
//   Server.Modules -> the names of the modules this server serves
//   Server.Login   -> signs the connection in (answered by the dispatcher, which owns the caller)
#include <QString>

inline const QString kServerModuleName = QStringLiteral("Server");
inline const QString kLoginMethod = QStringLiteral("Login");

void registerServerModule();
