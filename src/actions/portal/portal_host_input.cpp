/*
 * Turns keys, buttons, pointer motion and wheel steps into events of one desktop session. Presses,
 * taps, clicks, motion and non-zero scrolls first pass ensureSession, which opens the session when
 * needed and restarts the idle countdown. Releases bypass it and act only on what m_keysDown and
 * m_buttonsDown record, so a release never opens a session. Both sets are emptied whenever the
 * session ends, whether by the idle timer, the ring's disconnection, the destructor or the desktop
 * itself.
 */
#include "actions/portal/portal_host_input.h"

#include "actions/keysyms.h"
#include "protocol/log.h"

namespace varek {

namespace {

int evdevButton(MouseButton button) {
    switch (button) {
    case MouseButton::Left:
        return EVDEV_BUTTON_LEFT;
    case MouseButton::Right:
        return EVDEV_BUTTON_RIGHT;
    case MouseButton::Middle:
        return EVDEV_BUTTON_MIDDLE;
    }
    return EVDEV_BUTTON_LEFT;
}

// A named key takes precedence over the character. Press and release both resolve their stroke
// here, so the same stroke gives the same keysym and releaseKey finds what pressKey recorded.
HostValue<std::uint32_t> strokeKeysym(const KeyStroke& stroke) {
    if (stroke.named)
        return HostValue<std::uint32_t>::success(hostKeysym(*stroke.named));
    const HostValue<std::uint32_t> typed = characterKeysym(stroke.character);
    if (!typed)
        return typed;
    // A capital letter is sent as its letter's key, as on X11: "Ctrl+C" is
    // Control and the C key, without Shift (which the desktop would add to
    // reach the capital).  Shift comes only from the shortcut's modifiers.
    char32_t cp = 0;
    // For example "C" (U+0043) is looked up as "c" (U+0063). Text that does not decode to a single
    // code point keeps the keysym found above.
    if (decodeSingleCodePoint(stroke.character, cp))
        return HostValue<std::uint32_t>::success(codePointKeysym(QChar::toLower(cp)));
    return typed;
}

const std::string CLOSED_BY_DESKTOP = "The desktop closed the input control session";

} // namespace

// The reason is passed without a closing full stop, because the template adds one.
QString inputNotAllowedMessage(const QString& reason) {
    return QStringLiteral("%1. To allow keyboard and mouse actions, press Connect or reconnect the ring, "
                          "and accept the desktop's request for input control.")
        .arg(reason);
}

PortalHostInput::PortalHostInput(QDBusConnection bus, PortalTokenStore tokens, PortalTimings timings, QObject* parent)
    : QObject(parent), m_session(std::move(bus), timings), m_tokens(std::move(tokens)) {
    // Single shot and restarted by ensureSession, so it fires only after a whole interval without
    // an event that needed the session.
    m_idle.setSingleShot(true);
    m_idle.setInterval(PORTAL_IDLE_CLOSE_MS);
    connect(&m_idle, &QTimer::timeout, this, &PortalHostInput::closeSession);
    connect(&m_session, &RemoteDesktopSession::closed, this, &PortalHostInput::onDesktopClosed);
}

PortalHostInput::~PortalHostInput() {
    closeSession();
}

// A running countdown starts afresh with the new interval; a stopped one waits for the next
// ensureSession.
void PortalHostInput::setIdleCloseMs(int ms) {
    m_idle.setInterval(ms);
    if (m_idle.isActive())
        m_idle.start();
}

// The order matters: the releases need a session that is still open, so they go out before the
// close.
void PortalHostInput::closeSession() {
    m_idle.stop();
    releaseHeld();
    m_session.close();
}

// Success here does not mean that a session is open. It only lets ensureSession get past the
// stored failure and ask again.
void PortalHostInput::allowAskingAgain() {
    m_lastOpen = HostResult::success();
}

void PortalHostInput::ringConnectionChanged(bool connected) {
    if (connected)
        allowAskingAgain();
    else
        closeSession();
}

// Results of the sends are ignored, and both sets are cleared even without an open session, so no
// stale entry reaches the next one. The key set is sorted by keysym, so keys go up from the
// highest value to the lowest.
void PortalHostInput::releaseHeld() {
    if (m_session.isOpen()) {
        for (auto it = m_keysDown.rbegin(); it != m_keysDown.rend(); ++it)
            m_session.keyboardKeysym(*it, false);
        for (int code : m_buttonsDown)
            m_session.pointerButton(code, false);
    }
    m_keysDown.clear();
    m_buttonsDown.clear();
}

void PortalHostInput::onDesktopClosed() {
    // Nothing can be held in a session that is gone.
    m_keysDown.clear();
    m_buttonsDown.clear();
    m_idle.stop();
    m_closedInAction = true;
    // The running action (the caller is busy) fails to its end; the next
    // one, started from the event loop, opens a new session.
    QTimer::singleShot(0, this, [this] { m_closedInAction = false; });
}

HostResult PortalHostInput::ensureSession() {
    // A close signal may already be queued. It has to be handled before isOpen() is asked, or the
    // ended session would still count as open.
    m_session.takePendingSignals();
    if (m_closedInAction)
        return HostResult::failure(CLOSED_BY_DESKTOP);
    if (m_session.isOpen()) {
        m_idle.start();
        return HostResult::success();
    }
    // The stored failure is returned as it is, without another log line or inputNotAllowed signal.
    if (!m_lastOpen)
        return m_lastOpen;
    if (m_session.isOpening()) // an event that came while the desktop is asked: not sent, not a refusal
        return HostResult::failure("Input control is still waiting for the desktop's answer");
    const QString token = m_tokens.load ? m_tokens.load() : QString();
    // Runs an event loop until the desktop answers, so this object can be called again meanwhile.
    // The isOpening() test above catches those calls and leaves m_lastOpen alone.
    const Result<QString> opened = m_session.open(token);
    if (!opened) {
        m_lastOpen = HostResult::failure(opened.error().toStdString());
        logLine(QStringLiteral("ERROR: ") + opened.error());
        emit inputNotAllowed(opened.error());
        return m_lastOpen;
    }
    const QString& newToken = *opened;
    // An empty or unchanged token is not written, so a start that returns no token keeps the
    // stored one.
    if (!newToken.isEmpty() && newToken != token && m_tokens.save)
        m_tokens.save(newToken);
    m_idle.start();
    return HostResult::success();
}

HostResult PortalHostInput::send(bool sent) {
    if (sent)
        return HostResult::success();
    // A send fails either because the session is gone or because the bus did not take the message;
    // isOpen() tells the two apart.
    return HostResult::failure(m_session.isOpen()
                                   ? std::string("The input event could not be sent to the desktop portal")
                                   : CLOSED_BY_DESKTOP);
}

// The keysym is resolved first, so a character without one fails before the desktop is asked for
// anything. A refusal of the session shows here while no key has been pressed.
HostResult PortalHostInput::checkKey(const KeyStroke& stroke) {
    const HostValue<std::uint32_t> keysym = strokeKeysym(stroke);
    if (!keysym)
        return HostResult::failure(keysym.error());
    return ensureSession();
}

HostResult PortalHostInput::pressKey(const KeyStroke& stroke) {
    const HostValue<std::uint32_t> keysym = strokeKeysym(stroke);
    if (!keysym)
        return HostResult::failure(keysym.error());
    if (auto done = ensureSession(); !done)
        return done;
    if (auto done = send(m_session.keyboardKeysym(*keysym, true)); !done)
        return done;
    // Recorded only once the press has been sent, so a failed press leaves nothing to release.
    m_keysDown.insert(*keysym);
    return HostResult::success();
}

HostResult PortalHostInput::releaseKey(const KeyStroke& stroke) {
    const HostValue<std::uint32_t> keysym = strokeKeysym(stroke);
    if (!keysym)
        return HostResult::failure(keysym.error());
    m_session.takePendingSignals();
    // The erase comes first in the condition, so the record goes even when the session has closed.
    // A second release of the same key sends nothing.
    if (m_keysDown.erase(*keysym) == 0 || !m_session.isOpen())
        return HostResult::success(); // not held by us: nothing to release
    return send(m_session.keyboardKeysym(*keysym, false));
}

// Press and release are sent back to back, so the keysym is not entered in m_keysDown.
HostResult PortalHostInput::tapKeysym(std::uint32_t keysym) {
    if (auto done = ensureSession(); !done)
        return done;
    if (auto done = send(m_session.keyboardKeysym(keysym, true)); !done)
        return done;
    return send(m_session.keyboardKeysym(keysym, false));
}

HostResult PortalHostInput::moveBy(int dx, int dy) {
    if (auto done = ensureSession(); !done)
        return done;
    return send(m_session.pointerMotion(dx, dy));
}

HostResult PortalHostInput::pressButton(MouseButton button) {
    if (auto done = ensureSession(); !done)
        return done;
    const int code = evdevButton(button);
    if (auto done = send(m_session.pointerButton(code, true)); !done)
        return done;
    m_buttonsDown.insert(code);
    return HostResult::success();
}

HostResult PortalHostInput::releaseButton(MouseButton button) {
    const int code = evdevButton(button);
    m_session.takePendingSignals();
    // With no button recorded, releasing all of them neither sends an event nor makes the desktop
    // ask for permission.
    if (m_buttonsDown.erase(code) == 0 || !m_session.isOpen())
        return HostResult::success(); // not held by us: nothing to release
    return send(m_session.pointerButton(code, false));
}

HostResult PortalHostInput::clickButton(MouseButton button) {
    if (auto done = ensureSession(); !done)
        return done;
    const int code = evdevButton(button);
    if (auto done = send(m_session.pointerButton(code, true)); !done)
        return done;
    return send(m_session.pointerButton(code, false));
}

HostResult PortalHostInput::scroll(std::uint32_t axis, int steps) {
    // Tested before ensureSession, so an empty scroll does not open a session or extend the idle
    // time.
    if (steps == 0)
        return HostResult::success();
    if (auto done = ensureSession(); !done)
        return done;
    return send(m_session.pointerAxisDiscrete(axis, steps));
}

// The desktop's positive step scrolls down or right; ours scrolls up or right.
HostResult PortalHostInput::scrollVertical(int steps) {
    // Three steps up (3) are sent as -3.
    return scroll(PORTAL_AXIS_VERTICAL, -steps);
}

HostResult PortalHostInput::scrollHorizontal(int steps) {
    // No sign change: positive means right on both sides.
    return scroll(PORTAL_AXIS_HORIZONTAL, steps);
}

} // namespace varek
