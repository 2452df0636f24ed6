#pragma once
// The shell's sign-in: the login and password are checked by the application server
// (Server.Login), which answers with the user's name and role. The screens' connections then
// sign in with the same pair (HostServices::signedInUser).
#include "host_settings.h"

#include "platform/framework/host_services.h"

// Throws EServerError with the server's refusal (wrong login or password, a locked login) or
// EConnectionError when no server answers, each with its message for the user.
HostUser signInToServer(const HostSettings& settings, const QString& login, const QString& password);
