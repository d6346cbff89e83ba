#pragma once
// The Bluetooth LE central as the ring link sees it: a discovery scan, and a
// client per device address with connect, disconnect, subscribe, read and
// write by characteristic UUID.  Everything is asynchronous (QCoro tasks on
// the GUI thread's event loop) and every failure comes back as an error
// text; nothing throws.
//
// Notification delivery contract: the callback given to startNotify() runs
// on the GUI thread, once per notification, in the order the peripheral
// sent them, and never re-entrantly from inside a call on the client (a
// write never runs the callback before it returns).
//
// Implementations: the in-process virtual ring (virtualcentral.h) and the
// QtBluetooth central (link/bluetooth/).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include "protocol/result.h"

#include <functional>
#include <memory>
#include <optional>

namespace varek {

// The text of a failed BLE operation: an empty one is replaced by a generic
// one, so that a failure never reads as an empty message.
inline QString bleError(const QString& text) {
    return text.isEmpty() ? QStringLiteral("Unknown BLE error") : text;
}

// One device seen by a scan.
struct BleDeviceInfo {
    std::optional<QString> name; // advertised name; absent when none was seen
    QString address;             // e.g. "C4:AA:12:34:56:78", or a platform id
};

enum class BleWriteType {
    Default,         // the central's default write type
    WithResponse,    // acknowledged write request
    WithoutResponse, // write command
};

// A client bound to one device address.  Owned through std::shared_ptr so a
// task that is suspended in the middle of an operation keeps it alive even
// when the link has replaced or dropped it meanwhile.
class BleClient : public QObject {
    Q_OBJECT
public:
    // Receives the characteristic UUID (lower-case text) and the bytes of
    // one notification.
    using NotifyCallback = std::function<void(const QString& charUuid, const QByteArray& data)>;

    ~BleClient() override;

    virtual QString address() const = 0;

    // Live link state; false before connect, after disconnect and after the
    // peripheral dropped the link.
    virtual bool isConnected() const = 0;

    // Parameters are taken by value on purpose: the tasks outlive the
    // caller's temporaries.
    virtual QCoro::Task<Result<void>> connectToDevice() = 0;
    virtual QCoro::Task<Result<void>> disconnectFromDevice() = 0;
    virtual QCoro::Task<Result<void>> startNotify(QString charUuid, NotifyCallback callback) = 0;
    virtual QCoro::Task<Result<void>> stopNotify(QString charUuid) = 0;
    virtual QCoro::Task<Result<QByteArray>> readCharacteristic(QString charUuid) = 0;
    virtual QCoro::Task<Result<void>> writeCharacteristic(QString charUuid, QByteArray data,
                                                          BleWriteType type = BleWriteType::Default) = 0;

signals:
    // The link went down without disconnectFromDevice() (peripheral left,
    // slept or dropped it).  Informational: the ring link does not react.
    void connectionLost();
};

class BleCentral {
public:
    virtual ~BleCentral();

    // One discovery scan of the central's default duration; every device
    // seen, in the order first seen.
    virtual QCoro::Task<Result<QList<BleDeviceInfo>>> scan() = 0;

    // A new, unconnected client for the address.  Never null.
    virtual std::shared_ptr<BleClient> createClient(const QString& address) = 0;
};

} // namespace varek
