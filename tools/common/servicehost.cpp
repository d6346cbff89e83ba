/*
 * Runs helper processes for a test service: a private dbus-daemon set up from a generated
 * configuration, and a command whose exit ends the application. The address that startPrivateBus
 * reads from the daemon is what runCommand can place in the command's environment. runCommand
 * merely starts the child and connects its signals, so the caller must then enter the Qt event
 * loop for the status to take effect. Both starters install dieWithParent for a sudden end, while
 * stop handles the orderly one.
 */
#include "servicehost.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>

namespace varek::testservice {

namespace {

// A QString::arg template: %1 is the socket directory and %2 the bus type. With unix:dir the
// daemon picks the socket name itself, so the address has to be read back from its output.
const char* BUS_CONFIG = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig>\n"
                         "  <type>%2</type>\n"
                         "  <listen>unix:dir=%1</listen>\n"
                         "  <auth>EXTERNAL</auth>\n"
                         "  <policy context=\"default\">\n"
                         "    <allow user=\"*\"/>\n"
                         "    <allow own=\"*\"/>\n"
                         "    <allow send_destination=\"*\"/>\n"
                         "    <allow receive_sender=\"*\"/>\n"
                         "  </policy>\n"
                         "</busconfig>\n";

} // namespace

// Runs in the child between fork and exec. Linux ties this signal to the thread that created the
// child, so start children from a thread that lasts as long as the service.
void dieWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

QString startPrivateBus(QProcess& daemon, const QString& dir, const QString& busType, QString* error) {
    const QString conf = dir + QStringLiteral("/bus.conf");
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1").arg(conf);
        return {};
    }
    // The two-argument arg() fills both places in one pass, so a "%2" inside the directory name
    // would stay as it is.
    f.write(QString::fromLatin1(BUS_CONFIG).arg(dir, busType).toUtf8());
    f.close();
    daemon.setChildProcessModifier(dieWithParent);
    daemon.setProcessChannelMode(QProcess::SeparateChannels);
    // With --nofork the daemon stays the direct child of this QProcess, so signals sent through it
    // reach the daemon itself.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=%1").arg(conf), QStringLiteral("--nofork"),
                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    if (!daemon.waitForStarted(5000)) {
        *error = QStringLiteral("cannot start dbus-daemon: %1").arg(daemon.errorString());
        return {};
    }
    QByteArray line;
    // The address can arrive in pieces, so output is gathered up to the newline. The loop also
    // ends when 5 seconds bring no output or the daemon exits.
    while (!line.contains('\n') && daemon.waitForReadyRead(5000))
        line += daemon.readAllStandardOutput();
    const QString address = QString::fromUtf8(line).trimmed();
    if (address.isEmpty()) {
        *error =
            QStringLiteral("dbus-daemon gave no address: %1").arg(QString::fromUtf8(daemon.readAllStandardError()));
        stop(daemon);
    }
    return address;
}

QString PrivateBus::start(const QString& busType, QString* error) {
    if (!m_dir.isValid()) {
        *error = QStringLiteral("cannot create a temporary directory");
        return {};
    }
    return startPrivateBus(m_daemon, m_dir.path(), busType, error);
}

void runCommand(QProcess& child, const QStringList& command, const QString& variable, const QString& address,
                int timeoutSec, const QString& tool) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!address.isEmpty())
        env.insert(variable, address);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    child.setChildProcessModifier(dieWithParent);
    // A crashed child has no meaningful exit code, so it is reported as 1.
    QObject::connect(&child, &QProcess::finished, qApp, [](int code, QProcess::ExitStatus status) {
        QCoreApplication::exit(status == QProcess::NormalExit ? code : 1);
    });
    QObject::connect(
        &child, &QProcess::errorOccurred, qApp, [&child, tool, program = command.first()](QProcess::ProcessError e) {
            // finished is not emitted after FailedToStart, so the application must be ended here.
            // A crash does emit finished and is left to the handler above.
            if (e == QProcess::FailedToStart) {
                QTextStream(stderr) << tool << ": cannot run " << program << ": " << child.errorString() << Qt::endl;
                QCoreApplication::exit(127);
            }
        });
    if (timeoutSec > 0) {
        // The program name is captured by value because `command` may be gone when the timer
        // fires; `child` is captured by reference and must outlive the event loop.
        QTimer::singleShot(timeoutSec * 1000, qApp, [&child, tool, timeoutSec, program = command.first()] {
            QTextStream(stderr) << tool << ": " << program << " ran longer than " << timeoutSec << " s; stopping it"
                                << Qt::endl;
            child.kill();
            // Waiting here lets the finished handler run first and ask for status 1; the later
            // exit(124) replaces it.
            child.waitForFinished(2000);
            QCoreApplication::exit(124);
        });
    }
    child.start(command.first(), command.mid(1));
}

// Does nothing for a process that was not started or has already ended. Otherwise it blocks for up
// to 2 seconds after SIGTERM and 1 more after SIGKILL.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(1000);
    }
}

} // namespace varek::testservice
