#pragma once
// The Bluetooth module's entry point: makes a QtBluetooth central, owned by
// the caller.

#include "link/blecentral.h"

namespace varek {

inline constexpr char BLUETOOTH_MODULE_ENTRY[] = "varek_make_bluetooth_central";
using BluetoothModuleEntry = BleCentral* (*)();

} // namespace varek
