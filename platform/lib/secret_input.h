#pragma once
// Reading a password for a command-line tool: from a terminal with echo off (after a prompt on
// stderr), or as the first line of standard input when it is a pipe or a file. Passwords are
// never taken from the command line, where every user of the machine can read them.
#include <QString>
#include <optional>

// The line without its line end; nullopt when standard input ended before any line.
std::optional<QString> readSecret(const QString& prompt);

// Whether standard input is a terminal (then a password can be asked twice to confirm it).
bool inputIsTerminal();
