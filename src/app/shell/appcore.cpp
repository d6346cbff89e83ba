#include "app/shell/appcore.h"

#include "link/bluetooth/qtblecentral.h"

#ifdef VAREK_PORTAL_INPUT
#include "actions/portal/portal_host_input.h"
#endif

namespace varek {

namespace {
std::unique_ptr<BleCentral> central_or_default(std::unique_ptr<BleCentral> central) {
    if (central)
        return central;
    return std::make_unique<QtBleCentral>();
}
} // namespace

AppCore::AppCore(AppCoreOptions options)
    : appSettings(options.settingsPath.isEmpty() ? SettingsDocument() : SettingsDocument(options.settingsPath)),
      central(central_or_default(std::move(options.central))),
      host([this]() -> const nlohmann::ordered_json* { return appSettings.profile(jsonKey); },
           std::move(options.host)),
      link(*central, &host.mouse()), router(link, &host.runner(), &host.mouse()), commands(link),
      transfer(link, &appSettings) {
    commands.setProfileReader([this]() { return transfer.flash_profile_read_full(); });
#ifdef VAREK_PORTAL_INPUT
    // The desktop's input session lives with the ring's connection; a new
    // connection (or Connect) may ask the desktop again after a refusal.
    if (auto* portal = dynamic_cast<PortalHostInput*>(&host.input()))
        QObject::connect(&link, &RingLink::connectionChanged, portal, &PortalHostInput::ringConnectionChanged);
#endif
}

AppCore::~AppCore() = default;

} // namespace varek
