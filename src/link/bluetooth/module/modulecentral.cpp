/*
 * Defers making the Bluetooth central until it is first needed, then forwards to it. scan() and
 * createClient() both go through central(), which loads the module on the first call and
 * afterwards returns the kept central or the kept error. After a failure createClient() still
 * returns a client, an UnavailableBleClient that reports this error, so callers need no null
 * check.
 */
#include "link/bluetooth/module/modulecentral.h"

#include "link/bluetooth/bluetoothcentral.h"
#include "link/bluetooth/module/entry.h"
#include "modules/moduleloader.h"

namespace varek {

namespace {

// What the clients of a central that could not be made do: fail every
// operation with the reason.
class UnavailableBleClient final : public BleClient {
public:
    UnavailableBleClient(QString address, QString reason)
        : m_address(std::move(address)), m_reason(std::move(reason)) {}

    QString address() const override { return m_address; }
    bool isConnected() const override { return false; }
    QCoro::Task<Result<void>> connectToDevice() override { co_return Result<void>::failure(m_reason); }
    // Disconnecting and stopping notifications succeed, because there is no link to undo.
    QCoro::Task<Result<void>> disconnectFromDevice() override { co_return Result<void>::success(); }
    QCoro::Task<Result<void>> startNotify(QString, NotifyCallback) override {
        co_return Result<void>::failure(m_reason);
    }
    QCoro::Task<Result<void>> stopNotify(QString) override { co_return Result<void>::success(); }
    QCoro::Task<Result<QByteArray>> readCharacteristic(QString) override {
        co_return Result<QByteArray>::failure(m_reason);
    }
    QCoro::Task<Result<void>> writeCharacteristic(QString, QByteArray, BleWriteType) override {
        co_return Result<void>::failure(m_reason);
    }

private:
    QString m_address;
    QString m_reason;
};

} // namespace

ModuleBleCentral::ModuleBleCentral(QString moduleName) : m_moduleName(std::move(moduleName)) {}

// The module's central goes before the module; the module stays loaded.
ModuleBleCentral::~ModuleBleCentral() = default;

Result<BleCentral*> ModuleBleCentral::central() {
    // Neither a central nor an error means nothing was tried yet; a kept error stops later calls
    // from loading again.
    if (!m_central && m_error.isEmpty()) {
        const Result<QFunctionPointer> entry =
            loadModuleEntry(m_module, m_moduleName, BLUETOOTH_MODULE_ENTRY, QStringLiteral("Bluetooth"));
        // The loader returns an untyped function pointer; the cast restores the entry's signature,
        // and m_central takes ownership of what it makes.
        if (entry)
            m_central.reset(reinterpret_cast<BluetoothModuleEntry>(*entry)());
        else
            m_error = entry.error();
    }
    // m_central keeps ownership, so the pointer is valid only as long as this object.
    if (m_central)
        return Result<BleCentral*>::success(m_central.get());
    return Result<BleCentral*>::failure(m_error);
}

QCoro::Task<Result<QList<BleDeviceInfo>>> ModuleBleCentral::scan() {
    const Result<BleCentral*> made = central();
    if (!made)
        co_return Result<QList<BleDeviceInfo>>::failure(made.error());
    co_return co_await (*made)->scan();
}

std::shared_ptr<BleClient> ModuleBleCentral::createClient(const QString& address) {
    const Result<BleCentral*> made = central();
    if (!made)
        return std::make_shared<UnavailableBleClient>(address, made.error());
    return (*made)->createClient(address);
}

std::unique_ptr<BleCentral> createBluetoothCentral() {
    return std::make_unique<ModuleBleCentral>();
}

} // namespace varek
