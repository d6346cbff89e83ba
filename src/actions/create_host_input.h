#pragma once
// The host input of this machine: on Linux the desktop portal or X11 (XTest),
// chosen by the session (actions/input_backend.h), elsewhere the platform's
// own.  Apart from the host-action runtime (varek_actions) because only a
// program that sends input to this host needs the display and D-Bus
// libraries behind it (library varek_hostinput).

#include "actions/hostinput.h"

#include <memory>

namespace varek {

// The host input of this machine.  When the platform's cannot be opened
// (no display server), prints "ERROR: <reason>" and returns an input whose
// every event fails with that reason (UnavailableHostInput), so the app keeps
// running.
std::unique_ptr<HostInput> createHostInput();

} // namespace varek
