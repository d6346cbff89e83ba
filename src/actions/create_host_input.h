#pragma once
// The host input of this machine: on Linux the desktop portal or X11 (XTest),
// chosen by the session (actions/input_backend.h), elsewhere the platform's
// own.  Apart from the host-action runtime (varek_actions) because only a
// program that sends input to this host needs the display and D-Bus
// libraries behind it (library varek_hostinput).

#include "actions/hostinput.h"

#include <future>
#include <memory>

namespace varek {

// The host input of this machine.  When the platform's cannot be opened
// (no display server), prints "ERROR: <reason>" and returns an input whose
// every event fails with that reason (UnavailableHostInput), so the app keeps
// running.
std::unique_ptr<HostInput> createHostInput();

// createHostInput() started ahead, before the application object exists.
// On X11 the display connection and its extension queries are made on a
// worker while the application starts; the portal's input needs the GUI
// thread and the session bus, so it (and any other platform's) is made on
// the thread that asks the future for it.
std::future<std::unique_ptr<HostInput>> startHostInput();

} // namespace varek
