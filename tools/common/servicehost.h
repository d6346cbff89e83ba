#pragma once
// What the test services share: a private dbus-daemon of their own, and a
// command run on that bus whose status becomes the service's.  Children die
// with the service, however it ends.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace varek::testservice {

// Makes a child process get SIGTERM when its parent goes.
void dieWithParent();

// Starts `daemon` as a dbus-daemon of bus type `busType` ("session",
// "virtual-system") listening in `dir`; its address, or empty with `error`.
QString startPrivateBus(QProcess& daemon, const QString& dir, const QString& busType, QString* error);

// Starts `command` with `variable`=`address` in its environment (unless the
// address is empty); the application then exits with its status, 127 when
// it cannot start, 124 after `timeoutSec` seconds (0: no limit).
void runCommand(QProcess& child, const QStringList& command, const QString& variable, const QString& address,
                int timeoutSec, const QString& tool);

// Terminates, then kills, and waits.
void stop(QProcess& process);

// A private dbus-daemon in a temporary directory of its own, stopped with
// this object.
class PrivateBus {
public:
    ~PrivateBus() { stop(m_daemon); }
    // Starts a bus of `busType`; its address, or empty with `error` set.
    QString start(const QString& busType, QString* error);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

} // namespace varek::testservice
