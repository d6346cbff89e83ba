#pragma once
// Opening a file, folder or application with the desktop's default handler.
// The core asks a DesktopOpener; the widgets app may plug in its own.

#include <QString>

namespace varek {

class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // Starts the open request without waiting; false when it cannot be made.
    [[nodiscard]] virtual bool openPath(const QString& path) = 0;
};

// xdg-open on Linux and other systems, `open` on macOS, the shell's open
// verb on Windows.  The path is handed over as one absolute argument, never
// through a shell.  An empty or missing path fails without starting anything.
class DefaultDesktopOpener final : public DesktopOpener {
public:
    bool openPath(const QString& path) override;
};

// Opens the path; prints "Failed to open: <path>" when that fails.
void runOpenApp(DesktopOpener& opener, const QString& appPath);

} // namespace varek
