// fake-desktop: plays logind (org.freedesktop.login1, system bus) and a
// notification server (org.freedesktop.Notifications, session bus) for the
// tests of suspend handling and desktop notifications.  See the README
// section "fake-desktop".

#include "fakelogind.h"
#include "fakenotifications.h"
#include "servicehost.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

using varek::testservice::dieWithParent;
using varek::testservice::startPrivateBus;

const char* USAGE = "usage: fake-desktop [--private-buses] [--no-logind] [--no-notifications] [--sleep-ms MS]\n"
                    "                    [--max-delay-ms MS] [--timeout SECONDS] [-- COMMAND [ARGS...]]\n"
                    "\n"
                    "Serves org.freedesktop.login1 on the system bus and org.freedesktop.Notifications\n"
                    "on the session bus.\n"
                    "  --private-buses    start a private system bus and a private session bus, print\n"
                    "                     their addresses (DBUS_SYSTEM_BUS_ADDRESS=..., DBUS_SESSION_BUS_ADDRESS=...)\n"
                    "  --no-logind        do not serve logind\n"
                    "  --no-notifications do not serve notifications\n"
                    "  --sleep-ms MS      how long Suspend() sleeps before the wake-up (default 300)\n"
                    "  --max-delay-ms MS  the longest a delay lock holds the sleep back (default 5000)\n"
                    "  --timeout SECONDS  stop COMMAND after this long (exit status 124)\n"
                    "  -- COMMAND         run COMMAND with the bus addresses set, then exit with its status\n";

// Returns at once for a process that was not started, so main can call it for the child and both
// daemons whatever the options were. A running process gets 2 seconds to end on SIGTERM before it
// is killed.
void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(2000)) {
        p.kill();
        p.waitForFinished(1000);
    }
}

} // namespace

