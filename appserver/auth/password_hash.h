#pragma once
// Passwords are kept only as Argon2id hashes (libsodium's crypto_pwhash_str, interactive limits),
// in libsodium's self-describing text form: algorithm, limits and salt travel with the hash.
// Each hash or check takes about 64 MiB for a moment, so only a few run at once in the process.
#include <QString>

// Throws EErp when the memory for the hash cannot be had.
QString hashPassword(const QString& password);

// Whether the password matches the stored hash; false for a malformed hash.
bool verifyPassword(const QString& storedHash, const QString& password);

// A check that takes as long as verifyPassword and always fails, for a login that does not
// exist: the answer then takes the same time whether the login exists or not.
void verifyAgainstNothing(const QString& password);

// Hashes and checks running at once; one more waits for a turn.
constexpr int kMaxConcurrentHashes = 4;
// How long a check waits for its turn before the server reports itself busy
// (EServerError with rpc::kServerBusy).
constexpr int kHashTurnTimeoutMs = 10000;
