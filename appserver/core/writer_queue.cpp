/*
 * Hands out numbered tickets under a mutex and lets in the writer whose number is being served;
 * release() moves the number on and wakes the waiters.
 */
#include "writer_queue.h"

#include <QHash>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

struct WriterQueue::State {
    std::mutex mutex;
    std::condition_variable turnChanged;
    quint64 nextTicket = 0;
    quint64 serving = 0;            // the ticket whose turn it is
    std::set<quint64> abandoned;    // tickets of writers that stopped waiting

    // Passes the turn on, over the writers that gave up.
    void advance()
    {
        ++serving;
        // With 4 served and 5 and 6 abandoned, the turn goes straight to 7; stopping at 5 would
        // block the queue for good.
        while (!abandoned.empty() && *abandoned.begin() == serving) {
            abandoned.erase(abandoned.begin());
            ++serving;
        }
    }
};

WriterQueue::WriterQueue(std::unique_ptr<State> state) : state_(std::move(state)) {}
WriterQueue::~WriterQueue() = default;

std::shared_ptr<WriterQueue> WriterQueue::of(const QString& path)
{
    static std::mutex m;
    // Weak pointers let a queue end with its last holder; the next call for that path then makes a
    // new one.
    static QHash<QString, std::weak_ptr<WriterQueue>> queues;
    std::lock_guard lock(m);
    std::shared_ptr<WriterQueue> q = queues.value(path).lock();
    if (!q) {
        q = std::make_shared<WriterQueue>(std::make_unique<State>());
        queues.insert(path, q);
    }
    return q;
}

bool WriterQueue::acquire(int timeoutMs)
{
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    const quint64 ticket = s.nextTicket++;
    if (s.turnChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return s.serving == ticket; })) return true;
    // Still under the lock, so the turn cannot arrive between the timeout and this entry.
    s.abandoned.insert(ticket);
    return false;
}

void WriterQueue::release()
{
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        s.advance();
    }
    // All waiters share one condition variable, and waking just one could pick a writer whose
    // ticket is not due.
    s.turnChanged.notify_all();
}
