#include "central_factory.h"

#include "link/virtualcentral.h"

#ifdef VAREKCTL_BLUETOOTH_MODULE
#include "link/bluetooth/module/modulecentral.h"
#else
#include "link/bluetooth/bluetoothcentral.h"
#endif

namespace varekctl {

std::unique_ptr<varek::BleCentral> makeCentral(bool useVirtual, QString* error) {
    if (useVirtual)
        return std::make_unique<varek::VirtualBleCentral>();
        // The real stack (QtBluetooth; BlueZ over D-Bus on Linux).  Failures
        // such as a missing or powered-off adapter come back from each
        // operation as its error text.
#ifdef VAREKCTL_BLUETOOTH_MODULE
    // A module (varek-bluetooth), loaded here so that a ring command fails
    // at once when it cannot be.
    auto central = std::make_unique<varek::ModuleBleCentral>();
    if (const auto made = central->central(); !made) {
        if (error)
            *error = made.error();
        return nullptr;
    }
    return central;
#else
    Q_UNUSED(error);
    return varek::createBluetoothCentral();
#endif
}

} // namespace varekctl
