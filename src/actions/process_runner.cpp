/*
 * Resolves a program on the search path, runs it through QProcess and blocks the calling thread
 * until it ends or its time is up. The outcome goes two ways: the Result says whether the call
 * counts as failed under the options, and the optional ProcessOutcome carries the exit code and
 * captured text. The program's error output goes to our own in both modes.
 */
#include "actions/process_runner.h"

#include "protocol/log.h"

#include <QProcess>
#include <QStandardPaths>

namespace varek {

QString findProgram(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

// For messages only: arguments are joined without quoting, so one with spaces looks like several.
static QString commandText(const QString& program, const QStringList& arguments) {
    QStringList parts{program};
    parts += arguments;
    return parts.join(QLatin1Char(' '));
}

Result<void> runProcess(const QString& program, const QStringList& arguments, const ProcessOptions& options,
                        ProcessOutcome* outcome) {
    const QString path = findProgram(program);
    if (path.isEmpty())
        return Result<void>::failure(QStringLiteral("Cannot start %1: program not found").arg(program));

    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setProcessChannelMode(options.captureOutput ? QProcess::ForwardedErrorChannel
                                                        : QProcess::ForwardedChannels);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1))
        return Result<void>::failure(QStringLiteral("Cannot start %1: %2").arg(program, process.errorString()));
    // Closing standard input gives a helper that reads it end of file instead of an endless wait.
    process.closeWriteChannel();
    // waitForFinished() also returns false for a process that has already ended, so the state
    // check keeps a fast helper from being reported as timed out.
    if (!process.waitForFinished(options.timeoutMs) && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1); // SIGKILL cannot be ignored
        // Three significant digits: 2000 ms reads "2", 2500 ms reads "2.5".
        const QString limit = QString::number(options.timeoutMs / 1000.0, 'g', 3);
        logLine(QStringLiteral("ERROR: %1 did not finish within %2 s and was stopped").arg(program, limit));
        if (outcome)
            outcome->exitCode = -1;
        if (options.checkExit)
            return Result<void>::failure(
                QStringLiteral("Command '%1' did not finish within %2 s").arg(commandText(program, arguments), limit));
        return Result<void>::success();
    }

    if (process.exitStatus() == QProcess::CrashExit && options.checkExit)
        return Result<void>::failure(
            QStringLiteral("Command '%1' died unexpectedly").arg(commandText(program, arguments)));
    const int code = process.exitCode();
    // Filled before the exit check, so a caller still gets code and output with a non-zero status.
    if (outcome) {
        outcome->exitCode = code;
        if (options.captureOutput)
            outcome->output = QString::fromUtf8(process.readAllStandardOutput());
    }
    if (options.checkExit && code != 0)
        return Result<void>::failure(QStringLiteral("Command '%1' returned non-zero exit status %2.")
                                         .arg(commandText(program, arguments))
                                         .arg(code));
    return Result<void>::success();
}

} // namespace varek
