// fake-sni-watcher: a StatusNotifierWatcher (with a host) on a session bus
// for tests of the tray icon.  With --private-bus it starts a dbus-daemon of
// its own; with `-- COMMAND` it runs COMMAND with DBUS_SESSION_BUS_ADDRESS
// set to that bus and exits with its status.

#include "servicehost.h"
#include "watcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

using namespace varek::testservice;

namespace {

const char* USAGE = "usage: fake-sni-watcher [--private-bus] [--no-host] [--timeout SECONDS] [-- COMMAND [ARGS...]]\n"
                    "\n"
                    "Owns org.kde.StatusNotifierWatcher on the session bus.\n"
                    "  --private-bus     start a private dbus-daemon and use it (its address is\n"
                    "                    printed as DBUS_SESSION_BUS_ADDRESS=... without COMMAND)\n"
                    "  --no-host         say that no StatusNotifierHost is registered (no tray)\n"
                    "  --timeout SECONDS stop COMMAND after this long (exit status 124)\n"
                    "  -- COMMAND        run COMMAND on that bus, then exit with its status\n";

} // namespace

// Brings the watcher up on the chosen bus before anything can use it, then stays in the event
// loop. Exit status is 2 for an unknown option, 1 when the bus or the watcher fails, otherwise the
// one given to the loop.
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
        // The rest of the line is the command and its own arguments, which must not be parsed as
        // options of this tool.
        if (a == QLatin1String("--")) {
            command = args.mid(i + 1);
            break;
        } else if (a == QLatin1String("--private-bus")) {
            privateBus = true;
        } else if (a == QLatin1String("--no-host")) {
            // Only drops the standing claim of a host: hostRegistered() still turns true once a
            // real host registers.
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

    // Must outlive the connection and the watcher below, hence declared first and destroyed last.
    PrivateBus busDaemon;
    QString address;
    QString error;
    if (privateBus) {
        // An empty address is the failure sign; the reason is then in error.
        address = busDaemon.start(QStringLiteral("session"), &error);
        if (address.isEmpty()) {
            err << "fake-sni-watcher: " << error << "\n";
            return 1;
        }
    }
    QDBusConnection bus = address.isEmpty() ? QDBusConnection::sessionBus()
                                            : QDBusConnection::connectToBus(address, QStringLiteral("watcher"));
    StatusNotifierWatcher watcher(bus, withHost);
    // The order of the test matters: publish() is not tried on a connection that failed. The
    // message follows the same split, taking the connection's error when there is no bus and
    // publish()'s error otherwise.
    if (!bus.isConnected() || !watcher.publish(&error)) {
        err << "fake-sni-watcher: " << (bus.isConnected() ? error : bus.lastError().message()) << "\n";
        return 1;
    }
    // By now the watcher owns its name, so whoever reads the address can register an item straight
    // away.
    if (privateBus && command.isEmpty())
        QTextStream(stdout) << "DBUS_SESSION_BUS_ADDRESS=" << address << Qt::endl;

    QProcess child;
    // Started after publish(), so the command finds the watcher present from its first look at the
    // bus.
    if (!command.isEmpty())
        runCommand(child, command, QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address, timeoutSec,
                   QStringLiteral("fake-sni-watcher"));
    const int rc = app.exec();
    stop(child);
    return rc;
}
