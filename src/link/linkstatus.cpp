/*
 * Works out the ring's status from the stored device name, the link and the reconnector, and
 * pushes it to an indicator if one is set. A timer repeats the calculation and emits the result,
 * while a full refresh, run at start and on reload requests, also sets the ring name and resets
 * the mode text. No status is cached here, so each pass reflects the current state.
 */
#include "link/linkstatus.h"

#include "link/notificationrouter.h"
#include "link/reconnector.h"
#include "link/ringindicator.h"
#include "link/ringlink.h"
#include "store/preferences.h"

namespace varek {

namespace {
const QString NONE = QStringLiteral("None");
} // namespace

LinkStatus::LinkStatus(RingLink& link, NotificationRouter* router, Reconnector* reconnector, QObject* parent)
    : QObject(parent), m_link(link), m_reconnector(reconnector) {
    m_timer.setInterval(TICK_MS);
    connect(&m_timer, &QTimer::timeout, this, &LinkStatus::tick);
    connect(&link, &RingLink::settingsReloadRequested, this, &LinkStatus::reload);
    if (router)
        connect(router, &NotificationRouter::settingsReloadRequested, this, &LinkStatus::reload);
}

void LinkStatus::start() {
    showIndicator();
    m_timer.start();
    // Listeners get a first state at once instead of after a full interval.
    tick();
}

bool LinkStatus::registered() const {
    return !prefs::deviceName().isEmpty();
}

bool LinkStatus::connected() const {
    return registered() && m_link.isConnected();
}

bool LinkStatus::reconnecting() const {
    // Without a reconnector this is simply false, so a closed link shows as disconnected.
    return m_reconnector && m_reconnector->isReconnecting();
}

void LinkStatus::tick() {
    const bool registered = this->registered();
    // An open link does not count while no device name is stored.
    const bool connected = registered && m_link.isConnected();
    if (RingIndicator* main = m_indicator) {
        if (connected) {
            main->setRingStatus(RingStatus::Connected);
            main->setStatusLabelsVisible(true);
        } else {
            // The order matters: a missing registration wins over a running reconnect.
            main->setRingStatus(!registered      ? RingStatus::None
                                : reconnecting() ? RingStatus::Reconnecting
                                                 : RingStatus::Disconnected);
            main->setStatusLabelsVisible(false);
            main->setCurrentModeText(NONE);
            main->setLastGestureText(NONE);
            main->showLocalView();
        }
        main->updateToolConnectVisibility();
    }
    // Sent even without an indicator, so other listeners do not depend on one.
    emit ticked(connected);
}

void LinkStatus::showIndicator() {
    RingIndicator* main = m_indicator;
    if (!main)
        return;
    const QString userName = prefs::username();
    const bool connected = m_link.isConnected();
    if (connected) {
        main->setRingStatus(RingStatus::Connected);
        main->setStatusLabelsVisible(true);
        main->setCurrentModeText(NONE);
    } else {
        main->setRingStatus(reconnecting() ? RingStatus::Reconnecting : RingStatus::Disconnected);
        main->setStatusLabelsVisible(false);
        main->setCurrentModeText(NONE);
        main->setLastGestureText(NONE);
        main->showLocalView();
    }
    // A user name of ring1 shows as (ring1); when disconnected or unnamed the text is cleared.
    main->setRingName(connected && !userName.isEmpty() ? QStringLiteral("(") + userName + QStringLiteral(")")
                                                       : QString());
    // Runs after the branches above so that it overrides the status they set.
    if (!registered())
        main->setRingStatus(RingStatus::None);
    // The Connect button goes with the status it shows beside.
    main->updateToolConnectVisibility();
}

void LinkStatus::reload() {
    showIndicator();
    emit reloadRequested();
}

} // namespace varek
