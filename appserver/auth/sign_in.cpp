/*
 * Checks a login and password against the stored users and slows down guessing, with one table of
 * failure streaks shared by the whole process. signIn asks the table for a lock first, then reads
 * the user and checks the password, then either counts the failure or clears the streak. Refused
 * sign-ins end in refuse, which pads the time, logs and throws. Each access to the table holds
 * streakMutex for that step only, so no thread keeps the others waiting while it hashes or sleeps.
 * checkMayStillWrite stands apart: it reads the role again before a change.
 */
#include "sign_in.h"

#include "password_hash.h"
#include "roles.h"
#include "user_store.h"

#include "transport/call_log.h"

#include "platform/lib/errors.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QThread>

namespace {

// Times are readings of nowMs, not dates. A lockedUntilMs of 0 is never in the future, so a new
// streak counts as unlocked.
struct Streak {
    int failures = 0;        // in a row, since the last success or lock
    qint64 lastFailureMs = 0;
    qint64 lockedUntilMs = 0;
};

// Failures by login, for the whole process. Kept small: streaks that no longer matter go
// before one more is added beyond the limit.
constexpr int kMaxTracked = 10000;

QMutex& streakMutex()
{
    static QMutex m;
    return m;
}
// Callers hold streakMutex for as long as they use the table or a reference into it.
QHash<QString, Streak>& streaks()
{
    static QHash<QString, Streak> s;
    return s;
}

// Milliseconds since the first call, on a clock that a change of the system time does not move, so
// a lock can't be shortened or stretched that way. The values mean nothing in another process.
qint64 nowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// A failure streak older than the lock has run out, as a lock would have.
bool stale(const Streak& s, qint64 now) { return s.lockedUntilMs <= now && now - s.lastFailureMs > kLockMs; }

// Walks the whole table, so countFailure calls it only when a new login meets a full table. The
// caller holds the mutex.
void forgetStale(qint64 now)
{
    QHash<QString, Streak>& all = streaks();
    for (auto it = all.begin(); it != all.end();) it = stale(*it, now) ? all.erase(it) : std::next(it);
}

// Milliseconds the login stays locked; 0 when it is not.
qint64 lockedFor(const QString& login)
{
    const QMutexLocker lock(&streakMutex());
    const auto it = streaks().constFind(login);
    const qint64 now = nowMs();
    return it == streaks().constEnd() || it->lockedUntilMs <= now ? 0 : it->lockedUntilMs - now;
}

// Counts a failure; returns the failures in a row, or 0 when this one locked the login.
int countFailure(const QString& login)
{
    const QMutexLocker lock(&streakMutex());
    const qint64 now = nowMs();
    QHash<QString, Streak>& all = streaks();
    // Purging comes before the reference below is taken, because erasing from a QHash may move its
    // entries.
    if (!all.contains(login) && all.size() >= kMaxTracked) forgetStale(now);
    Streak& s = all[login];
    if (stale(s, now)) s = Streak{};
    s.lastFailureMs = now;
    // With a limit of 5, failures one to four return 1 to 4; the fifth sets the lock, returns 0
    // and puts the count back to 0, so that five more are needed for the next lock.
    if (++s.failures < kMaxFailures) return s.failures;
    s.failures = 0;
    s.lockedUntilMs = now + kLockMs;
    return 0;
}

void forgetFailures(const QString& login)
{
    const QMutexLocker lock(&streakMutex());
    streaks().remove(login);
}

QString minutesText(qint64 ms)
{
    // Rounds up, so the user is not told to come back too early: 240001 ms gives 5 minutes, 240000
    // gives 4.
    const qint64 minutes = std::max<qint64>(1, (ms + 59999) / 60000);
    return minutes == 1 ? QStringLiteral("1 minuto") : QStringLiteral("%1 minutos").arg(minutes);
}

[[noreturn]] void refuse(const QElapsedTimer& started, const QString& logText, const QString& message, int code)
{
    // The time already spent counts: after 120 ms of work the thread sleeps 180 more, and after
    // 300 or more not at all.
    const qint64 left = kMinFailureMs - started.elapsed();
    if (left > 0) QThread::msleep(quint64(left));
    logLine(logText);
    throw EServerError(message, code);
}

}  // namespace

// The role in caller dates from the sign-in, so it is not consulted here; only its login is used.
void checkMayStillWrite(SqlSession& session, const Caller& caller)
{
    const std::optional<QString> role = UserStore(session).roleOf(caller.login);
    if (!role)
        throw EServerError(QStringLiteral("O usuário %1 não está mais cadastrado e não pode alterar os parâmetros fiscais.")
                               .arg(caller.login),
                           rpc::kAccessDenied);
    if (!roleMayWrite(*role))
        throw EServerError(QStringLiteral("O usuário %1 tem agora o papel %2, que só permite consultar: a alteração não foi feita.")
                               .arg(caller.login, *role),
                           rpc::kAccessDenied);
}

Caller signIn(SqlSession& session, const QString& login, const QString& password)
{
    QElapsedTimer started;
    started.start();
    const QString who = QStringLiteral("sign-in of %1: ").arg(logSafe(login, 60));
    const QString locked = QStringLiteral("O usuário %1 está bloqueado após %2 tentativas seguidas de entrada sem sucesso. "
                                          "Tente novamente em %3.");
    if (const qint64 left = lockedFor(login))
        refuse(started, who + QStringLiteral("refused, the login is locked for %1 s more").arg((left + 999) / 1000),
               locked.arg(login).arg(kMaxFailures).arg(minutesText(left)), rpc::kLoginLocked);

    // A login of invalid form also comes back as none, and so takes the same path as an unknown
    // one.
    const std::optional<UserRecord> user = UserStore(session).find(login);
    bool matches = false;
    if (user)
        matches = verifyPassword(user->passwordHash, password);
    else
        verifyAgainstNothing(password);
    // matches is true only when a record was found, which is what allows user->role to be read
    // here and below. A right password with a role that isRole does not know is counted and
    // answered like a wrong one.
    if (!matches || !isRole(user->role)) {
        const int inARow = countFailure(login);
        const QString outcome = inARow > 0 ? QStringLiteral("refused, wrong login or password (%1 in a row)").arg(inARow)
                                           : QStringLiteral("refused, wrong login or password; the login is locked for %1 s "
                                                            "after %2 in a row")
                                                 .arg(kLockMs / 1000)
                                                 .arg(kMaxFailures);
        refuse(started, who + outcome, QStringLiteral("Usuário ou senha inválidos."), rpc::kBadCredentials);
    }
    forgetFailures(login);
    logLine(who + QStringLiteral("ok, role %1").arg(user->role));
    return Caller{.login = user->login, .name = user->name, .role = user->role};
}
