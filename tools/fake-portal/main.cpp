// fake-portal: plays the desktop portal's remote desktop interface on a
// session bus for tests (see fakeportal.h), optionally on a private bus of
// its own with a command run against it.

#include "fakeportal.h"
#include "servicehost.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

const char* USAGE = "usage: fake-portal [--private-bus] [--absent] [--no-remote-desktop] [--refuse CODE]\n"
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

} // namespace

// Sets the portal up in order: options, bus, published objects, then the optional command. Exit
// status is 2 for a bad command line, 1 when the bus or the portal cannot be set up, and otherwise
// whatever ends the event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    bool privateBus = false, present = true, remoteDesktop = true;
    // 0 lets Start be granted. --refuse takes positive codes, so 0 here also means that the option
    // was not given.
    uint refuse = 0;
    int timeoutSec = 0;
    QStringList command;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Everything after "--" belongs to the command, even words that look like options here:
        // "--absent -- app --refuse 1" gives the command app, --refuse, 1 and leaves refuse at 0.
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
            // ++i steps over the value so the loop does not read it as an option. An option that
            // is the last argument never gets here; it ends in the unknown option branch.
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

    // Declared before the connection and the portal, so it is destroyed after them, on the early
    // returns too.
    varek::testservice::PrivateBus busDaemon;
    QString address;
    QString error;
    if (privateBus) {
        address = busDaemon.start(QStringLiteral("session"), &error);
        if (address.isEmpty()) {
            err << "fake-portal: " << error << "\n";
            return 1;
        }
    }
    // An empty address can only mean that --private-bus was not given, since a failed start has
    // already returned.
    QDBusConnection bus = address.isEmpty() ? QDBusConnection::sessionBus()
                                            : QDBusConnection::connectToBus(address, QStringLiteral("fake-portal"));
    if (!bus.isConnected()) {
        err << "fake-portal: cannot connect to the bus: " << bus.lastError().message() << "\n";
        return 1;
    }
    varek::fakeportal::FakePortal portal(bus);
    // The switches are set before publish() puts the portal on the bus, so a client waiting for
    // the name meets the configured behaviour.
    portal.remoteDesktop = remoteDesktop;
    portal.startResponse = refuse;
    if (!portal.publish(present, &error)) {
        err << "fake-portal: " << error << "\n";
        return 1;
    }
    // Printed only after publish() succeeded, so a script that reads this line can call the portal
    // at once. With a command the address goes into its environment instead, and this line stays
    // out of its output.
    if (privateBus && command.isEmpty())
        QTextStream(stdout) << "DBUS_SESSION_BUS_ADDRESS=" << address << Qt::endl;

    QProcess child;
    // Calls the command makes before app.exec() runs wait on the connection; the event loop
    // delivers them to the portal.
    if (!command.isEmpty())
        varek::testservice::runCommand(child, command, QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address, timeoutSec,
                                       QStringLiteral("fake-portal"));
    const int rc = app.exec();
    // The loop can end while the command still runs, so the child is ended here, while the portal
    // and the bus still exist.
    varek::testservice::stop(child);
    return rc;
}
