/*
 * Hashes and verifies passwords with libsodium. Each operation first makes sure the library is
 * initialised, then holds one of a limited number of process-wide turns while it hashes, and wipes
 * its UTF-8 copy of the password on leaving.
 */
#include "password_hash.h"

#include "transport/dispatcher.h"

#include "platform/lib/errors.h"

#include <QByteArray>
#include <QSemaphore>

#include <sodium.h>

#include <mutex>

namespace {

// If initialisation throws, call_once leaves the flag unset and the next call tries again.
void initSodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw EErp(QStringLiteral("libsodium could not be initialised"));
    });
}

// A turn among the hashes of the process, held for the life of the object.
class HashTurn {
public:
    // A timeout throws before the object exists, so the destructor never releases a turn that was
    // not taken.
    HashTurn()
    {
        if (!turns().tryAcquire(1, kHashTurnTimeoutMs))
            throw EServerError(QStringLiteral("O servidor de aplicação está ocupado com outras entradas no sistema. "
                                              "Tente novamente em instantes."),
                               rpc::kServerBusy);
    }
    ~HashTurn() { turns().release(); }
    HashTurn(const HashTurn&) = delete;
    HashTurn& operator=(const HashTurn&) = delete;

private:
    static QSemaphore& turns()
    {
        static QSemaphore s(kMaxConcurrentHashes);
        return s;
    }
};

// Wipes the UTF-8 copy of a password when it goes.
struct SecretBytes {
    QByteArray bytes;
    explicit SecretBytes(const QString& text) : bytes(text.toUtf8()) {}
    ~SecretBytes() { sodium_memzero(bytes.data(), size_t(bytes.size())); }
};

// Made once, from 32 random bytes written as 64 hex digits. It finishes and gives back its turn
// before verifyPassword takes one, so a call never holds two.
const QString& nothingHash()
{
    static const QString hash = [] {
        unsigned char random[32];
        randombytes_buf(random, sizeof random);
        return hashPassword(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex()));
    }();
    return hash;
}

}  // namespace

QString hashPassword(const QString& password)
{
    initSodium();
    const SecretBytes secret(password);
    char out[crypto_pwhash_STRBYTES];
    const HashTurn turn;
    if (crypto_pwhash_str(out, secret.bytes.constData(), quint64(secret.bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw EErp(QStringLiteral("not enough memory to hash the password"));
    return QString::fromLatin1(out);
}

// An empty or overlong stored hash returns false at once, without taking a turn; a busy server
// throws instead of returning false.
bool verifyPassword(const QString& storedHash, const QString& password)
{
    initSodium();
    const QByteArray hash = storedHash.toLatin1();
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    const SecretBytes secret(password);
    const HashTurn turn;
    return crypto_pwhash_str_verify(hash.constData(), secret.bytes.constData(), quint64(secret.bytes.size())) == 0;
}

void verifyAgainstNothing(const QString& password)
{
    // The answer is of no use: only the time and memory it takes matter.
    (void)verifyPassword(nothingHash(), password);
}
