/*
 * Gives the two abstract Bluetooth interfaces their virtual destructors out of line.
 */
#include "link/blecentral.h"

namespace varek {

BleClient::~BleClient() = default;
BleCentral::~BleCentral() = default;

} // namespace varek
