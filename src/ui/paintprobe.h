#pragma once
// An opt-in probe for timing the user interface from outside: with
// VAREK_PAINT_PROBE=name1,name2,... in the environment, each time a widget
// whose object name is listed paints for the first time after being shown,
// one line goes to standard output:
//
//   painted NAME MONOTONIC_NS CENTRE_X CENTRE_Y
//
// (steady-clock nanoseconds, CLOCK_MONOTONIC on Linux; the widget's centre in
// screen coordinates).  Without the variable nothing is installed.

namespace varek {

// Reads VAREK_PAINT_PROBE once and, when set, installs the probe on the
// application object.  True when installed.
bool installPaintProbeFromEnvironment();

} // namespace varek
