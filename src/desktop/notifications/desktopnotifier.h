#pragma once
// Desktop notifications through org.freedesktop.Notifications on the
// session bus.  Calls do not block: the id the server gives back arrives
// later and is kept, so the next notice can replace the last one.  Without
// a notification server nothing is shown and one WARNING: line is printed
// for the whole run.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

namespace varek {

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    // On the session bus, which is asked for at the first notice: making
    // the notifier never waits for the bus to be connected.
    explicit DesktopNotifier(QObject* parent = nullptr);
    explicit DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    // Shows a notice from "Varek Studio" with the application's icon; it
    // replaces the notice this object showed last, when the server still
    // knows it.
    void notify(const QString& summary, const QString& body);

    // The server's id of the last notice (0: none yet).
    uint lastId() const { return m_lastId; }

signals:
    void notified(uint id);

private:
    void warnOnce(const QString& why);
    QDBusConnection& bus();

    std::optional<QDBusConnection> m_bus;
    uint m_lastId = 0;
    bool m_warned = false;
};

} // namespace varek
