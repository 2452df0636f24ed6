#include "sign_in.h"

#include "platform/lib/errors.h"
#include "platform/net/net_connection.h"

#include <chrono>
#include <semaphore>
#include <thread>

namespace bench {

namespace {

// The server's busy code (docs/protocol.md): the same call may succeed later.
constexpr int kServerBusy = -32000;
// As many as a server checks at once: one sign-in more only waits there for its turn.
constexpr int kSignInsInFlight = 4;
constexpr auto kBusyPause = std::chrono::milliseconds(200);
constexpr int kBusyAttempts = 600;  // two minutes of pauses, on top of the server's own waits

std::counting_semaphore<kSignInsInFlight>& inFlight()
{
    static std::counting_semaphore<kSignInsInFlight> turns(kSignInsInFlight);
    return turns;
}

}  // namespace

void openSignedIn(TNetConnection& conn)
{
    for (int attempt = 1;; ++attempt) {
        inFlight().acquire();
        try {
            conn.Open();
            inFlight().release();
            return;
        } catch (const EServerError& e) {
            inFlight().release();
            if (e.code() != kServerBusy || attempt == kBusyAttempts) throw;
        } catch (...) {
            inFlight().release();
            throw;
        }
        std::this_thread::sleep_for(kBusyPause);
    }
}

}  // namespace bench
