/*
 * Simulates scanning and connections in process, on top of VirtualRingFirmware objects. The
 * central looks up a ring by address and hands it to a new client, which subscribes to the ring's
 * signals on connecting. Writes go straight into the ring and are logged; replies come back as
 * signals, wait in m_pending and reach the callback from the event loop. Losing the ring, by a
 * dropped link or its destruction, detaches the client and then emits connectionLost().
 */
#include "link/virtualcentral.h"

#include "protocol/opcodes.h"

#include <QCoroTimer>
#include <QMetaObject>

namespace varek {

namespace {

bool sameUuid(const QString& a, const char* b) {
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// --- central --------------------------------------------------------------------

VirtualBleCentral::VirtualBleCentral()
    : m_ownRing(std::make_unique<VirtualRingFirmware>()), m_writeLog(std::make_shared<QList<WriteRecord>>()) {
    m_rings.append(m_ownRing.get());
}

VirtualBleCentral::~VirtualBleCentral() = default;

void VirtualBleCentral::addRing(VirtualRingFirmware* ring) {
    if (ring)
        m_rings.append(ring);
}

void VirtualBleCentral::addOtherDevice(const BleDeviceInfo& device) {
    m_others.append(device);
}

// The list holds guarded pointers, so a destroyed ring reads as null and is passed over. If two
// rings share an address, the one added first wins.
VirtualRingFirmware* VirtualBleCentral::ringAt(const QString& address) const {
    for (const auto& ring : m_rings) {
        if (ring && ring->address().compare(address, Qt::CaseInsensitive) == 0)
            return ring;
    }
    return nullptr;
}

QCoro::Task<Result<QList<BleDeviceInfo>>> VirtualBleCentral::scan() {
    if (m_scanDuration.count() > 0)
        co_await QCoro::sleepFor(m_scanDuration);
    // Read after the pause, so an error set while the scan is running still fails that scan. It is
    // cleared before returning, which lets the following scan succeed.
    if (!m_scanError.isEmpty()) {
        const QString error = m_scanError;
        m_scanError.clear();
        co_return Result<QList<BleDeviceInfo>>::failure(error);
    }
    QList<BleDeviceInfo> found;
    for (const auto& ring : m_rings) {
        if (!ring || !ring->inRange())
            continue;
        BleDeviceInfo info;
        if (!ring->name().isEmpty())
            info.name = ring->name();
        info.address = ring->address();
        found.append(info);
    }
    found.append(m_others);
    co_return Result<QList<BleDeviceInfo>>::success(found);
}

std::shared_ptr<BleClient> VirtualBleCentral::createClient(const QString& address) {
    // ringAt() gives null for an address without a ring, and connectToDevice() then reports the
    // failure. The log is shared, so a client can still write to it after the central is gone.
    return std::make_shared<VirtualBleClient>(ringAt(address), address, m_writeLog);
}

// --- client ---------------------------------------------------------------------

VirtualBleClient::VirtualBleClient(VirtualRingFirmware* ring, const QString& address,
                                   std::shared_ptr<QList<VirtualBleCentral::WriteRecord>> writeLog)
    : m_address(address), m_writeLog(std::move(writeLog)), m_ring(ring) {}

VirtualBleClient::~VirtualBleClient() {
    detach();
}

bool VirtualBleClient::isConnected() const {
    return m_connected && m_ring;
}

// Brings the client back to its unconnected state and throws away undelivered packets. It emits
// nothing, so callers that need connectionLost() send it themselves.
void VirtualBleClient::detach() {
    for (const auto& c : m_connections)
        QObject::disconnect(c);
    m_connections.clear();
    m_connected = false;
    m_callback = nullptr;
    m_pending.clear();
}

QCoro::Task<Result<void>> VirtualBleClient::connectToDevice() {
    if (!m_ring || !m_ring->inRange())
        co_return Result<void>::failure(QStringLiteral("Device with address %1 was not found").arg(m_address));
    // A second connect returns here; subscribing again would deliver each notification twice.
    if (m_connected)
        co_return Result<void>::success();
    m_connections.append(connect(m_ring, &VirtualRingFirmware::notification, this, &VirtualBleClient::onNotification));
    m_connections.append(connect(m_ring, &VirtualRingFirmware::linkDropped, this, [this] {
        if (!m_connected)
            return;
        // Detaching first means that listeners of connectionLost() already see the client as
        // disconnected.
        detach();
        emit connectionLost();
    }));
    m_connections.append(connect(m_ring, &QObject::destroyed, this, [this] {
        // Saved because detach() clears the flag. isConnected() would not do here, since Qt clears
        // guarded pointers before it emits destroyed().
        const bool was = m_connected;
        detach();
        if (was)
            emit connectionLost();
    }));
    m_connected = true;
    co_return Result<void>::success();
}

// A requested disconnect does not emit connectionLost(), unlike a drop by the ring.
QCoro::Task<Result<void>> VirtualBleClient::disconnectFromDevice() {
    detach();
    co_return Result<void>::success();
}

QCoro::Task<Result<void>> VirtualBleClient::startNotify(QString charUuid, NotifyCallback callback) {
    if (!isConnected())
        co_return Result<void>::failure(QStringLiteral("Not connected"));
    if (!sameUuid(charUuid, GESTURE_CHAR_UUID))
        co_return Result<void>::failure(
            QStringLiteral("Characteristic %1 does not support notifications").arg(charUuid));
    // A later call replaces the callback, as there is room for one.
    m_callback = std::move(callback);
    co_return Result<void>::success();
}

QCoro::Task<Result<void>> VirtualBleClient::stopNotify(QString charUuid) {
    if (!isConnected())
        co_return Result<void>::failure(QStringLiteral("Not connected"));
    if (!sameUuid(charUuid, GESTURE_CHAR_UUID))
        co_return Result<void>::failure(
            QStringLiteral("Characteristic %1 does not support notifications").arg(charUuid));
    m_callback = nullptr;
    m_pending.clear();
    co_return Result<void>::success();
}

QCoro::Task<Result<QByteArray>> VirtualBleClient::readCharacteristic(QString charUuid) {
    if (!isConnected())
        co_return Result<QByteArray>::failure(QStringLiteral("Not connected"));
    const std::optional<QByteArray> value = m_ring->readCharacteristic(charUuid);
    if (!value)
        co_return Result<QByteArray>::failure(QStringLiteral("Could not read characteristic %1").arg(charUuid));
    co_return Result<QByteArray>::success(*value);
}

QCoro::Task<Result<void>> VirtualBleClient::writeCharacteristic(QString charUuid, QByteArray data, BleWriteType type) {
    if (!isConnected())
        co_return Result<void>::failure(QStringLiteral("Not connected"));
    // Logged before the ring judges the write, so refused writes appear too, while writes on a
    // closed connection do not.
    m_writeLog->append({m_address, charUuid.toLower(), data, type});
    // The virtual central's default write type is a write command.
    co_return m_ring->receiveWrite(charUuid, data, type == BleWriteType::WithResponse);
}

void VirtualBleClient::onNotification(const QByteArray& data) {
    if (!m_connected)
        return;
    m_pending.append(data);
    // The ring may answer while writeCharacteristic() is still running. Queuing keeps the callback
    // out of that call, and one queued call per packet preserves the order.
    QMetaObject::invokeMethod(this, &VirtualBleClient::deliverNext, Qt::QueuedConnection);
}

void VirtualBleClient::deliverNext() {
    // Calls queued before detach() or stopNotify() still run and find the list empty.
    if (m_pending.isEmpty())
        return;
    // The packet is removed before the callback is checked, so one that arrives without a
    // subscriber is discarded rather than kept for a later one.
    const QByteArray data = m_pending.takeFirst();
    if (!m_connected || !m_callback)
        return;
    // The callback may drop this client; keep what it needs on the stack.
    const NotifyCallback callback = m_callback;
    callback(QString::fromLatin1(GESTURE_CHAR_UUID), data);
}

} // namespace varek
