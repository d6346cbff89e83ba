#include "app/shell/terminationsignals.h"

namespace varek {

// Windows ends a GUI program through its windows (WM_CLOSE, WM_ENDSESSION),
// which the window's close handling already covers.
void onTerminationRequest(std::function<void()>) {}

} // namespace varek
