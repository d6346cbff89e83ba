// Where the Bluetooth stack is linked into the program.
#include "link/bluetooth/bluetoothcentral.h"
#include "link/bluetooth/qtblecentral.h"

namespace varek {

std::unique_ptr<BleCentral> createBluetoothCentral() {
    return std::make_unique<QtBleCentral>();
}

} // namespace varek
