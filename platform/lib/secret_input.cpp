/*
 * Reads one line from standard input, hiding it while it is typed if that input is a terminal; the
 * terminal's settings are saved before the read and put back after it.
 */
#include "platform/lib/secret_input.h"

#include <cstdio>
#include <string>

#include <termios.h>
#include <unistd.h>

bool inputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<QString> readSecret(const QString& prompt)
{
    const bool terminal = inputIsTerminal();
    termios saved{};
    bool quieted = false;
    if (terminal) {
        std::fputs(prompt.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            // ECHONL still shows the Enter key, so later output starts on a new line.
            quiet.c_lflag |= ECHONL;
            quieted = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    std::string line;
    // Tells an empty line, which gives an empty text, from input that ended at once.
    bool any = false;
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        any = true;
        if (c == '\n') break;
        line.push_back(char(c));
    }
    if (quieted) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!any) return std::nullopt;
    const QString text = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    return text;
}
