#pragma once
// The host input that "varekctl action" sends this machine's events through.

#include "actions/hostinput.h"

#include <QString>

#include <memory>

namespace varekctl {

// This machine's host input, as the app chooses it (createHostInput()); or
// nullptr with a reason in *error when the host input module cannot be used.
std::unique_ptr<varek::HostInput> makeHostInput(QString* error);

} // namespace varekctl
