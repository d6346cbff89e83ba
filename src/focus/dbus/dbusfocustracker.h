#pragma once
// The focused application where the desktop has no common way to ask
// (Wayland): a desktop helper (the KWin script in packaging/kwin, say) calls
// this session D-Bus method on every window activation.
//
//   service   io.github.orbelune.VarekStudio
//   object    /Focus
//   interface io.github.orbelune.VarekStudio.Focus
//   method    SetFocusedApplication(s identifier, u pid)
//
// The identifier is the application's desktop-file id or executable name,
// "" for no focused window; the pid (0 when unknown) adds the executable's
// name when this user can read the process.  Anything but a short printable
// identifier and one number is refused with InvalidArgs.

#include "focus/focustracker.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>

namespace varek {

class DBusFocusTracker final : public FocusTracker {
    Q_OBJECT
public:
    static constexpr const char* SERVICE = "io.github.orbelune.VarekStudio";
    static constexpr const char* PATH = "/Focus";
    static constexpr const char* INTERFACE = "io.github.orbelune.VarekStudio.Focus";
    static constexpr const char* METHOD = "SetFocusedApplication";
    static constexpr int MAX_IDENTIFIER = 128;

    // Offers the object (and, when free, the service name) on `bus`.
    explicit DBusFocusTracker(QDBusConnection bus, QObject* parent = nullptr);
    ~DBusFocusTracker() override;

    QString backend() const override { return QStringLiteral("dbus"); }
    // The object is reachable on the bus.
    bool isRegistered() const { return m_registered; }

    // 1 to MAX_IDENTIFIER printable characters, no path separator; or "".
    static bool isValidIdentifier(const QString& identifier);

    // What the method does once its arguments passed.
    void setFocusedApplication(const QString& identifier, qint64 pid);

private:
    class Object;
    QDBusConnection m_bus;
    Object* m_object;
    bool m_registered = false;
};

} // namespace varek
