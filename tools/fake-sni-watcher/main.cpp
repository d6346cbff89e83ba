// fake-sni-watcher: a StatusNotifierWatcher (with a host) on a session bus
// for tests of the tray icon.  With --private-bus it starts a dbus-daemon of
// its own; with `-- COMMAND` it runs COMMAND with DBUS_SESSION_BUS_ADDRESS
// set to that bus and exits with its status.

#include "watcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>

namespace {

const char* USAGE =
    "usage: fake-sni-watcher [--private-bus] [--no-host] [--timeout SECONDS] [-- COMMAND [ARGS...]]\n"
    "\n"
    "Owns org.kde.StatusNotifierWatcher on the session bus.\n"
    "  --private-bus     start a private dbus-daemon and use it (its address is\n"
    "                    printed as DBUS_SESSION_BUS_ADDRESS=... without COMMAND)\n"
    "  --no-host         say that no StatusNotifierHost is registered (no tray)\n"
    "  --timeout SECONDS stop COMMAND after this long (exit status 124)\n"
    "  -- COMMAND        run COMMAND on that bus, then exit with its status\n";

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
    const QStringList args = QCoreApplication::arguments().mid(1);
    bool privateBus = false;
    bool withHost = true;
    int timeoutSec = 0;
    QStringList command;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--")) {
            command = args.mid(i + 1);
            break;
        } else if (a == QLatin1String("--private-bus")) {
            privateBus = true;
        } else if (a == QLatin1String("--no-host")) {
            withHost = false;
        } else if (a == QLatin1String("--timeout") && i + 1 < args.size()) {
            timeoutSec = args[++i].toInt();
        } else if (a == QLatin1String("--help")) {
            QTextStream(stdout) << USAGE;
            return 0;
        } else {
            err << "fake-sni-watcher: unknown option '" << a << "'\n" << USAGE;
            return 2;
        }
    }

    QTemporaryDir busDir;
    QProcess daemon;
    QString address;
    if (privateBus) {
        QFile conf(busDir.filePath(QStringLiteral("bus.conf")));
        if (!busDir.isValid() || !conf.open(QIODevice::WriteOnly)) {
            err << "fake-sni-watcher: cannot write the bus configuration\n";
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
            err << "fake-sni-watcher: dbus-daemon gave no address: " << daemon.errorString() << "\n";
            stop(daemon);
            return 1;
        }
    }
    QDBusConnection bus = address.isEmpty() ? QDBusConnection::sessionBus()
                                            : QDBusConnection::connectToBus(address, QStringLiteral("watcher"));
    StatusNotifierWatcher watcher(bus, withHost);
    QString error;
    if (!bus.isConnected() || !watcher.publish(&error)) {
        err << "fake-sni-watcher: " << (bus.isConnected() ? error : bus.lastError().message()) << "\n";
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
                err << "fake-sni-watcher: cannot run " << command.first() << Qt::endl;
                QCoreApplication::exit(127);
            }
        });
        if (timeoutSec > 0) {
            QTimer::singleShot(timeoutSec * 1000, &app, [&] {
                err << "fake-sni-watcher: " << command.first() << " ran longer than " << timeoutSec << " s"
                    << Qt::endl;
                child.kill();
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
