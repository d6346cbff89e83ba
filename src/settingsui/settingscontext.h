#pragma once
// What the settings window's pages reach on the main window: the ring link
// and its commands, and the main window's indicator.

class QWidget;

namespace varek {

class DeviceCommands;
class RingIndicator;
class RingLink;
class Toast;

struct SettingsContext {
    RingLink& link;
    DeviceCommands& commands;
    RingIndicator& indicator;
    QWidget* mainWindow = nullptr; // the settings window's `parent`
};

} // namespace varek
