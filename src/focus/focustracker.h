#pragma once
// Which application has the focus, kept up to date by the desktop's own
// events: a small interface with one backend per desktop (X11, a session
// D-Bus interface that desktop helpers call, Windows, macOS), chosen at run
// time.  Nothing here is asked per gesture: readers take current().

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace varek {

// The focused application as the desktop names it: the executable's base
// name (up to the first dot, as application keys are), the window class
// names, or the identifier a desktop helper reported.  No names: no focused
// window we can identify.
struct FocusedApp {
    QStringList names;
    qint64 pid = 0;

    bool isEmpty() const { return names.isEmpty(); }
    bool operator==(const FocusedApp&) const = default;
};

class FocusTracker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const FocusedApp& current() const { return m_current; }
    // "x11", "dbus", "windows", "macos", "none".
    virtual QString backend() const = 0;

signals:
    // After current() changed.
    void focusChanged(const varek::FocusedApp& app);

protected:
    // Keeps `app` and tells when it differs from what was there.
    void setCurrent(FocusedApp app);

private:
    FocusedApp m_current;
};

// A tracker that follows nothing by itself: a desktop without a backend
// (always nothing in focus), and tests, which set the focus.
class FixedFocusTracker final : public FocusTracker {
    Q_OBJECT
public:
    using FocusTracker::FocusTracker;
    QString backend() const override { return QStringLiteral("none"); }
    void set(FocusedApp app) { setCurrent(std::move(app)); }
};

// Adds `name` to `names` unless empty or there already (letter case
// ignored).
void addFocusName(QStringList& names, const QString& name);

// The base name (up to the first dot) of the executable running as `pid`,
// or "" when the process cannot be read (gone, another user's, no /proc).
QString executableNameOfProcess(qint64 pid);

// The backend of this desktop: X11 when DISPLAY is set and the session is
// not Wayland, else the session D-Bus interface; the native one on Windows
// and macOS.
std::unique_ptr<FocusTracker> createFocusTracker();

} // namespace varek
