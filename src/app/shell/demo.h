#pragma once
// The demo: the real application against the in-process virtual ring, with
// a "Virtual ring" panel, its own preferences scope and its own settings
// file, so trying it never touches a user's registration or profiles.
// Chosen through the environment (VAREK_STUDIO_DEMO=1); the program keeps
// no command-line options.

#include "app/shell/appcore.h"

#include <QPoint>
#include <QPointer>
#include <QRect>

namespace varek {

class DemoPanel;
class VirtualBleCentral;

bool demoRequested();

// Where the demo keeps its preferences and settings file.
QString demoDataDir();

class DemoSession {
public:
    // Redirects the preferences store and the settings file into
    // demoDataDir() and puts a virtual central into `options`.
    explicit DemoSession(AppCoreOptions& options);
    ~DemoSession();

    void showPanel(QWidget* beside);

private:
    VirtualBleCentral* m_central = nullptr; // owned by the app core
    QPointer<DemoPanel> m_panel;
};

// Where the demo puts the main window and its panel (top-left corners of
// their frames): the panel beside the window's right edge when the screen
// has room; else the two side by side, centred, with the window moved as
// little as needed and, on a screen too narrow for both, the window's left
// part under the panel.
struct DemoPlacement {
    QPoint window;
    QPoint panel;
};
DemoPlacement demoPlacement(const QRect& available, const QRect& windowFrame, const QSize& panel);

// VAREK_STUDIO_QUIT_AFTER_MS=N quits the event loop after N ms (smoke
// tests of an installed tree).
void quitAfterFromEnvironment();

} // namespace varek
