// fake-portal: plays the desktop portal's remote desktop interface on a
// session bus for tests (see fakeportal.h), optionally on a private bus of
// its own with a command run against it.

#include "fakeportal.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sys/prctl.h>

#include <csignal>

namespace {

const char* USAGE =
    "usage: fake-portal [--private-bus] [--absent] [--no-remote-desktop] [--refuse CODE]\n"
    "                   [--timeout SECONDS] [-- COMMAND [ARGS...]]\n"
    "\n"
    "Plays org.freedesktop.portal.Desktop (RemoteDesktop) on the session bus and\n"
    "records every call; control interface org.varek.FakePortal.\n"
    "  --private-bus        start a private dbus-daemon, print its address as\n"
    "                       DBUS_SESSION_BUS_ADDRESS=... and use it\n"
    "  --absent             do not own the portal's name (no portal)\n"
    "  --no-remote-desktop  the portal has no RemoteDesktop interface\n"
    "  --refuse CODE        answer Start with this response code (1 declined, 2 other)\n"
    "  --timeout SECONDS    stop COMMAND after this long (exit status 124)\n"
    "  -- COMMAND           run COMMAND with DBUS_SESSION_BUS_ADDRESS set, then exit\n"
    "                       with its status\n";

const char* BUS_CONFIG =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:dir=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow user=\"*\"/>\n"
    "    <allow own=\"*\"/>\n"
    "    <allow send_destination=\"*\"/>\n"
    "    <allow receive_sender=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

void dieWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(1000);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    bool privateBus = false, present = true, remoteDesktop = true;
    uint refuse = 0;
    int timeoutSec = 0;
    QStringList command;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--")) {
            command = args.mid(i + 1);
            break;
        }
        if (a == QLatin1String("--private-bus")) {
            privateBus = true;
        } else if (a == QLatin1String("--absent")) {
            present = false;
        } else if (a == QLatin1String("--no-remote-desktop")) {
            remoteDesktop = false;
        } else if ((a == QLatin1String("--refuse") || a == QLatin1String("--timeout")) && i + 1 < args.size()) {
            bool ok = false;
            const int v = args[++i].toInt(&ok);
            if (!ok || v <= 0) {
                err << "fake-portal: bad value for " << a << "\n" << USAGE;
                return 2;
            }
            if (a == QLatin1String("--refuse"))
                refuse = static_cast<uint>(v);
            else
                timeoutSec = v;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            QTextStream(stdout) << USAGE;
            return 0;
        } else {
            err << "fake-portal: unknown option '" << a << "'\n" << USAGE;
            return 2;
        }
    }

    QTemporaryDir busDir;
    QProcess daemon;
    QString address;
    if (privateBus) {
        QFile conf(busDir.filePath(QStringLiteral("bus.conf")));
        if (!busDir.isValid() || !conf.open(QIODevice::WriteOnly)) {
            err << "fake-portal: cannot write the bus configuration\n";
            return 1;
        }
        conf.write(QString::fromLatin1(BUS_CONFIG).arg(busDir.path()).toUtf8());
        conf.close();
        daemon.setChildProcessModifier(dieWithParent);
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=%1").arg(conf.fileName()),
                                                     QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                                     QStringLiteral("--print-address")});
        QByteArray line;
        while (daemon.waitForStarted(5000) && !line.contains('\n') && daemon.waitForReadyRead(5000))
            line += daemon.readAllStandardOutput();
        address = QString::fromUtf8(line).trimmed();
        if (address.isEmpty()) {
            err << "fake-portal: cannot start dbus-daemon: " << daemon.errorString() << "\n";
            stop(daemon);
            return 1;
        }
    }
    QDBusConnection bus = address.isEmpty() ? QDBusConnection::sessionBus()
                                            : QDBusConnection::connectToBus(address, QStringLiteral("fake-portal"));
    if (!bus.isConnected()) {
        err << "fake-portal: cannot connect to the bus: " << bus.lastError().message() << "\n";
        stop(daemon);
        return 1;
    }
    varek::fakeportal::FakePortal portal(bus);
    portal.remoteDesktop = remoteDesktop;
    portal.startResponse = refuse;
    QString error;
    if (!portal.publish(present, &error)) {
        err << "fake-portal: " << error << "\n";
        stop(daemon);
        return 1;
    }
    if (privateBus && command.isEmpty())
        QTextStream(stdout) << "DBUS_SESSION_BUS_ADDRESS=" << address << Qt::endl;

    QProcess child;
    if (!command.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!address.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.setInputChannelMode(QProcess::ForwardedInputChannel);
        child.setChildProcessModifier(dieWithParent);
        QObject::connect(&child, &QProcess::finished, &app, [](int code, QProcess::ExitStatus status) {
            QCoreApplication::exit(status == QProcess::NormalExit ? code : 1);
        });
        QObject::connect(&child, &QProcess::errorOccurred, &app, [&](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) {
                err << "fake-portal: cannot run " << command.first() << Qt::endl;
                QCoreApplication::exit(127);
            }
        });
        if (timeoutSec > 0) {
            QTimer::singleShot(timeoutSec * 1000, &app, [&] {
                err << "fake-portal: " << command.first() << " ran longer than " << timeoutSec << " s" << Qt::endl;
                QCoreApplication::exit(124);
            });
        }
        child.start(command.first(), command.mid(1));
    }
    const int rc = app.exec();
    stop(child);
    stop(daemon);
    return rc;
}
