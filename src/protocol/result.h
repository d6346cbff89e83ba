#pragma once
// Result<T>: what the core's operations return, the value or the text of the
// failure (a QString, shown to the user as it is).  Result<void> for an
// operation without a value.  std::optional means "maybe a value", never
// "maybe an error".  See basic_result.h.

#include "protocol/basic_result.h"

#include <QString>

namespace varek {

template <typename T = void> using Result = BasicResult<T, QString>;

} // namespace varek
