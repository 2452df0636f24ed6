#pragma once
// How the benchmarks' clients sign in before a figure's clock starts. A server checks only a
// few passwords at once and refuses a sign-in that waits too long for its turn as busy, so the
// many clients of one figure must not all sign in at the same moment.
class TNetConnection;

namespace bench {

// Opens conn (connect and Server.Login) with at most a few sign-ins of this process in flight,
// waiting and trying again while the server answers busy. Throws what Open throws otherwise,
// or the last busy refusal when the server stays busy for minutes.
void openSignedIn(TNetConnection& conn);

}  // namespace bench
