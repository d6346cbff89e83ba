#include "actions/create_host_input.h"

#include "actions/host_actions.h"
#include "actions/input_backend.h"
#include "protocol/log.h"

#ifdef VAREK_PORTAL_INPUT
#include "actions/portal/portal_host_input.h"
#endif

namespace varek {

#ifdef VAREK_PORTAL_INPUT
// From the X11 backend: makes Xlib safe for use from more than one thread.
// False when it cannot be.
bool allowXlibThreads();
#endif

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
    // An empty reason would log a bare "ERROR: " and give failed events a blank text.
    if (error.empty())
        error = "Host keyboard and mouse input is not available";
    logLine(QStringLiteral("ERROR: ") + QString::fromStdString(error));
    return std::make_unique<UnavailableHostInput>(error);
}

std::future<std::unique_ptr<HostInput>> startHostInput() {
#ifdef VAREK_PORTAL_INPUT
    const InputBackendChoice choice = chooseInputBackend();
    // The tests run left to right, so Xlib is switched to threaded use just when X11 was chosen
    // without an error.
    if (choice.error.isEmpty() && choice.backend == InputBackend::X11 && allowXlibThreads())
        return std::async(std::launch::async, [] { return createHostInput(); });
#endif
    return std::async(std::launch::deferred, [] { return createHostInput(); });
}

} // namespace varek
