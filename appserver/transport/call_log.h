#pragma once
// The server's log on stderr: one whole line per event, safe to write from any thread. Every line
// starts with its time (ISO 8601, UTC, milliseconds) and the number of the connection it belongs
// to ("-" for the server itself). Lines carry method names, durations and outcomes, never
// argument values. Lines are gathered and written in batches, so that a call does not wait for
// the terminal: at most the log delay after they were logged, and at once with flushLog().
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

constexpr int kDefaultLogDelayMs = 100;

// How long a line may wait to be written; 0 writes every line before logLine returns.
void setLogDelay(int milliseconds);
void logLine(const QString& line);
void logLine(QByteArrayView utf8Line);  // the same for a line already in UTF-8
// Writes every gathered line now (before the process ends, or for a line that must not wait).
void flushLog();

// Makes the lines logged by this thread carry the given connection number while it lives.
class LogConnectionScope {
public:
    explicit LogConnectionScope(quint64 connection);
    ~LogConnectionScope();
    LogConnectionScope(const LogConnectionScope&) = delete;
    LogConnectionScope& operator=(const LogConnectionScope&) = delete;

private:
    quint64 previous_;
};

// A client-sent text made fit for one log line (control characters replaced, length capped).
QString logSafe(const QString& text, int maxLength = 200);
