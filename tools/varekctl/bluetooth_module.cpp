// The QtBluetooth central as a module of its own, loaded by varekctl when a
// ring command needs the real stack (central_factory.cpp): the commands that
// never talk to a ring then start without the Bluetooth and D-Bus libraries.
// The module takes the central's base class and the rest of the ring link
// from the program that loads it, so there is one copy of each.

#include "link/bluetooth/qtblecentral.h"

extern "C" Q_DECL_EXPORT varek::BleCentral* varekctl_make_bluetooth_central() {
    return new varek::QtBleCentral();
}