// Reads the options, picks the buses, publishes the services and only then starts the command, so
// that the command finds the names already owned. Bad arguments return 2, and a failure of a
// private bus or a service returns 1. After that the status comes from the event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    bool privateBuses = false, logind = true, notifications = true;
    int sleepMs = 300, maxDelayMs = 5000, timeoutSec = 0;
    QStringList command;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        // Takes the value after the current option and moves `i` past it. "--sleep-ms 500" stores
        // 500, whereas "abc", "-5" or a missing value makes it return false, which ends in the
        // usage text and status 2.
        const auto number = [&](int* v) {
            bool ok = false;
            *v = i + 1 < args.size() ? args.at(++i).toInt(&ok) : -1;
            return ok && *v >= 0;
        };
        if (a == QLatin1String("--")) {
            // What follows "--" belongs to the command, even words that look like options here. A
            // bare "--" leaves the command empty, the same as giving none.
            command = args.mid(i + 1);
            break;
        } else if (a == QLatin1String("--private-buses")) {
            privateBuses = true;
        } else if (a == QLatin1String("--no-logind")) {
            logind = false;
        } else if (a == QLatin1String("--no-notifications")) {
            notifications = false;
        } else if (a == QLatin1String("--help")) {
            QTextStream(stdout) << USAGE;
            return 0;
        } else {
            // number() is called only in the branch that matches, so an unknown argument does not
            // swallow the one after it.
            const bool ok = a == QLatin1String("--sleep-ms")       ? number(&sleepMs)
                            : a == QLatin1String("--max-delay-ms") ? number(&maxDelayMs)
                            : a == QLatin1String("--timeout")      ? number(&timeoutSec)
                                                                   : false;
            if (!ok) {
                err << "fake-desktop: bad argument '" << a << "'\n" << USAGE;
                return 2;
            }
        }
    }

    // Declared before the processes and so destroyed after them: on an early return the QProcess
    // destructors kill the daemons before their directory is removed.
    QTemporaryDir dir;
    QProcess systemDaemon, sessionDaemon;
    QString systemAddress, sessionAddress;
    if (privateBuses) {
        QString error;
        // startPrivateBus writes its bus.conf into an existing directory and does not create one.
        // Separate directories keep the two configurations from overwriting each other.
        QDir(dir.path()).mkpath(QStringLiteral("system"));
        QDir(dir.path()).mkpath(QStringLiteral("session"));
        systemAddress =
            startPrivateBus(systemDaemon, dir.filePath(QStringLiteral("system")), QStringLiteral("system"), &error);
        // The session bus is tried only when the system bus came up, so `error` still holds the
        // reason for the first failure.
        if (!systemAddress.isEmpty())
            sessionAddress = startPrivateBus(sessionDaemon, dir.filePath(QStringLiteral("session")),
                                             QStringLiteral("session"), &error);
        if (systemAddress.isEmpty() || sessionAddress.isEmpty()) {
            err << "fake-desktop: cannot start the private buses: " << error << Qt::endl;
            return 1;
        }
    }
    // The address is empty here only without --private-buses, and then the ordinary bus is used.
    // The last argument is just the name QtDBus keeps the connection under; it must differ between
    // the two connections.
    QDBusConnection systemBus = systemAddress.isEmpty()
                                    ? QDBusConnection::systemBus()
                                    : QDBusConnection::connectToBus(systemAddress, QStringLiteral("fake-system"));
    QDBusConnection sessionBus = sessionAddress.isEmpty()
                                     ? QDBusConnection::sessionBus()
                                     : QDBusConnection::connectToBus(sessionAddress, QStringLiteral("fake-session"));

    QString error;
    std::unique_ptr<FakeLogind> login;
    // With --no-logind the pointer stays null and the system bus gets no service; notifications
    // work the same way below.
    if (logind) {
        login = std::make_unique<FakeLogind>(systemBus, sleepMs, maxDelayMs);
        if (!login->publish(&error)) {
            err << "fake-desktop: logind: " << error << Qt::endl;
            return 1;
        }
    }
    std::unique_ptr<FakeNotifications> server;
    if (notifications) {
        server = std::make_unique<FakeNotifications>(sessionBus);
        if (!server->publish(&error)) {
            err << "fake-desktop: notifications: " << error << Qt::endl;
            return 1;
        }
    }
    // Printed after publishing, so a script that waits for these lines can use the services at
    // once. Qt::endl flushes them even into a pipe. A command gets the addresses through its
    // environment instead.
    if (privateBuses && command.isEmpty()) {
        QTextStream out(stdout);
        out << "DBUS_SYSTEM_BUS_ADDRESS=" << systemAddress << "\nDBUS_SESSION_BUS_ADDRESS=" << sessionAddress
            << Qt::endl;
    }

    QProcess child;
    if (!command.isEmpty()) {
        // setProcessEnvironment replaces the whole environment, so it starts as a copy of this
        // process's own, which keeps PATH and the rest.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (privateBuses) {
            env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemAddress);
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress);
        }
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.setChildProcessModifier(dieWithParent);
        // The child's own exit code is passed on; a crash, which has no useful code, becomes 1.
        QObject::connect(&child, &QProcess::finished, &app, [](int code, QProcess::ExitStatus st) {
            QCoreApplication::exit(st == QProcess::NormalExit ? code : 1);
        });
        QObject::connect(&child, &QProcess::errorOccurred, &app, [&](QProcess::ProcessError e) {
            // No finished signal follows a failed start, so without this exit the event loop would
            // go on running. Other errors are ignored here.
            if (e == QProcess::FailedToStart) {
                err << "fake-desktop: cannot run " << command.first() << Qt::endl;
                QCoreApplication::exit(127);
            }
        });
        // 0, the default, means no limit. The limit applies to the command alone: without one,
        // --timeout has no effect.
        if (timeoutSec > 0)
            QTimer::singleShot(timeoutSec * 1000, &app, [&] {
                // These handlers capture locals of main by reference, which holds because the
                // locals outlive app.exec() below.
                err << "fake-desktop: " << command.first() << " ran too long; stopping it" << Qt::endl;
                child.kill();
                QCoreApplication::exit(124);
            });
        child.start(command.first(), command.mid(1));
    }
    // Without a command nothing here calls exit, so the services run until the process is ended
    // from outside.
    const int rc = app.exec();
    // The status is already held in `rc`, so a finished signal raised while stopping cannot change
    // it. The child goes first, so it does not lose its buses while shutting down.
    stop(child);
    stop(systemDaemon);
    stop(sessionDaemon);
    return rc;
}
