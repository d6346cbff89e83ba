#pragma once
// The BLE central on QtBluetooth: what the app and varekctl use with a real
// ring.  On Linux it drives BlueZ over D-Bus (Qt's BlueZ backend), so the
// tests run it end to end against the virtual BlueZ service.
//
// Scans are LE only and short; every client has its own controller, finds
// characteristics by UUID in whatever service holds them, enables
// notifications through the 0x2902 descriptor and puts its own time-out on
// connect, reads, acknowledged writes and descriptor writes, so no operation
// waits forever.

#include "link/blecentral.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>

#include <chrono>
#include <deque>

namespace varek {

struct QtBleTimings {
    // One discovery scan (the link's find).
    std::chrono::milliseconds scan{5000};
    // The scan run before connecting to an address the stack has not seen;
    // it stops as soon as the address shows up.
    std::chrono::milliseconds addressScan{6000};
    // Connect, service discovery and characteristic discovery together.
    std::chrono::milliseconds connect{15000};
    // A read, an acknowledged write, a notification switch.
    std::chrono::milliseconds operation{5000};
    // Waiting for the link to close after a disconnect request.
    std::chrono::milliseconds disconnect{3000};
};

// Scan once for `duration`; when `stopAt` is set the scan ends as soon as
// that address is seen.  Devices in the order first seen.
QCoro::Task<Result<QList<BleDeviceInfo>>> qtBleScan(std::chrono::milliseconds duration,
                                                    std::optional<QBluetoothAddress> stopAt = {});

// The advertised name Qt reports for a device, or nothing when the device
// gave none (the stack then shows the address, with ':' or '-').
std::optional<QString> advertisedName(const QBluetoothDeviceInfo& info);

class QtBleCentral : public BleCentral {
public:
    explicit QtBleCentral(QtBleTimings timings = {});
    ~QtBleCentral() override;

    QCoro::Task<Result<QList<BleDeviceInfo>>> scan() override;
    std::shared_ptr<BleClient> createClient(const QString& address) override;

    const QtBleTimings& timings() const { return m_timings; }

private:
    QtBleTimings m_timings;
};

class QtBleClient : public BleClient {
    Q_OBJECT
public:
    QtBleClient(const QString& address, QtBleTimings timings);
    ~QtBleClient() override;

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
    // One operation waiting for the stack's answer.  Answers are matched to
    // the oldest waiting operation of the same kind and characteristic; an
    // operation that timed out stays queued (abandoned) so that its late
    // answer cannot complete a newer one.
    struct Pending;
    enum class OpKind { Read, Write, Descriptor };

    struct Attempt {
        Result<void> status;
        bool unknownDevice = false; // the stack has not seen the address
    };
    QCoro::Task<Attempt> attemptConnect();
    void resetLink();
    void onDisconnected();
    void onServiceError(QLowEnergyService::ServiceError error);
    void onCharacteristicChanged(const QLowEnergyCharacteristic& c, const QByteArray& value);
    void flushNotifications();
    std::shared_ptr<Pending> enqueue(OpKind kind, const QString& uuid);
    void complete(OpKind kind, const QString& uuid, const QByteArray& value);
    void failOldest(OpKind kind, const QString& error);
    void failAll(const QString& error);
    QCoro::Task<Result<QByteArray>> waitFor(std::shared_ptr<Pending> op, QString what);
    // The service and characteristic with this UUID, or an error text.
    bool findCharacteristic(const QString& uuid, QLowEnergyService** service, QLowEnergyCharacteristic* ch,
                            QString* error) const;
    QCoro::Task<Result<void>> setNotify(QString uuid, bool on);

    QString m_address;
    QtBleTimings m_timings;
    QPointer<QLowEnergyController> m_controller;
    QList<QLowEnergyService*> m_services;
    bool m_ready = false; // connected and characteristics known
    bool m_closingByUs = false;
    quint64 m_linkId = 0; // bumps on every new link
    QHash<QString, NotifyCallback> m_callbacks;
    std::deque<std::pair<QString, QByteArray>> m_notes;
    bool m_flushScheduled = false;
    std::deque<std::shared_ptr<Pending>> m_pending;
};

} // namespace varek
