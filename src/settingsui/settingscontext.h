#pragma once
// What the settings window's pages reach on the main window: the ring link
// and its commands, the notification router that reports the ring's
// settings, the settings document, and the main window's indicator.

class QWidget;

namespace varek {

class DeviceCommands;
class NotificationRouter;
class Reconnector;
class RingIndicator;
class RingLink;
class SettingsDocument;
class Toast;

struct SettingsContext {
    RingLink& link;
    DeviceCommands& commands;
    RingIndicator& indicator;
    QWidget* mainWindow = nullptr; // the settings window's mainWindow()
    // The main window's `appSettings`.  Without one the window keeps an
    // empty document of its own.
    SettingsDocument* settings = nullptr;
    // Feeds the General page with what the ring reports (may be null).
    NotificationRouter* router = nullptr;
    // Automatic connection: Disconnect and Forget stop it, Reconnect allows
    // it again, the status shows its attempts (may be null).
    Reconnector* reconnector = nullptr;
};

} // namespace varek
