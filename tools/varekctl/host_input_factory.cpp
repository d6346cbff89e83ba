#include "host_input_factory.h"

#ifdef VAREKCTL_HOSTINPUT_MODULE
#include "modules/moduleloader.h"
#else
#include "actions/create_host_input.h"
#endif

namespace varekctl {

std::unique_ptr<varek::HostInput> makeHostInput(QString* error) {
#ifdef VAREKCTL_HOSTINPUT_MODULE
    // The X11 and desktop portal backends live in a module (varekctl-hostinput),
    // loaded by the commands that send input to this machine, so the others
    // start without the display and D-Bus libraries.
    static varek::LoadedModule module;
    const auto entry = varek::loadModuleEntry(module, QStringLiteral("varekctl-hostinput"), "varekctl_make_host_input",
                                              QStringLiteral("host input"));
    if (!entry) {
        if (error)
            *error = entry.error();
        return nullptr;
    }
    return std::unique_ptr<varek::HostInput>(reinterpret_cast<varek::HostInput* (*)()>(*entry)());
#else
    Q_UNUSED(error);
    return varek::createHostInput();
#endif
}

} // namespace varekctl
