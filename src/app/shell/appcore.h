#pragma once
// The objects the main window owns for the whole run, without widgets: the
// BLE central, the ring link, the notification router, the device
// settings commands, the profile transfer, the settings document and the
// host actions.  Built in dependency order and wired to each other.

#include "actions/host_actions.h"
#include "desktop/logind/sleepwatcher.h"
#include "desktop/notifications/desktopnotifier.h"
#include "desktop/notifications/lowbatterynotice.h"
#include "focus/appoverride.h"
#include "focus/focustracker.h"
#include "link/blecentral.h"
#include "link/devicecommands.h"
#include "link/linkstatus.h"
#include "link/notificationrouter.h"
#include "link/reconnector.h"
#include "link/ringlink.h"
#include "link/ringsettings.h"
#include "store/settings_document.h"
#include "transfer/transfer.h"

#include <QString>

#include <functional>
#include <memory>

namespace varek {

struct AppCoreOptions {
    // The BLE central; the QtBluetooth one when not given.
    std::unique_ptr<BleCentral> central;
    // Host input and friends; this machine's when not given.
    HostActionsOptions host;
    // The settings file; the usual location when empty.
    QString settingsPath;
    // Which application has the focus; this desktop's tracker when not given.
    std::unique_ptr<FocusTracker> focus;
};

class AppCore {
public:
    explicit AppCore(AppCoreOptions options = {});
    ~AppCore();
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    // The profile the router runs and the editor shows.
    QString jsonKey = QString::fromLatin1(RING_SNAPSHOT_KEY);
    // The selected profile when the editor shows an application's records
    // (jsonKey then names the application); jsonKey when not set.
    std::function<QString()> selectedProfile;

    SettingsDocument appSettings;
    std::unique_ptr<BleCentral> central;
    HostActions host;
    RingLink link;
    NotificationRouter router;
    DeviceCommands commands;
    ProfileTransfer transfer;
    // Automatic connection, suspend and resume, the low-battery notice.
    Reconnector reconnector;
    // What the windows show of the link and of the ring's settings, kept
    // from the start whether or not a settings window exists: the status
    // tick drives the main window's indicator.
    LinkStatus status;
    RingSettings ringSettings;
    SleepWatcher sleepWatcher;
    DesktopNotifier notifier;
    LowBatteryNotice batteryNotice;
    std::unique_ptr<FocusTracker> focus;
    // The focused application's records, over those of the selected profile.
    AppOverride appOverride;

    MouseController& mouse() { return host.mouse(); }
    VolumeController& vc() { return host.vc(); }

private:
    QCoro::Task<void> handleSleep();
};

} // namespace varek
