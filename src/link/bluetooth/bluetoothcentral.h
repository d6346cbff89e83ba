#pragma once
// The real Bluetooth LE central of this machine, as the app uses it.  On
// Linux the QtBluetooth stack is a module (varek-bluetooth.so) loaded when
// the central is first used, so a start that never talks to a ring does not
// load QtBluetooth, QtNetwork and their libraries; elsewhere it is linked.

#include "link/blecentral.h"

#include <memory>

namespace varek {

std::unique_ptr<BleCentral> createBluetoothCentral();

} // namespace varek
