#include "central_factory.h"

#include "link/virtualcentral.h"

#ifdef VAREKCTL_BLUETOOTH_MODULE
#include "module_loader.h"
#else
#include "link/bluetooth/qtblecentral.h"
#endif

namespace varekctl {

#ifdef VAREKCTL_BLUETOOTH_MODULE
namespace {

// The real stack lives in a module (varekctl-bluetooth), loaded at the first
// ring command that needs it.
varek::BleCentral* (*loadCentralFactory(QString* error))() {
    static QLibrary module;
    return reinterpret_cast<varek::BleCentral* (*)()>(
        loadModuleEntry(module, QStringLiteral("varekctl-bluetooth"), "varekctl_make_bluetooth_central",
                        QStringLiteral("Bluetooth"), QStringLiteral("central"), error));
}

} // namespace
#endif

std::unique_ptr<varek::BleCentral> makeCentral(bool useVirtual, QString* error) {
    if (useVirtual)
        return std::make_unique<varek::VirtualBleCentral>();
        // The real stack (QtBluetooth; BlueZ over D-Bus on Linux).  Failures
        // such as a missing or powered-off adapter come back from each
        // operation as its error text.
#ifdef VAREKCTL_BLUETOOTH_MODULE
    const auto make = loadCentralFactory(error);
    return make ? std::unique_ptr<varek::BleCentral>(make()) : nullptr;
#else
    Q_UNUSED(error);
    return std::make_unique<varek::QtBleCentral>();
#endif
}

} // namespace varekctl
