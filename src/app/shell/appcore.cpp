/*
 * Builds the application's long-lived objects in member order and connects them, so that battery
 * reports, profile lookups, focus overrides and suspend reach the object that handles them. A
 * central, host input or focus tracker missing from the options is created here. The constructor
 * body then applies stored preferences and makes the signal connections. On suspend, control
 * passes to a coroutine that finishes the reconnector's work before letting the machine sleep.
 */
#include "app/shell/appcore.h"

#include "actions/create_host_input.h"
#include "link/bluetooth/bluetoothcentral.h"
#include "link/ownedtask.h"
#include "store/linkpreferences.h"

#ifdef VAREK_PORTAL_INPUT
#include "actions/portal/portal_host_input.h"
#endif

namespace varek {

namespace {
std::unique_ptr<BleCentral> centralOrDefault(std::unique_ptr<BleCentral> central) {
    if (central)
        return central;
    return createBluetoothCentral();
}

HostActionsOptions hostOrDefault(HostActionsOptions host) {
    if (!host.input)
        host.input = createHostInput();
    return host;
}
} // namespace

AppCore::AppCore(AppCoreOptions options)
    : appSettings(options.settingsPath.isEmpty() ? SettingsDocument() : SettingsDocument(options.settingsPath)),
      central(centralOrDefault(std::move(options.central))),
      host(
          [this]() -> const nlohmann::ordered_json* {
              // Evaluated at each lookup, so a selectedProfile assigned after construction takes
              // effect; until then jsonKey itself is looked up.
              return appSettings.profile(selectedProfile ? selectedProfile() : jsonKey);
          },
          hostOrDefault(std::move(options.host))),
      link(*central, &host.mouse()), router(link, &host.runner(), &host.mouse()), commands(link),
      transfer(link, &appSettings), reconnector(link), status(link, &router, &reconnector),
      ringSettings(link, &router, commands),
      batteryNotice([this](const QString& summary, const QString& body) { notifier.notify(summary, body); }),
      focus(options.focus ? std::move(options.focus) : createFocusTracker()), appOverride(appSettings, focus.get()) {
    commands.setProfileReader([this]() { return transfer.flashProfileReadFull(); });
    // The override is asked for through a lambda rather than handed over once, so the runner sees
    // the member for the application focused at that moment.
    host.runner().setOverride([this] { return appOverride.member(); });

    reconnector.setEnabled(prefs::autoReconnect());
    batteryNotice.setThreshold(prefs::batteryNoticeThreshold());
    QObject::connect(&router, &NotificationRouter::batteryLevelReported, &batteryNotice,
                     &LowBatteryNotice::onBatteryLevel);
    QObject::connect(&sleepWatcher, &SleepWatcher::aboutToSleep, &reconnector,
                     [this] { onFinished(handleSleep(), &reconnector); });
    QObject::connect(&sleepWatcher, &SleepWatcher::resumed, &reconnector, [this] { reconnector.resumeFromSleep(); });
#ifdef VAREK_PORTAL_INPUT
    // The desktop's input session lives with the ring's connection; a new
    // connection (or Connect) may ask the desktop again after a refusal.
    if (auto* portal = dynamic_cast<PortalHostInput*>(&host.input()))
        QObject::connect(&link, &RingLink::connectionChanged, portal, &PortalHostInput::ringConnectionChanged);
#endif
}

QCoro::Task<void> AppCore::handleSleep() {
    co_await reconnector.prepareForSleep();
    // Must follow the awaited preparation: released earlier, the delay would no longer hold the
    // suspend back while the reconnector is still working.
    sleepWatcher.releaseSleepDelay();
}

AppCore::~AppCore() = default;

} // namespace varek
