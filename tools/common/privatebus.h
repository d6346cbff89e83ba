#pragma once
// A private dbus-daemon for the test services (virtual-bluez, fake-desktop):
// anyone may own any name on it, it dies with the process that started it,
// and its address is what the daemon prints.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <csignal>
#include <sys/prctl.h>

namespace varek::testbus {

// Children die with us, however we end.
inline void dieWithParent() { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }

// Starts `daemon` on a bus of the given type ("virtual-system", "system",
// "session") listening in `dir`.  The bus address, or empty with the reason
// in *error.
inline QString startPrivateBus(QProcess& daemon, const QString& dir, const QString& type, QString* error) {
    static const char* config =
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
    QDir().mkpath(dir);
    const QString conf = QDir(dir).filePath(QStringLiteral("bus.conf"));
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1").arg(conf);
        return {};
    }
    f.write(QString::fromLatin1(config).arg(dir, type).toUtf8());
    f.close();
    daemon.setChildProcessModifier(dieWithParent);
    daemon.setProcessChannelMode(QProcess::SeparateChannels);
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=%1").arg(conf),
                                                 QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                                 QStringLiteral("--print-address")});
    if (!daemon.waitForStarted(5000)) {
        *error = QStringLiteral("cannot start dbus-daemon: %1").arg(daemon.errorString());
        return {};
    }
    QByteArray line;
    while (!line.contains('\n') && daemon.waitForReadyRead(5000))
        line += daemon.readAllStandardOutput();
    const QString address = QString::fromUtf8(line).trimmed();
    if (address.isEmpty()) {
        *error = QStringLiteral("dbus-daemon gave no address: %1").arg(QString::fromUtf8(daemon.readAllStandardError()));
        daemon.kill();
        daemon.waitForFinished(2000);
    }
    return address;
}

} // namespace varek::testbus
