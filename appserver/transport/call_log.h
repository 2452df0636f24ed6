#pragma once
// The server's log on stderr: one whole line per event, safe to write from any connection thread.
// Lines carry method names, durations and outcomes, never argument values.
#include <QString>

void logLine(const QString& line);
// A client-sent text made fit for one log line (control characters replaced, length capped).
QString logSafe(const QString& text, int maxLength = 200);
