#pragma once
// The BLE central that "varekctl ring" talks through.

#include "link/blecentral.h"

#include <QString>

#include <memory>

namespace varekctl {

// `useVirtual` gives the in-process virtual ring.  Otherwise the platform's
// central, or nullptr with a reason in *error.
std::unique_ptr<varek::BleCentral> makeCentral(bool useVirtual, QString* error);

} // namespace varekctl
