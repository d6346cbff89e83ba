#pragma once
// What the stand-in services for tests (virtual-bluez, fake-portal) share: a
// private dbus-daemon of their own, and a command run against it whose exit
// status becomes theirs.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace varek::testbus {

// Children die with their parent, however it ends.
void dieWithParent();

// Terminates a process, killing it when it does not end in time.
void stop(QProcess& process);

// A private dbus-daemon of the given bus type ("session", "virtual-system"),
// letting everyone own and call everything; it stops with this object.
class PrivateBus {
public:
    ~PrivateBus() { stop(m_daemon); }
    // Starts it; false with `error` set on failure.
    bool start(const QString& type, QString* error);
    const QString& address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// Starts `command` with `variable`=`address` (when not empty) in its
// environment and its output forwarded; its end ends the event loop with its
// exit status (127: cannot start; 124 after `timeoutSec`, when positive).
// `tool` names the caller in messages.
void runCommand(QProcess& child, const QStringList& command, const QString& variable, const QString& address,
                int timeoutSec, const QString& tool);

} // namespace varek::testbus
