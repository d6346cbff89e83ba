// The Windows-only entry points of the host-input layer, on every other
// system: no virtual-key sender, no Core Audio endpoint, no shell open (the
// opener starts the desktop's own open command instead).

#include "actions/hostinput.h"

namespace varek {

std::unique_ptr<VirtualKeySender> createPlatformVirtualKeySender() {
    return nullptr;
}

EndpointVolumeOpen openPlatformEndpointVolume() {
    EndpointVolumeOpen result;
    result.librariesMissing = true;
    result.error = "Windows Core Audio is not available on this system";
    return result;
}

HostResult platformShellOpen(const std::string&) {
    return HostResult::failure("unsupported");
}

} // namespace varek
