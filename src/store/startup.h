#pragma once
// Running without a window: the preference that keeps the program in the
// tray when its window is closed, and starting at login through an XDG
// autostart entry ($XDG_CONFIG_HOME/autostart/<application id>.desktop)
// whose presence is the setting itself.

#include "protocol/result.h"

#include <QByteArray>
#include <QString>

namespace varek::startup {

inline constexpr const char* KEY_KEEP_RUNNING_IN_BACKGROUND = "KeepRunningInBackground";
inline constexpr const char* KEY_BACKGROUND_NOTICE_SHOWN = "BackgroundNoticeShown";
inline constexpr const char* APPLICATION_ID = "io.github.orbelune.VarekStudio";
// What the autostart entry runs: the program from the search path, in the tray.
inline constexpr const char* AUTOSTART_EXEC = "varek-studio --background";

// Closing the main window hides the windows (when a tray exists); off by default.
bool keepRunningInBackground();
void setKeepRunningInBackground(bool on);
// The one message saying where the windows went has been shown.
bool backgroundNoticeShown();
void setBackgroundNoticeShown();

// $XDG_CONFIG_HOME/autostart/io.github.orbelune.VarekStudio.desktop
// (~/.config when XDG_CONFIG_HOME is unset or not absolute).
QString autostartPath();
// The entry as written.
QByteArray autostartEntry();
bool startsAtLogin();
// Writes or removes the entry.
[[nodiscard]] Result<void> setStartsAtLogin(bool on);

} // namespace varek::startup
