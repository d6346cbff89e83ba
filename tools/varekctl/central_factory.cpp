#include "central_factory.h"

#include "link/virtualcentral.h"

#ifdef VAREKCTL_BLUETOOTH_MODULE
#include <QCoreApplication>
#include <QLibrary>
#else
#include "link/bluetooth/qtblecentral.h"
#endif

namespace varekctl {

#ifdef VAREKCTL_BLUETOOTH_MODULE
namespace {

// The real stack lives in a module beside the program (a build tree) or in
// the installed library directory; it is loaded at the first ring command
// and stays loaded.  Every symbol is bound at load, so a module that does not
// fit this program fails here with a reason rather than later.
varek::BleCentral* (*loadCentralFactory(QString* error))() {
    static QLibrary module;
    if (!module.isLoaded()) {
        const QString dir = QCoreApplication::applicationDirPath();
        QString reason;
        for (const QString& path : {dir + QStringLiteral("/varekctl-bluetooth"),
                                    dir + QStringLiteral("/" VAREKCTL_MODULE_DIR_FROM_BIN "/varekctl-bluetooth")}) {
            module.setFileName(path);
            module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
            if (module.load())
                break;
            if (reason.isEmpty())
                reason = module.errorString();
        }
        if (!module.isLoaded()) {
            if (error)
                *error = QStringLiteral("the Bluetooth module cannot be loaded (%1)").arg(reason);
            return nullptr;
        }
    }
    auto make = reinterpret_cast<varek::BleCentral* (*)()>(module.resolve("varekctl_make_bluetooth_central"));
    if (!make && error)
        *error = QStringLiteral("the Bluetooth module has no central (%1)").arg(module.errorString());
    return make;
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
