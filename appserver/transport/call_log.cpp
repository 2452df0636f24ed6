/*
 * Gathers log lines from all threads into one buffer and writes them to stderr in batches. logLine
 * stamps a line with the time and the thread's connection number and appends it under a mutex; a
 * background thread empties the buffer after each delay, while a full buffer, a zero delay or
 * flushLog empties it from the calling thread.
 */
#include "call_log.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <algorithm>
#include <thread>

namespace {

// Each thread has its own copy, so it needs no lock; LogConnectionScope sets and restores it.
thread_local quint64 currentConnection = 0;  // 0: the server itself
std::atomic<int> logDelayMs{kDefaultLogDelayMs};

// "2026-12-18T21:34:23.512Z": the seconds part is formatted once per second and thread.
void appendTime(QByteArray& out)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    thread_local time_t cachedSecond = -1;
    thread_local char cached[24];
    if (now.tv_sec != cachedSecond) {
        tm utc{};
        ::gmtime_r(&now.tv_sec, &utc);
        std::strftime(cached, sizeof cached, "%Y-%m-%dT%H:%M:%S", &utc);
        cachedSecond = now.tv_sec;
    }
    // For 512 ms the digits come from 512 / 100 = 5, 512 / 10 % 10 = 1 and 512 % 10 = 2, which
    // keeps leading zeros: 7 ms gives ".007Z ".
    const int ms = int(now.tv_nsec / 1000000);
    const char millis[] = {'.', char('0' + ms / 100), char('0' + ms / 10 % 10), char('0' + ms % 10), 'Z', ' '};
    out += cached;
    out.append(millis, sizeof millis);
}

void appendNumber(QByteArray& out, quint64 n)
{
    // Twenty digits hold the largest quint64. They are filled from the right, and the do-while
    // gives "0" for zero.
    char digits[20];
    int at = sizeof digits;
    do {
        digits[--at] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    out.append(digits + at, qsizetype(sizeof digits) - at);
}

// The gathered lines and the thread that writes them out.
class LogWriter {
public:
    LogWriter() : thread_([this] { loop(); }) {}
    ~LogWriter()
    {
        {
            // Set under the mutex so that the change cannot fall between the loop's test of
            // ending_ and its wait, where the notification would be lost.
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_one();
        thread_.join();
        // Writes what was still gathered when the thread ended.
        flush();
    }

    // The line goes into the batch with its time and connection number, written in place.
    void add(quint64 connection, QByteArrayView line)
    {
        bool full = false;
        {
            std::lock_guard lock(mutex_);
            // flush swaps the buffer away, so the first line of a batch reserves room for a whole
            // batch at once.
            if (pending_.capacity() < pending_.size() + line.size() + 48)
                pending_.reserve(std::max(kBatchBytes + 1024, pending_.size() + line.size() + 48));
            appendTime(pending_);
            pending_ += '[';
            if (connection == 0)
                pending_ += '-';
            else
                appendNumber(pending_, connection);
            pending_ += "] ";
            pending_ += line;
            pending_ += '\n';
            full = pending_.size() >= kBatchBytes || logDelayMs.load(std::memory_order_relaxed) == 0;
        }
        // Called after mutex_ is released, because flush locks it again and std::mutex is not
        // recursive.
        if (full) flush();
    }

    void flush()
    {
        // One writer at a time, so that batches leave in the order they were gathered.
        std::lock_guard writing(writeMutex_);
        // Only the swap holds mutex_; other threads can go on adding lines during a slow write.
        QByteArray batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(pending_);
        }
        if (batch.isEmpty()) return;
        std::fwrite(batch.constData(), 1, size_t(batch.size()), stderr);
        std::fflush(stderr);
    }

private:
    static constexpr qsizetype kBatchBytes = 32 * 1024;

    void loop()
    {
        std::unique_lock lock(mutex_);
        while (!ending_) {
            // At least 1 ms, so that a zero delay does not turn the loop into a busy spin.
            wake_.wait_for(lock, std::chrono::milliseconds(std::max(1, logDelayMs.load(std::memory_order_relaxed))));
            if (pending_.isEmpty()) continue;
            lock.unlock();
            flush();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::mutex writeMutex_;
    std::condition_variable wake_;
    QByteArray pending_;
    bool ending_ = false;
    // Declared last: the thread starts in the constructor and uses the members above at once.
    std::thread thread_;
};

LogWriter& writer()
{
    static LogWriter instance;
    return instance;
}

}  // namespace

void logLine(const QString& line)
{
    logLine(QByteArrayView(line.toUtf8()));
}

void logLine(QByteArrayView utf8Line)
{
    writer().add(currentConnection, utf8Line);
}

void setLogDelay(int milliseconds)
{
    // A wait already in progress keeps the old delay; the next one reads the new value.
    logDelayMs = std::max(0, milliseconds);
}

void flushLog()
{
    writer().flush();
}

LogConnectionScope::LogConnectionScope(quint64 connection) : previous_(currentConnection)
{
    currentConnection = connection;
}

LogConnectionScope::~LogConnectionScope()
{
    currentConnection = previous_;
}

QString logSafe(const QString& text, int maxLength)
{
    // The usual text (a method name) is short printable ASCII, fit as it is.
    if (text.size() <= maxLength
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; }))
        return text;
    QString s = text.left(maxLength);
    for (QChar& c : s)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    // The mark comes on top of the cap, so a cut text has maxLength + 3 characters.
    if (text.size() > maxLength) s += QStringLiteral("...");
    return s;
}
