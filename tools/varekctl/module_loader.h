#pragma once
// varekctl's modules: the parts of some commands that need libraries the
// other commands must not load at start (the Bluetooth stack, the display
// and D-Bus libraries of the host input).  Linux only.

#include <QLibrary>
#include <QString>

namespace varekctl {

// Loads the module `fileName` (without its suffix) from beside the program
// (a build tree) or from the installed library directory, once; it stays
// loaded.  Every symbol is bound at load, so a module that does not fit
// this program fails here with a reason rather than later.  Returns the
// entry point `entry`, or nullptr with "the <what> module cannot be loaded
// (<reason>)" or "the <what> module has no <entry> (<reason>)" in *error.
QFunctionPointer loadModuleEntry(QLibrary& module, const QString& fileName, const char* entry, const QString& what,
                                 const QString& entryName, QString* error);

} // namespace varekctl
