#include "actions/create_host_input.h"

#include "actions/host_actions.h"
#include "actions/input_backend.h"
#include "protocol/log.h"

#ifdef VAREK_PORTAL_INPUT
#include "actions/portal/portal_host_input.h"
#endif

namespace varek {

std::unique_ptr<HostInput> createHostInput() {
#ifdef VAREK_PORTAL_INPUT
    const InputBackendChoice choice = chooseInputBackend();
    if (!choice.error.isEmpty()) {
        logLine(QStringLiteral("ERROR: ") + choice.error);
        return std::make_unique<UnavailableHostInput>(choice.error.toStdString());
    }
    if (choice.backend == InputBackend::Portal)
        return std::make_unique<PortalHostInput>(QDBusConnection::sessionBus());
#endif
    auto input = createPlatformHostInput();
    if (input)
        return std::move(input).value();
    std::string error = input.error();
    if (error.empty())
        error = "Host keyboard and mouse input is not available";
    logLine(QStringLiteral("ERROR: ") + QString::fromStdString(error));
    return std::make_unique<UnavailableHostInput>(error);
}

} // namespace varek
