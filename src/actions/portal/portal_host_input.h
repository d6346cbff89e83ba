#pragma once
// Host input through the desktop portal's remote desktop session, for
// Wayland desktops: keys by keysym (the compositor maps them through the
// user's layout), relative pointer motion, buttons by evdev code and
// discrete wheel steps.  The session is opened at the first event that
// needs it and kept; the restore token of each start is stored, so the
// desktop asks the user once.
//
// A failed open (refused, no portal, no interface) is reported once
// (inputNotAllowed) and every later event fails with the same text without
// asking again, until allowAskingAgain().  When the desktop closes the
// session, nothing stays held, the rest of the running action fails, and
// the next action (from the event loop) opens a new session.

#include "actions/hostinput.h"
#include "actions/portal/portal_token.h"
#include "actions/portal/remotedesktop_session.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <set>

namespace varek {

// evdev button codes.
inline constexpr int EVDEV_BUTTON_LEFT = 0x110;
inline constexpr int EVDEV_BUTTON_RIGHT = 0x111;
inline constexpr int EVDEV_BUTTON_MIDDLE = 0x112;

// Discrete axes of NotifyPointerAxisDiscrete.
inline constexpr std::uint32_t PORTAL_AXIS_VERTICAL = 0;
inline constexpr std::uint32_t PORTAL_AXIS_HORIZONTAL = 1;

// After this long without host input the session is closed (the desktop
// shows that a session is open).
inline constexpr int PORTAL_IDLE_CLOSE_MS = 5 * 60 * 1000;

// What the app shows once when the desktop's input session cannot be opened.
QString inputNotAllowedMessage(const QString& reason);

class PortalHostInput final : public QObject, public HostInput {
    Q_OBJECT
public:
    explicit PortalHostInput(QDBusConnection bus, PortalTokenStore tokens = preferencesTokenStore(),
                             PortalTimings timings = {}, QObject* parent = nullptr);
    ~PortalHostInput() override; // releases what is held and closes the session

    bool hasKey(HostKey) const override { return true; }
    HostResult checkKey(const KeyStroke& stroke) override;
    HostResult pressKey(const KeyStroke& stroke) override;
    HostResult releaseKey(const KeyStroke& stroke) override;
    HostResult moveBy(int dx, int dy) override;
    HostResult pressButton(MouseButton button) override;
    HostResult releaseButton(MouseButton button) override;
    HostResult clickButton(MouseButton button) override;
    HostResult scrollVertical(int steps) override;
    HostResult scrollHorizontal(int steps) override;
    bool canTapKeysym() const override { return true; }
    HostResult tapKeysym(std::uint32_t keysym) override;

    bool isSessionOpen() const { return m_session.isOpen(); }
    // Test hook: the idle time before the session is closed.
    void setIdleCloseMs(int ms);

public slots:
    // Releases what is held and closes the session (ring disconnected).
    void closeSession();
    // A refused or failed open may be asked again (ring connected, Connect).
    void allowAskingAgain();
    // The session lives with the ring's connection: a new connection may ask
    // the desktop again, a disconnection closes the session.
    void ringConnectionChanged(bool connected);

signals:
    // Opening the session failed; later events fail without asking again.
    void inputNotAllowed(const QString& reason);

private:
    HostResult ensureSession();
    HostResult send(bool sent);
    HostResult scroll(std::uint32_t axis, int steps); // steps in the desktop's sense
    void onDesktopClosed();
    void releaseHeld();

    RemoteDesktopSession m_session;
    PortalTokenStore m_tokens;
    QTimer m_idle;
    // The outcome of the last open.  A failure is answered again, without
    // asking the desktop, until allowAskingAgain().
    HostResult m_lastOpen = HostResult::success();
    bool m_closedInAction = false;      // closed by the desktop during the running action
    std::set<std::uint32_t> m_keysDown; // keysyms
    std::set<int> m_buttonsDown;        // evdev codes
};

} // namespace varek
