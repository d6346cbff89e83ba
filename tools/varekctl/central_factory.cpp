#include "central_factory.h"

#include "link/bluetooth/qtblecentral.h"
#include "link/virtualcentral.h"

namespace varekctl {

std::unique_ptr<varek::BleCentral> makeCentral(bool useVirtual, QString* error) {
    Q_UNUSED(error);
    if (useVirtual)
        return std::make_unique<varek::VirtualBleCentral>();
    // The real stack (QtBluetooth; BlueZ over D-Bus on Linux).  Failures
    // such as a missing or powered-off adapter come back from each
    // operation as its error text.
    return std::make_unique<varek::QtBleCentral>();
}

} // namespace varekctl
