/*
 * Holds the single BLE client of the ring and runs scanning, connecting, keepalive, disconnecting
 * and request/reply exchanges over it as coroutines. Other code can run at each co_await and
 * replace m_client, so the coroutines work on their own shared_ptr and compare it with m_client
 * before changing shared state. Notifications go from the client's callback through onNotification
 * to the installed handler, which offers them back to the exchange and flash slots. Exchanges
 * share one slot and take turns for it; a nested busy count tells others when a long operation
 * runs.
 */
#include "link/ringlink.h"

#include "actions/interfaces.h"
#include "protocol/log.h"
#include "protocol/opcodes.h"
#include "protocol/platform.h"
#include "store/preferences.h"

#include <QStringDecoder>

#include <algorithm>

namespace varek {

namespace {

// Subscription, keepalive and exchange writes all use this one characteristic, so replies to
// different requests arrive mixed and are told apart by their bytes.
const QString GESTURE_CHAR = QString::fromLatin1(GESTURE_CHAR_UUID);
const QString FIRMWARE_CHAR = QString::fromLatin1(FIRMWARE_REVISION_CHAR_UUID);

QString flagText(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// UTF-8 text of a characteristic value, or nothing when it is not UTF-8.
// The value is decoded on its own: a sequence cut off at the end is an
// error (a decoder keeping state would hold it back silently), and a leading
// byte-order mark stays in the text as a character.
std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The assignment to QString runs the conversion; hasError() must be asked after it.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString hexOf(const QByteArray& data) {
    return QString::fromLatin1(data.toHex());
}

RingLink::RingLink(BleCentral& central, MouseButtonReleaser* mouse, QObject* parent)
    : QObject(parent), m_central(central), m_mouse(mouse) {
    m_batTimer.setInterval(m_timings.keepaliveIntervalMs);
    connect(&m_batTimer, &QTimer::timeout, this, [this] { handlePingKeepAlive(); });
    // The timer runs from construction, not from the connection; a tick without a live link
    // returns at once.
    m_batTimer.start();
}

RingLink::~RingLink() = default;

void RingLink::setTimings(const LinkTimings& t) {
    m_timings = t;
    // Only the keepalive interval has to be pushed to its timer; the exchange waits are read from
    // m_timings during each exchange.
    m_batTimer.setInterval(t.keepaliveIntervalMs);
}

bool RingLink::isConnected() const {
    return m_client && m_client->isConnected();
}

// Operations may nest, and only the outermost one is announced. A scope held by a caller (0 to 1,
// signal) that connects (1 to 2) and returns (2 to 1) stays busy until the caller's own scope ends
// (1 to 0, signal).
void RingLink::beginBusy() {
    if (m_busy++ == 0)
        emit busyChanged(true);
}

// A call without a matching beginBusy finds 0 and does nothing, so the count cannot go negative.
void RingLink::endBusy() {
    if (m_busy > 0 && --m_busy == 0)
        emit busyChanged(false);
}

// As a local of a coroutine the scope lives across its waits and ends with whichever co_return is
// taken. The link must outlive it.
LinkBusyScope::LinkBusyScope(RingLink& link) : m_link(link) {
    m_link.beginBusy();
}
LinkBusyScope::~LinkBusyScope() {
    m_link.endBusy();
}

// --- finding -----------------------------------------------------------------------

QCoro::Task<QList<BleDeviceInfo>> RingLink::handleFindDevice() {
    // A failed scan returns an empty list, as if no ring were near, and keeps m_devices from the
    // last successful scan.
    const auto scanned = co_await m_central.scan();
    if (!scanned.ok())
        co_return QList<BleDeviceInfo>{};
    m_devices = *scanned;
    QList<BleDeviceInfo> rings;
    for (const auto& device : m_devices) {
        // A device without a name becomes "Unknown" and fails the match below. The match ignores
        // case and position: "My Varek App 2" is accepted.
        const QString name = device.name.value_or(QStringLiteral("Unknown"));
        if (name.toLower().contains(QLatin1String("varek app")))
            rings.append(device);
    }
    co_return rings;
}

// --- connecting ----------------------------------------------------------------------

QCoro::Task<ConnectResult> RingLink::handleConnectDevice(QString address) {
    // Note for this and the other coroutines of the link: locals with
    // destructors stay at function scope; this compiler mishandles them in
    // branches that contain a co_await.

    const LinkBusyScope busy(*this);

    // A previous client that is still up would keep routing its
    // notifications; close it before replacing it.
    std::shared_ptr<BleClient> previous = m_client;
    // closeQuietly ignores errors, so an old client that fails to close does not stop the new
    // connection.
    if (previous && previous->isConnected())
        co_await closeQuietly(previous);
    previous.reset();

    std::shared_ptr<BleClient> client = m_central.createClient(address);
    // Stored before connecting, so this client is already the current one when its first
    // notification arrives. If connecting fails it stays stored, and isConnected() asks it for its
    // state.
    m_client = client;

    const Result<void> connected = co_await client->connectToDevice();
    if (!connected.ok())
        co_return ConnectResult{ConnectResult::Kind::Failed, connected.error()};

    // The callbacks capture a weak pointer: a shared one, kept by the client inside its own
    // callback, would keep that client alive forever.
    std::weak_ptr<BleClient> weak = client;
    BleClient::NotifyCallback callback = [this, weak](const QString&, const QByteArray& data) {
        // Only the current client's notifications are routed.
        const auto sender = weak.lock();
        if (sender && sender == m_client)
            onNotification(data);
    };
    // A drop the central reports from now on is a lost link.
    connect(client.get(), &BleClient::connectionLost, this, [this, weak] {
        if (const auto lost = weak.lock())
            onClientLost(lost);
    });
    const Result<void> subscribed = co_await client->startNotify(GESTURE_CHAR, callback);
    if (!subscribed.ok()) {
        // Without the subscription nothing the ring says would be heard;
        // a live but deaf link would hide the Connect button and swallow
        // every reply.  Leave the client stored but not connected.
        (void)co_await client->disconnectFromDevice();
        co_return ConnectResult{ConnectResult::Kind::Failed, subscribed.error()};
    }

    // Firmware check.
    const Result<QByteArray> read = co_await client->readCharacteristic(FIRMWARE_CHAR);
    // A failed read and text that is not UTF-8 both end as no value, which leads to the unverified
    // case, not to a rejection.
    const std::optional<QString> firmware = read.ok() ? decodeUtf8(*read) : std::nullopt;
    const QString app = QString::fromLatin1(APP_VERSION);
    const QString version = firmware ? firmware->trimmed() : QString::fromLatin1(FIRMWARE_VERSION_AT_START);
    setFirmwareVersion(version);
    // Without a reading, version holds only the fallback, so the ring must not be judged by it. A
    // compatible reading goes on, an incompatible one is rejected, and a missing one goes on with
    // a warning.
    const bool compatible = firmware && isFirmwareCompatible(version);
    if (firmware && !compatible) {
        (void)co_await handleRemoveDevice();
        // Cleared whether or not the disconnect succeeded. Reconnector then has no registered ring
        // to retry, so unless it was given a fixed address the attempts end.
        prefs::clearRegisteredDevice();
        emit registrationCleared();
        emit firmwareWarning(QStringLiteral("Detected firmware version: %1\nVarek Studio %2 requires firmware "
                                            "%3.\n\nBuild suffixes such as +1, +2, or +3 are compatible when "
                                            "the base version matches.")
                                 .arg(version, app, compatibleFirmwareLabel()));
        co_return ConnectResult{ConnectResult::Kind::Rejected, {}};
    }
    if (compatible) {
        logLine(QStringLiteral("Ok: Studio ") + app + QStringLiteral(" is compatible with firmware ") + version);
    } else {
        emit firmwareUnverified();
        emit toast(QStringLiteral("Could not verify firmware version. Varek Studio %1 requires firmware %2.")
                       .arg(app, compatibleFirmwareLabel()));
    }

    emit statusLabelsVisible(true);
    // Sent before the settings read: Reconnector stops its back-off on this signal, and the
    // windows show the link while m_getInfo runs.
    emit connectionChanged(true);

    if (m_getInfo)
        co_await m_getInfo();
    // The link may have dropped during the settings read, so Connected means that the connection
    // was made; Reconnector::attempt asks isConnected() afterwards for that reason.
    co_return ConnectResult{ConnectResult::Kind::Connected, {}};
}

// The pointer is taken by value, so the client survives both waits even if m_client is replaced.
// Unlike handleRemoveDevice, it disconnects even when unsubscribing fails, leaves m_client set and
// emits nothing itself.
QCoro::Task<void> RingLink::closeQuietly(std::shared_ptr<BleClient> client) {
    (void)co_await client->stopNotify(GESTURE_CHAR);
    (void)co_await client->disconnectFromDevice();
}

// --- keepalive -----------------------------------------------------------------------

QCoro::Task<void> RingLink::handlePingKeepAlive() {
    if (!isConnected())
        co_return;
    // The copy keeps the client alive during the write and shows afterwards whether a new
    // connection has taken its place; a failed write on a replaced client is only logged.
    auto client = m_client;
    const Result<void> written = co_await client->writeCharacteristic(GESTURE_CHAR, buildKeepalive());
    if (!written.ok()) {
        logLine(written.error());
        // A ring that no longer takes the keepalive is gone: close what is
        // left of the link and report it as lost.
        if (client == m_client) {
            co_await closeQuietly(client);
            // If closing made the client report connectionLost, the loss is already recorded and
            // this call does nothing.
            onClientLost(client);
        }
    }
}

void RingLink::onClientLost(const std::shared_ptr<BleClient>& client) {
    // Each loss is told once, though a failed keepalive and the client's own signal may both
    // report it. A client that has been replaced or removed is ignored.
    if (client != m_client || m_lostClient.lock() == client)
        return;
    // Recorded before the signals, so a slot that leads back here for the same client returns at
    // once. m_client itself stays set.
    m_lostClient = client;
    if (m_mouse)
        m_mouse->releaseAllButtons();
    emit flashButtonUpdateRequested();
    emit statusLabelsVisible(false);
    emit connectionChanged(false);
    // Comes last, so the windows have heard of the drop before Reconnector starts its back-off.
    // handleRemoveDevice does not emit it.
    emit linkLost();
}

// --- disconnecting ---------------------------------------------------------------------

QCoro::Task<Result<void>> RingLink::handleRemoveDevice() {
    if (m_mouse)
        m_mouse->releaseAllButtons();
    if (!m_client)
        co_return Result<void>::failure(QStringLiteral("No device connected"));
    auto client = m_client;
    // A failure here or in the disconnect returns early, with m_client kept and no signal sent, so
    // the caller can try again with the same client.
    const Result<void> unsubscribed = co_await client->stopNotify(GESTURE_CHAR);
    if (!unsubscribed.ok())
        co_return unsubscribed;
    const Result<void> disconnected = co_await client->disconnectFromDevice();
    if (!disconnected.ok())
        co_return disconnected;
    // A new connection may have stored its own client during the waits; only the one closed here
    // is dropped.
    if (m_client == client)
        m_client.reset();

    emit flashButtonUpdateRequested();
    emit settingsReloadRequested();
    emit removed();
    emit statusLabelsVisible(false);
    emit connectionChanged(false);
    co_return Result<void>::success();
}

// --- exchange ------------------------------------------------------------------------

QCoro::Task<void> RingLink::acquireExchangeTurn() {
    if (!m_exchangeBusy) {
        m_exchangeBusy = true;
        co_return;
    }
    // Both the queue and this coroutine hold the event, so it outlives its removal from the queue.
    auto turn = std::make_shared<AsyncEvent>();
    m_exchangeQueue.push_back(turn);
    (void)co_await turn->wait(std::chrono::milliseconds(-1));
    // The finishing exchange handed its turn over; busy stays set.
}

// Hands the turn on in order of arrival. With A running and B and C queued, A's end wakes B and
// leaves m_exchangeBusy true, so a newcomer D queues behind C and cannot slip in before B resumes.
void RingLink::releaseExchangeTurn() {
    if (m_exchangeQueue.empty()) {
        m_exchangeBusy = false;
        return;
    }
    auto next = m_exchangeQueue.front();
    m_exchangeQueue.erase(m_exchangeQueue.begin());
    next->set();
}

QCoro::Task<std::optional<QByteArray>> RingLink::bleExchangeNotify(QByteArray packet, ExchangePredicate predicate,
                                                                   double timeout) {
    // Timeouts are in seconds; a negative one selects the default, while 0 is kept as given.
    if (timeout < 0)
        timeout = m_timings.exchangeTimeout;
    const QString tx = hexOf(packet);
    if (!isConnected()) {
        logLine(QStringLiteral("BLE EXCHANGE: not connected, tx=") + tx);
        co_return std::nullopt;
    }

    // One exchange at a time: a second one waits here for the first to end.
    co_await acquireExchangeTurn();
    // Gives the turn back on every way out below; a missed release would leave all later exchanges
    // queued.
    struct TurnGuard {
        RingLink* link;
        ~TurnGuard() { link->releaseExchangeTurn(); }
    } guard{this};

    // The link may have gone down while this exchange was waiting for its turn.
    if (!isConnected()) {
        logLine(QStringLiteral("BLE EXCHANGE: not connected, tx=") + tx);
        co_return std::nullopt;
    }

    const bool darwin = isDarwin();
    const bool withResponse = darwin;
    // On macOS the wait has a lower bound: if that were 5 s, a timeout of 2 s would become 5 s
    // there and stay 2 s elsewhere.
    const double wait = darwin ? std::max(timeout, m_timings.darwinExchangeMinWait) : timeout;
    const double delay = darwin ? m_timings.darwinExchangeDelay : m_timings.exchangeDelay;

    auto pending = std::make_shared<PendingExchange>();
    pending->predicate = std::move(predicate);
    // Filled before the write, so a reply that arrives during the write or the pause after it is
    // caught.
    m_exchangeSlot = pending;
    const auto leaveSlot = [this, &pending] {
        if (m_exchangeSlot == pending)
            m_exchangeSlot.reset();
    };

    logLine(QStringLiteral("BLE EXCHANGE TX: ") + tx + QStringLiteral(" response=") + flagText(withResponse) +
            QStringLiteral(" timeout=") + QString::number(wait, 'f', 1));

    auto client = m_client;
    const Result<void> written = co_await client->writeCharacteristic(
        GESTURE_CHAR, packet, withResponse ? BleWriteType::WithResponse : BleWriteType::WithoutResponse);
    if (!written.ok()) {
        leaveSlot();
        logLine(QStringLiteral("BLE EXCHANGE ERROR: tx=") + tx + QStringLiteral(" response=") + flagText(withResponse) +
                QStringLiteral(" err=") + written.error());
        co_return std::nullopt;
    }
    // The pause follows every successful write, even when the reply is already here, and comes on
    // top of the wait below.
    co_await pauseAtLeast(secondsToMs(delay));

    if (!pending->result)
        (void)co_await pending->ready.wait(secondsToMs(wait));
    // From here a late reply finds no slot, is refused by offerToExchange and goes to the
    // handler's other branches.
    leaveSlot();

    if (pending->result) {
        logLine(QStringLiteral("BLE EXCHANGE RX: tx=") + tx + QStringLiteral(" rx=") + hexOf(*pending->result));
        co_return pending->result;
    }
    logLine(QStringLiteral("BLE EXCHANGE TIMEOUT: tx=") + tx + QStringLiteral(" response=") + flagText(withResponse));
    co_return std::nullopt;
}

bool RingLink::offerToExchange(const QByteArray& data) {
    // The local pointer keeps the exchange alive if set() resumes the waiting coroutine, which
    // empties the slot. An exchange takes one reply; further matches are refused.
    const auto pending = m_exchangeSlot;
    if (!pending || pending->result || !pending->predicate)
        return false;
    if (!pending->predicate(data))
        return false;
    pending->result = data;
    pending->ready.set();
    return true;
}

// Takes data only when its first byte is the opcode a transfer step expects. The bytes are stored
// before the event is set, so the woken step finds them; a second match overwrites the first.
bool RingLink::offerToFlashSlot(const QByteArray& data) {
    if (data.isEmpty() || !m_flash.flash_expected_opcode || *m_flash.flash_expected_opcode != byteAt(data, 0))
        return false;
    m_flash.flash_response_data = data;
    if (m_flash.flash_response_event)
        m_flash.flash_response_event->set();
    return true;
}

void RingLink::onNotification(const QByteArray& data) {
    // An installed handler replaces the default below completely and must offer the data to both
    // slots itself, as NotificationRouter::route does; otherwise exchanges would time out.
    if (m_handler) {
        m_handler(data);
        return;
    }
    if (!offerToExchange(data))
        offerToFlashSlot(data);
}

// --- reconnecting ----------------------------------------------------------------------

QCoro::Task<ConnectResult> RingLink::handleReconnect() {
    const QString address = prefs::deviceAddress();
    if (address.isEmpty())
        co_return ConnectResult{ConnectResult::Kind::NoAddress, {}};
    co_return co_await handleConnectDevice(address);
}

QCoro::Task<void> RingLink::handleAutoConnect() {
    const QString address = prefs::deviceAddress();
    if (!isConnected())
        (void)co_await handleConnectDevice(address);
}

QCoro::Task<void> RingLink::handleToolConnect() {
    if (prefs::deviceName().isEmpty()) {
        emit toast(QStringLiteral("Device not found"));
        co_return;
    }
    // From here toolConnectFinished follows on success and failure alike; the early return above
    // sends neither signal.
    emit toolConnectStarted();
    (void)co_await handleRemoveDevice();
    // The result of the removal is ignored: with no client it fails, and a client still up is
    // closed by the new connection.
    const ConnectResult result = co_await handleReconnect();
    if (result.connected()) {
        emit toast(QStringLiteral("Successfully reconnected device"));
        if (m_getInfo)
            co_await m_getInfo();
    } else if (result.kind == ConnectResult::Kind::Failed && !result.error.isEmpty()) {
        // Only Failed brings a toast; a rejected ring has already raised firmwareWarning.
        emit toast(result.error);
    }
    emit toolConnectFinished(result.connected());
}

} // namespace varek
