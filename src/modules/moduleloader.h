#pragma once
// The programs' modules: parts that need libraries a program must not load
// at every start (the Bluetooth stack), loaded when first needed.  A module
// takes the ring link and the rest of the core from the program that loads
// it, so there is one copy of each.  Linux only.

#include "protocol/result.h"

#include <QFunctionPointer>
#include <QString>
#include <QStringList>

namespace varek {

// A module once loaded; it stays loaded for the rest of the run, since what
// it made may outlive any one user of it.
struct LoadedModule {
    void* handle = nullptr;
};

// Where a module named `fileName` (without its suffix) is looked for, in
// order: beside the program, in the installed library directory
// (lib/varek-studio/), then by name through the program's run path, which
// a build tree sets to its own bin/ (so a copy of the program made by a test
// still finds the module it was built with; an installed program has none).
// An absolute `fileName` is looked for there only.
QStringList modulePaths(const QString& fileName);

// Loads `module` from modulePaths(fileName) unless it is loaded already and
// gives its entry point `entry`.  Every symbol is bound at load, so a module
// that does not fit the program fails here with a reason rather than later.
// The failures read "the <what> module cannot be loaded (<reason>)" and "the
// <what> module has no <entry> (<reason>)".
Result<QFunctionPointer> loadModuleEntry(LoadedModule& module, const QString& fileName, const char* entry,
                                         const QString& what);

} // namespace varek
