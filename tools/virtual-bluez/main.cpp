// virtual-bluez: plays the Linux Bluetooth daemon on a D-Bus bus so that a
// real BLE central (QtBluetooth's BlueZ backend) can scan for, connect to and
// talk with virtual rings.  See the README section "Real Bluetooth and the
// virtual BlueZ".

#include "link/virtualring_firmware.h"
#include "servicehost.h"
#include "virtualbluez.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using varek::vbluez::RingSetup;

const char* USAGE = "usage: virtual-bluez [--bus ADDRESS | --private-bus] [--ring RING]... [--no-default-ring]\n"
                    "                     [--timeout SECONDS] [-- COMMAND [ARGS...]]\n"
                    "       virtual-bluez --version\n"
                    "\n"
                    "Owns org.bluez on a bus and exports an adapter (hci0) with virtual rings.\n"
                    "  --bus ADDRESS     use this bus (default: the system bus)\n"
                    "  --private-bus     start a private dbus-daemon, print its address as\n"
                    "                    DBUS_SYSTEM_BUS_ADDRESS=... and use it\n"
                    "  --ring RING       ADDRESS[,NAME[,FIRMWARE]]; NAME empty: no advertised name;\n"
                    "                    FIRMWARE 'unreadable': the revision string cannot be read\n"
                    "  --no-default-ring do not add the default ring (VAREK APP RING, C4:5A:00:00:05:01)\n"
                    "  --timeout SECONDS stop COMMAND after this long (exit status 124)\n"
                    "  -- COMMAND        run COMMAND with DBUS_SYSTEM_BUS_ADDRESS set, then exit\n"
                    "                    with its status; the bus and the service go with it\n";

// Carries a signal from onSignal() into the event loop: the handler writes to [1] and the notifier
// in main() reads from [0]. Both stay -1 until socketpair() succeeds.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls and memory allocation are not allowed, so it does nothing
// but write one byte. The result is ignored because the handler has no way to report it.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

// What parseArgs() collected. An empty bus with privateBus false selects the system bus, and
// timeoutSec 0 means that no --timeout was given, since the parser refuses 0 and negative values.
struct Options {
    QString bus;
    bool privateBus = false;
    bool defaultRing = true;
    QList<RingSetup> rings;
    int timeoutSec = 0;
    QStringList command;
};

// Splits ADDRESS[,NAME[,FIRMWARE]]. For example "c4:5a:00:00:05:01,,unreadable" gives the address
// in upper case, an empty name and no firmware value, while leaving out the third part selects the
// default firmware. The address is checked for its five colons and not for hex digits. On failure
// *out is left untouched.
bool parseRing(const QString& text, RingSetup* out) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.isEmpty() || parts.size() > 3 || parts[0].count(QLatin1Char(':')) != 5)
        return false;
    out->address = parts[0].toUpper();
    out->name = parts.value(1);
    const QString fw = parts.size() > 2 ? parts[2] : QString::fromLatin1(varek::VirtualRingFirmware::DEFAULT_FIRMWARE);
    out->firmware = fw == QLatin1String("unreadable") ? std::nullopt : std::optional<QString>(fw);
    return true;
}

