/*
 * Reads the environment into a plain struct and decides from that struct alone, so a decision can
 * be made for made-up values too. An explicit VAREK_INPUT comes before the session's own hints.
 */
#include "actions/input_backend.h"

#include <QtGlobal>

namespace varek {

InputEnvironment InputEnvironment::current() {
    InputEnvironment env;
    env.varekInput = qEnvironmentVariable("VAREK_INPUT");
    env.sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    env.waylandDisplay = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    env.x11Display = !qEnvironmentVariableIsEmpty("DISPLAY");
    return env;
}

InputBackendChoice chooseInputBackend(const InputEnvironment& env) {
    InputBackendChoice choice;
    // The match is case-sensitive, and X11 is already the default of `choice`. An empty value
    // counts as unset.
    if (env.varekInput == QLatin1String("x11"))
        return choice;
    if (env.varekInput == QLatin1String("portal")) {
        choice.backend = InputBackend::Portal;
        return choice;
    }
    if (!env.varekInput.isEmpty()) {
        choice.error = QStringLiteral("VAREK_INPUT='%1' is not understood: use VAREK_INPUT=x11 or VAREK_INPUT=portal "
                                      "(or leave it unset to choose by the session)")
                           .arg(env.varekInput);
        return choice;
    }
    // A Wayland display by itself is not enough when DISPLAY is set as well: unless the session
    // type says wayland, that case stays on X11.
    if (env.sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
        (env.waylandDisplay && !env.x11Display))
        choice.backend = InputBackend::Portal;
    return choice;
}

} // namespace varek
