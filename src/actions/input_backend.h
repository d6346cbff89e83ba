#pragma once
// Which host input a Linux session gets: the desktop portal on Wayland, X11
// (XTest) everywhere else; VAREK_INPUT=x11 or VAREK_INPUT=portal overrides.
// The app and varekctl both choose here.

#include <QString>

namespace varek {

enum class InputBackend { X11, Portal };

struct InputBackendChoice {
    InputBackend backend = InputBackend::X11;
    QString error; // set when VAREK_INPUT holds anything else
};

struct InputEnvironment {
    QString varekInput;          // VAREK_INPUT
    QString sessionType;         // XDG_SESSION_TYPE
    bool waylandDisplay = false; // WAYLAND_DISPLAY set and not empty
    bool x11Display = false;     // DISPLAY set and not empty

    static InputEnvironment current();
};

[[nodiscard]] InputBackendChoice chooseInputBackend(const InputEnvironment& env = InputEnvironment::current());

} // namespace varek
