#pragma once
// Media and navigation keys on the host: virtual keys on Windows, AppleScript
// through osascript on macOS, playerctl and xdotool on Linux.  Where the host
// input types by keysym (the desktop portal on Wayland, where xdotool has no
// X server to talk to), Home and Menu are sent as keysyms instead of through
// xdotool, and so are the keys playerctl would carry when it is missing.  The platform
// is read once, when the controller is created; on any other system every
// function does nothing.

#include "actions/hostinput.h"
#include "protocol/result.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace varek {

inline constexpr std::uint8_t VK_MEDIA_PLAY_PAUSE = 179;
inline constexpr std::uint8_t VK_MEDIA_NEXT_TRACK = 176;
inline constexpr std::uint8_t VK_MEDIA_PREV_TRACK = 177;
inline constexpr std::uint8_t VK_BROWSER_FORWARD = 167;
inline constexpr std::uint8_t VK_BROWSER_BACK = 166;
inline constexpr std::uint8_t VK_BROWSER_HOME = 172;
inline constexpr std::uint8_t VK_APPS = 93;
inline constexpr std::uint32_t KEYEVENTF_EXTENDEDKEY = 1;
inline constexpr std::uint32_t KEYEVENTF_KEYUP = 2;

class MediaController {
public:
    // `keys` sends the Windows virtual keys; without it the platform's own
    // sender is used on Windows.  `input` (may be null) is the host input,
    // used on Linux when it can send keysyms.
    explicit MediaController(VirtualKeySender* keys = nullptr, HostInput* input = nullptr);
    ~MediaController();
    MediaController(const MediaController&) = delete;
    MediaController& operator=(const MediaController&) = delete;

    // Each returns the error text of a helper program that cannot be
    // started; exit statuses are not looked at.
    [[nodiscard]] Result<void> playPause();
    [[nodiscard]] Result<void> nextTrack();
    [[nodiscard]] Result<void> previousTrack();
    [[nodiscard]] Result<void> fastForward();
    [[nodiscard]] Result<void> acBack();
    [[nodiscard]] Result<void> acHome();
    [[nodiscard]] Result<void> acMenu();

    // Key down then key up, both as extended keys.
    void sendWindowsMediaKey(std::uint8_t virtualKey);

    const QString& platform() const { return m_platform; }

private:
    Result<void> osascript(const QString& script);
    Result<void> linuxTool(const QString& tool, const QStringList& args, const QString& missingHint,
                           std::uint32_t keysym);
    Result<void> tapKeysym(std::uint32_t keysym);

    QString m_platform;
    VirtualKeySender* m_keys = nullptr;
    HostInput* m_input = nullptr;
    std::unique_ptr<VirtualKeySender> m_ownKeys;
};

} // namespace varek
