#include "actions/process_runner.h"

#include <QProcess>
#include <QStandardPaths>

namespace varek {

QString find_program(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

static QString command_text(const QString& program, const QStringList& arguments) {
    QStringList parts{program};
    parts += arguments;
    return parts.join(QLatin1Char(' '));
}

std::optional<QString> run_process(const QString& program, const QStringList& arguments,
                                   const ProcessOptions& options, ProcessOutcome* outcome) {
    const QString path = find_program(program);
    if (path.isEmpty())
        return QStringLiteral("Cannot start %1: program not found").arg(program);

    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setProcessChannelMode(options.captureOutput ? QProcess::ForwardedErrorChannel
                                                        : QProcess::ForwardedChannels);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1))
        return QStringLiteral("Cannot start %1: %2").arg(program, process.errorString());
    process.closeWriteChannel();
    process.waitForFinished(-1);

    if (process.exitStatus() == QProcess::CrashExit && options.checkExit)
        return QStringLiteral("Command '%1' died unexpectedly").arg(command_text(program, arguments));
    const int code = process.exitCode();
    if (outcome) {
        outcome->exitCode = code;
        if (options.captureOutput)
            outcome->output = QString::fromUtf8(process.readAllStandardOutput());
    }
    if (options.checkExit && code != 0)
        return QStringLiteral("Command '%1' returned non-zero exit status %2.")
            .arg(command_text(program, arguments))
            .arg(code);
    return std::nullopt;
}

} // namespace varek
