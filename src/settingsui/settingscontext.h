#pragma once
// What the settings window's pages reach on the main window: the ring link
// and its commands, the link status and the ring's settings (kept from the
// start of the run, the pages show them), the settings document, and the
// main window's indicator.

class QWidget;

namespace varek {

class DeviceCommands;
class LinkStatus;
class Reconnector;
class RingIndicator;
class RingLink;
class RingSettings;
class SettingsDocument;
class Toast;

struct SettingsContext {
    RingLink& link;
    DeviceCommands& commands;
    RingIndicator& indicator;
    // The status tick and reloads; the ring's last reported settings.
    LinkStatus& status;
    RingSettings& ringSettings;
    QWidget* mainWindow = nullptr; // the settings window's mainWindow()
    // The main window's `appSettings`.  Without one the window keeps an
    // empty document of its own.
    SettingsDocument* settings = nullptr;
    // Automatic connection: Disconnect and Forget stop it, Reconnect allows
    // it again, the status shows its attempts (may be null).
    Reconnector* reconnector = nullptr;
};

} // namespace varek
