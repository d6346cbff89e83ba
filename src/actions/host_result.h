#pragma once
// A host input result in the core's terms: the same outcome, its text as a
// QString.

#include "actions/hostinput.h"
#include "protocol/result.h"

namespace varek {

[[nodiscard]] inline Result<void> toResult(const HostResult& result) {
    return result ? Result<void>::success() : Result<void>::failure(QString::fromStdString(result.error()));
}

} // namespace varek