bool parseArgs(const QStringList& args, Options* o, QString* error) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the argument after the current option and moves i past it, so the loop does not
        // read the value as an option. The next word is accepted whatever it looks like, even if
        // it starts with dashes.
        const auto next = [&](QString* v) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            *v = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--")) {
            // All words after "--" belong to the command, so options among them are passed on
            // instead of being read here.
            o->command = args.mid(i + 1);
            if (o->command.isEmpty()) {
                *error = QStringLiteral("-- needs a command");
                return false;
            }
            return true;
        } else if (a == QLatin1String("--bus")) {
            if (!next(&o->bus))
                return false;
        } else if (a == QLatin1String("--private-bus")) {
            o->privateBus = true;
        } else if (a == QLatin1String("--no-default-ring")) {
            o->defaultRing = false;
        } else if (a == QLatin1String("--ring")) {
            RingSetup r;
            if (!next(&v))
                return false;
            if (!parseRing(v, &r)) {
                *error = QStringLiteral("bad ring '%1' (ADDRESS[,NAME[,FIRMWARE]])").arg(v);
                return false;
            }
            o->rings << r;
        } else if (a == QLatin1String("--timeout")) {
            if (!next(&v))
                return false;
            // toInt() returns 0 for text that is no number, so ok is needed to tell why the value
            // is bad; both cases are refused with the same message.
            bool ok = false;
            o->timeoutSec = v.toInt(&ok);
            if (!ok || o->timeoutSec <= 0) {
                *error = QStringLiteral("bad timeout '%1'").arg(v);
                return false;
            }
        } else {
            *error = QStringLiteral("unknown option '%1'").arg(a);
            return false;
        }
    }
    if (o->privateBus && !o->bus.isEmpty()) {
        *error = QStringLiteral("--bus and --private-bus exclude each other");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Looks for the options that just print something before any Qt or bus object is made. The
    // scan stops at "--", so a --help meant for the command is left to the command.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", varek::vbluez::DAEMON_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
    }

    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    Options opt;
    QString error;
    if (!parseArgs(QCoreApplication::arguments().mid(1), &opt, &error)) {
        err << "virtual-bluez: " << error << "\n" << USAGE;
        return 2;
    }
    // The default ring goes in front, which makes it the one that control calls with an empty
    // address reach. A --ring with the same address is added later and therefore replaces it.
    if (opt.defaultRing) {
        opt.rings.prepend(RingSetup{QString::fromLatin1(varek::VirtualRingFirmware::DEFAULT_ADDRESS),
                                    QString::fromLatin1(varek::VirtualRingFirmware::DEFAULT_NAME),
                                    QString::fromLatin1(varek::VirtualRingFirmware::DEFAULT_FIRMWARE)});
    }

    // The handlers are installed only when the socket pair exists, so onSignal() has a valid
    // descriptor to write to. Without it the signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        // Runs in the event loop, where Qt calls are allowed again. Leaving through exit(130) lets
        // main() go on to stop the child and release the bus name. A byte written before the loop
        // runs waits in the socket.
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
            char c;
            [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
            QCoreApplication::exit(130);
        });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }

    // --- the bus -------------------------------------------------------------
    varek::testservice::PrivateBus busDaemon;
    QString address = opt.bus;
    if (opt.privateBus) {
        address = busDaemon.start(QStringLiteral("virtual-system"), &error);
        if (address.isEmpty()) {
            err << "virtual-bluez: " << error << "\n";
            return 1;
        }
    }
    // An empty address is left only when neither --bus nor --private-bus was given.
    QDBusConnection bus = address.isEmpty() ? QDBusConnection::systemBus()
                                            : QDBusConnection::connectToBus(address, QStringLiteral("virtual-bluez"));
    if (!bus.isConnected()) {
        err << "virtual-bluez: cannot connect to the bus: " << bus.lastError().message() << "\n";
        return 1;
    }

    varek::vbluez::VirtualBluez bluez(bus);
    // The rings are in place before publish(), so the first client that finds the service can
    // already discover them.
    bluez.setInitialRings(opt.rings);
    if (!bluez.publish(&error)) {
        err << "virtual-bluez: " << error << "\n";
        return 1;
    }
    // Without a command the caller has to learn the address from this line, and Qt::endl flushes
    // it at once because the process keeps running. With a command the address goes into the
    // child's environment instead.
    if (opt.privateBus && opt.command.isEmpty()) {
        QTextStream out(stdout);
        out << "DBUS_SYSTEM_BUS_ADDRESS=" << address << Qt::endl;
    }
    err << "virtual-bluez: serving org.bluez";
    if (!address.isEmpty())
        err << " on " << address;
    err << " with " << opt.rings.size() << " ring(s)" << Qt::endl;

    // --- optional command ----------------------------------------------------
    QProcess child;
    int rc = 0;
    if (!opt.command.isEmpty())
        varek::testservice::runCommand(child, opt.command, QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address,
                                       opt.timeoutSec, QStringLiteral("virtual-bluez"));
    // Returns the value passed to QCoreApplication::exit(), for example 130 after SIGINT or
    // SIGTERM, and this becomes the process status.
    rc = app.exec();

    // The child is dealt with first, so that the name it talks to is still owned while it ends.
    varek::testservice::stop(child);
    bus.unregisterService(QLatin1String(varek::vbluez::SERVICE_NAME));
    return rc;
}
