#include "central_factory.h"

#include "app/virtualcentral.h"

namespace varekctl {

std::unique_ptr<varek::BleCentral> makeCentral(bool useVirtual, QString* error) {
    if (useVirtual)
        return std::make_unique<varek::VirtualBleCentral>();
    if (error)
        *error = QStringLiteral("no Bluetooth central is built in; use --virtual");
    return nullptr;
}

} // namespace varekctl
