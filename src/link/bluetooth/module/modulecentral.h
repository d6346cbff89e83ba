#pragma once
// The central from the Bluetooth module: loads the module at the first scan
// or client and hands every call to the central it makes.  When the module
// cannot be loaded, every scan and every operation of its clients fails
// with the reason ("the Bluetooth module cannot be loaded (…)").

#include "link/blecentral.h"
#include "modules/moduleloader.h"

#include <memory>

namespace varek {

class ModuleBleCentral final : public BleCentral {
public:
    // The module's file name without its suffix.
    explicit ModuleBleCentral(QString moduleName = QStringLiteral("varek-bluetooth"));
    ~ModuleBleCentral() override;

    QCoro::Task<Result<QList<BleDeviceInfo>>> scan() override;
    std::shared_ptr<BleClient> createClient(const QString& address) override;

    // Loads the module and makes its central, once; the central or why not.
    Result<BleCentral*> central();

private:
    QString m_moduleName;
    LoadedModule m_module;
    std::unique_ptr<BleCentral> m_central;
    QString m_error;
};

} // namespace varek
