#include "link/reconnector.h"

#include "link/ownedtask.h"
#include "store/preferences.h"

#include <QPointer>

namespace varek {

Reconnector::Reconnector(RingLink& link, QObject* parent) : QObject(parent), m_link(link) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Reconnector::onTimer);
    connect(&m_link, &RingLink::linkLost, this, &Reconnector::onLinkLost);
    connect(&m_link, &RingLink::connectionChanged, this, &Reconnector::onConnectionChanged);
    connect(&m_link, &RingLink::busyChanged, this, [this](bool busy) {
        // From the next turn of the event loop: whoever ended the operation
        // may go on with a connection of its own (the flash dialog does).
        if (!busy && m_waitingForIdle) {
            m_waitingForIdle = false;
            m_timer.start(0);
        }
    });
}

Reconnector::~Reconnector() = default;

bool Reconnector::wanted() const {
    if (!m_enabled || !m_allowed || m_sleeping)
        return false;
    return !m_address.isEmpty() || (prefs::isRingRegistered() && !prefs::deviceAddress().isEmpty());
}

void Reconnector::setReconnecting(bool on) {
    if (m_reconnecting == on)
        return;
    m_reconnecting = on;
    emit reconnectingChanged(on);
}

void Reconnector::setEnabled(bool on) {
    if (m_enabled == on)
        return;
    m_enabled = on;
    if (!on) {
        m_timer.stop();
        m_waitingForIdle = false;
        setReconnecting(false);
    } else if (wanted() && !m_link.isConnected() && !m_reconnecting) {
        begin(false);
    }
}

void Reconnector::stop() {
    m_allowed = false;
    m_timer.stop();
    m_waitingForIdle = false;
    setReconnecting(false);
}

void Reconnector::allow() {
    m_allowed = true;
    if (wanted() && !m_link.isConnected() && !m_reconnecting)
        begin(false);
}

void Reconnector::connectAtStartup() {
    if (wanted() && !m_link.isConnected() && !m_reconnecting)
        begin(true);
}

void Reconnector::onLinkLost() {
    if (wanted() && !m_reconnecting)
        begin(false);
}

void Reconnector::onConnectionChanged(bool connected) {
    if (!connected)
        return;
    m_timer.stop();
    m_waitingForIdle = false;
    m_step = 0;
    setReconnecting(false);
}

void Reconnector::begin(bool immediately) {
    m_step = 0;
    m_attempts = 0;
    setReconnecting(true);
    if (immediately) {
        m_timer.start(0);
        emit attemptScheduled(0);
    } else {
        scheduleNext();
    }
}

void Reconnector::scheduleNext() {
    const int delay = m_step < m_timings.backoffMs.size() ? m_timings.backoffMs.at(m_step) : m_timings.steadyMs;
    ++m_step;
    m_timer.start(delay);
    emit attemptScheduled(delay);
}

void Reconnector::onTimer() {
    if (m_attempting)
        return;
    if (!wanted() || m_link.isConnected()) {
        setReconnecting(false);
        return;
    }
    if (m_link.isBusy()) {
        // A flash, readback, advanced save or another connection runs:
        // try once it has ended.
        m_waitingForIdle = true;
        return;
    }
    onFinished(attempt(), this);
}

QCoro::Task<void> Reconnector::attempt() {
    QPointer<Reconnector> self(this);
    m_attempting = true;
    ++m_attempts;
    emit attemptStarted(m_attempts);
    QCoro::Task<ConnectResult> connecting =
        m_address.isEmpty() ? m_link.handleReconnect() : m_link.handleConnectDevice(m_address);
    const ConnectResult result = co_await std::move(connecting);
    if (!self)
        co_return;
    m_attempting = false;
    // Disconnect pressed, or sleep announced, while the attempt ran.
    if (result.connected() && (!m_allowed || m_sleeping))
        (void)co_await m_link.handleRemoveDevice();
    if (!self)
        co_return;
    if (m_link.isConnected()) {
        setReconnecting(false);
    } else if (wanted()) {
        // Failed, or connected and dropped again during the settings read.
        if (!m_reconnecting) {
            m_step = 0;
            setReconnecting(true);
        }
        scheduleNext();
    } else {
        setReconnecting(false); // stopped, unregistered or firmware rejected
    }
}

QCoro::Task<void> Reconnector::prepareForSleep() {
    m_sleeping = true;
    m_wasConnectedAtSleep = m_link.isConnected();
    m_timer.stop();
    m_waitingForIdle = false;
    setReconnecting(false);
    m_link.batTimer().stop();
    // Releases the held buttons first, with or without a client.
    (void)co_await m_link.handleRemoveDevice();
}

void Reconnector::resumeFromSleep() {
    if (!m_sleeping)
        return;
    m_sleeping = false;
    m_link.batTimer().start();
    if (m_link.isConnected())
        return;
    if (wanted()) {
        begin(true);
    } else if (m_wasConnectedAtSleep && prefs::isRingRegistered()) {
        // The app took the link down for the sleep: bring it back once.
        onFinished(m_link.handleReconnect(), this);
    }
}

} // namespace varek
