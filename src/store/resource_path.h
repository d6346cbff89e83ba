#pragma once
// Where the program's resource files and "settings.json" live.
//
// Resource directory:
//   - running from an AppImage: the image's installed data directory
//     (usr/share/varek-studio beside usr/bin) if it has one, else the
//     program's directory inside the image;
//   - a macOS bundle (executable under "Contents/MacOS"): the bundle's
//     "Contents/Resources" if it exists, else the executable's directory;
//   - an installed prefix (<prefix>/bin/varek-studio with a
//     <prefix>/share/varek-studio directory, found relative to the
//     executable, so a moved prefix still works): that data directory;
//   - otherwise (a build tree, a portable copy) the executable's directory.
//
// Settings file:
//   - macOS bundle: ~/Library/Application Support/VarekStudio/settings.json;
//   - installed prefix: settings.json in the per-user data directory
//     (below), whoever may write to the prefix;
//   - resource directory writable: settings.json in it;
//   - otherwise (a read-only install such as /usr/bin or an AppImage mount):
//     settings.json in the per-user data directory
//     (<generic data location>/Orbelune/VarekStudio).
// In the per-user cases an existing settings.json of the resource
// directory is copied there the first time, keeping its times.

#include <QString>

namespace varek {

[[nodiscard]] QString resourceDir();
// The resource directory joined with `relative`; existence is not checked.
[[nodiscard]] QString resourcePath(const QString& relative);
// Computed afresh at each call; may create the per-user directory.
[[nodiscard]] QString getSettingsPath();

// Per-user data directory used when the resource directory is read-only.
[[nodiscard]] QString userDataDir();

// Test hooks: pretend the executable lives in `dir` (empty: the real one).
void setExecutableDirForTests(const QString& dir);
// Test hook: force the answer to "is the resource directory writable?"
// (-1: ask the file system, 0: no, 1: yes).  Needed where tests run with
// privileges that make every directory writable.
void setResourceDirWritableForTests(int writable);

} // namespace varek
