#pragma once
// The in-process BLE central over one or more virtual rings.  Scans list the
// rings (and any extra advertisers a test adds); a client talks to the ring
// with its address.  Notifications are queued and delivered on the event
// loop, one per iteration, in the order the firmware emitted them.

#include "link/blecentral.h"
#include "link/virtualring_firmware.h"

#include <QPointer>

#include <chrono>

namespace varek {

class VirtualBleCentral : public BleCentral {
public:
    // One write as the central saw it, with the write type asked for.
    struct WriteRecord {
        QString address;
        QString charUuid;
        QByteArray data;
        BleWriteType type = BleWriteType::Default;
    };

    VirtualBleCentral();
    ~VirtualBleCentral() override;

    // The ring made at construction (owned by the central).
    VirtualRingFirmware* ring() const { return m_ownRing.get(); }
    // Further rings (not owned; they must outlive the clients using them).
    void addRing(VirtualRingFirmware* ring);
    // An advertiser that is not a ring: seen by scans, cannot be connected.
    void addOtherDevice(const BleDeviceInfo& device);
    // Scan duration; short by default so tools and tests stay quick.
    void setScanDuration(std::chrono::milliseconds duration) { m_scanDuration = duration; }
    // Makes the next scan fail with this text (once).
    void failNextScan(const QString& error) { m_scanError = error; }

    QCoro::Task<Result<QList<BleDeviceInfo>>> scan() override;
    std::shared_ptr<BleClient> createClient(const QString& address) override;

    VirtualRingFirmware* ringAt(const QString& address) const;
    // Every write of every client of this central, in order.
    const QList<WriteRecord>& writeLog() const { return *m_writeLog; }
    void clearWriteLog() { m_writeLog->clear(); }

private:
    std::unique_ptr<VirtualRingFirmware> m_ownRing;
    QList<QPointer<VirtualRingFirmware>> m_rings;
    QList<BleDeviceInfo> m_others;
    std::chrono::milliseconds m_scanDuration{20};
    QString m_scanError;
    std::shared_ptr<QList<WriteRecord>> m_writeLog;
};

class VirtualBleClient : public BleClient {
    Q_OBJECT
public:
    // `ring` may be null (no ring has the address: connecting fails).
    VirtualBleClient(VirtualRingFirmware* ring, const QString& address,
                     std::shared_ptr<QList<VirtualBleCentral::WriteRecord>> writeLog);
    ~VirtualBleClient() override;

    QString address() const override { return m_address; }
    bool isConnected() const override;

    QCoro::Task<Result<void>> connectToDevice() override;
    QCoro::Task<Result<void>> disconnectFromDevice() override;
    QCoro::Task<Result<void>> startNotify(QString charUuid, NotifyCallback callback) override;
    QCoro::Task<Result<void>> stopNotify(QString charUuid) override;
    QCoro::Task<Result<QByteArray>> readCharacteristic(QString charUuid) override;
    QCoro::Task<Result<void>> writeCharacteristic(QString charUuid, QByteArray data,
                                                  BleWriteType type = BleWriteType::Default) override;

private:
    void onNotification(const QByteArray& data);
    void deliverNext();
    void detach();

    QString m_address;
    std::shared_ptr<QList<VirtualBleCentral::WriteRecord>> m_writeLog;
    QPointer<VirtualRingFirmware> m_ring;
    bool m_connected = false;
    NotifyCallback m_callback;
    QList<QByteArray> m_pending;
    QList<QMetaObject::Connection> m_connections;
};

// Clients do not refer back to the central: a client may outlive it.

} // namespace varek
