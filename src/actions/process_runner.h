#pragma once
// Runs a helper program (playerctl, pactl, osascript, ...) with an argument
// list, never through a shell, and waits for it, at most a bounded time: a
// helper that hangs would otherwise block the caller (in the app, the GUI
// thread) for good.

#include "protocol/result.h"

#include <QString>
#include <QStringList>

namespace varek {

// How long a helper program may run before it is killed.
inline constexpr int PROCESS_TIMEOUT_MS = 2000;

struct ProcessOptions {
    bool captureOutput = false; // keep standard output in `output`
    bool checkExit = false;     // a non-zero exit status is a failure
    int timeoutMs = PROCESS_TIMEOUT_MS;
};

struct ProcessOutcome {
    int exitCode = 0;
    QString output; // standard output when captured
};

// Runs a program and waits for it.  A program that cannot be started is
// always a failure; its exit status only with checkExit.  A program still
// running after `timeoutMs` is killed and "ERROR: <program> did not finish
// within N s and was stopped" is printed; that is a failure with checkExit
// (as a crash is), and its exit code reads as -1.
[[nodiscard]] Result<void> runProcess(const QString& program, const QStringList& arguments,
                                      const ProcessOptions& options = {}, ProcessOutcome* outcome = nullptr);

// The full path of a program found on the search path (PATH), or "".
QString findProgram(const QString& name);

} // namespace varek
