#pragma once
// Runs a helper program (playerctl, pactl, osascript, ...) with an argument
// list, never through a shell, and waits for it.

#include <QString>
#include <QStringList>

#include <optional>

namespace varek {

struct ProcessOptions {
    bool captureOutput = false; // keep standard output in `output`
    bool checkExit = false;     // a non-zero exit status is a failure
};

struct ProcessOutcome {
    int exitCode = 0;
    QString output; // standard output when captured
};

// Returns the failure text, or nothing.  A program that cannot be started is
// always a failure; its exit status only with checkExit.  No time limit.
[[nodiscard]] std::optional<QString> run_process(const QString& program, const QStringList& arguments,
                                                 const ProcessOptions& options = {},
                                                 ProcessOutcome* outcome = nullptr);

// The full path of a program found on the search path (PATH), or "".
QString find_program(const QString& name);

} // namespace varek
