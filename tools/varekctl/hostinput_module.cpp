// This machine's host input (X11 or the desktop portal, as the app chooses)
// as a module of its own, loaded by varekctl for the commands that send
// input to this machine (host_input_factory.cpp): the other commands then
// start without the display and D-Bus libraries.  The module takes the
// host-action runtime (the HostInput base, the key tables, the log) from
// the program that loads it, so there is one copy of each.

#include "actions/create_host_input.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT varek::HostInput* varekctl_make_host_input() {
    return varek::createHostInput().release();
}
