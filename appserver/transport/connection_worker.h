#pragma once
// One client connection, served on its own thread: reads request frames, runs each one and writes
// its reply on that same thread, and ends when the client leaves, breaks the framing, stalls in
// the middle of a frame, or the server stops. The database connection and the modules live and
// die on this thread.
#include <QtGlobal>

struct ServerSettings;
class RequestBudget;

struct ConnectionContext {
    const ServerSettings& settings;
    RequestBudget& budget;
    int stopFd;  // readable once the server stops
};

// Serves the connected socket fd until the connection ends; the caller closes fd afterwards.
void serveConnection(int fd, quint64 number, const ConnectionContext& context);
