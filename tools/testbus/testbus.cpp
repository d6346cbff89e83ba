/*
 * Runs a throwaway dbus-daemon and a command beside it for the test services. PrivateBus::start()
 * writes a configuration into its temporary directory, launches the daemon and reads back the
 * address, which the caller hands to runCommand() for the command's environment. runCommand() only
 * starts the child and connects handlers; the caller's event loop must then run, and the handlers
 * end it with the exit status. Both kinds of child get dieWithParent(), and stop() ends them in
 * the ordinary case.
 */
#include "testbus.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>

namespace varek::testbus {

namespace {
// %1 is the directory for the socket and %2 the bus type; start() fills them by number, not by
// their order in the text.
const char* BUS_CONFIG =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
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

// Acts on the calling process, so it has to run in the child between fork and exec, as a child
// process modifier. The setting survives the exec.
void dieWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// Can block for about 3 seconds: 2 after the polite request, then 1 after the kill.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(1000);
    }
}

bool PrivateBus::start(const QString& type, QString* error) {
    if (!m_dir.isValid()) {
        *error = QStringLiteral("cannot create a temporary directory");
        return false;
    }
    QFile conf(m_dir.filePath(QStringLiteral("bus.conf")));
    if (!conf.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write ") + conf.fileName();
        return false;
    }
    conf.write(QString::fromLatin1(BUS_CONFIG).arg(m_dir.path(), type).toUtf8());
    // Closing flushes the file, which the daemon reads as soon as it starts.
    conf.close();
    m_daemon.setChildProcessModifier(dieWithParent);
    // Standard output must carry the address alone; standard error is kept apart for the failure
    // message below.
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    // Without --nofork the daemon would leave m_daemon's process behind, and neither stop() nor
    // the parent death signal would reach it.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=%1").arg(conf.fileName()), QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(5000)) {
        *error = QStringLiteral("cannot start dbus-daemon: ") + m_daemon.errorString();
        return false;
    }
    QByteArray line;
    // The address may arrive in pieces, so reading goes on to the newline. The 5 seconds apply to
    // each wait; a daemon that exits ends the loop too.
    while (!line.contains('\n') && m_daemon.waitForReadyRead(5000))
        line += m_daemon.readAllStandardOutput();
    m_address = QString::fromUtf8(line).trimmed();
    if (m_address.isEmpty()) {
        *error = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
        stop(m_daemon);
        return false;
    }
    return true;
}

// The handlers hold child by reference, so it must outlive the event loop, and command must not be
// empty.
void runCommand(QProcess& child, const QStringList& command, const QString& variable, const QString& address,
                int timeoutSec, const QString& tool) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no address the child keeps the inherited variable, if there is one, and so uses the
    // surrounding bus.
    if (!address.isEmpty())
        env.insert(variable, address);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    child.setChildProcessModifier(dieWithParent);
    // The code means nothing after a crash, so that case is reported as 1.
    QObject::connect(&child, &QProcess::finished, qApp, [](int code, QProcess::ExitStatus status) {
        QCoreApplication::exit(status == QProcess::NormalExit ? code : 1);
    });
    // QProcess sends no finished signal when the program cannot start, so the loop has to be ended
    // from here.
    QObject::connect(&child, &QProcess::errorOccurred, qApp, [&child, command, tool](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            QTextStream(stderr) << tool << ": cannot run " << command.first() << ": " << child.errorString()
                                << Qt::endl;
            QCoreApplication::exit(127);
        }
    });
    if (timeoutSec > 0) {
        QTimer::singleShot(timeoutSec * 1000, qApp, [&child, command, tool, timeoutSec] {
            QTextStream(stderr) << tool << ": " << command.first() << " ran longer than " << timeoutSec
                                << " s; stopping it" << Qt::endl;
            child.kill();
            child.waitForFinished(2000);
            // Waiting for the killed child runs the finished handler, which asks for exit status
            // 1; this later call replaces it with 124.
            QCoreApplication::exit(124);
        });
    }
    child.start(command.first(), command.mid(1));
}

} // namespace varek::testbus
