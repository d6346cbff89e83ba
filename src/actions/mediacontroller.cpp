#include "actions/mediacontroller.h"

#include "actions/host_result.h"
#include "actions/keysyms.h"
#include "actions/process_runner.h"
#include "protocol/log.h"
#include "protocol/platform.h"

namespace varek {

namespace {
const QString kPlayerctlMissing = QStringLiteral("playerctl not found. Install it using: sudo apt install playerctl");
} // namespace

MediaController::MediaController(VirtualKeySender* keys, HostInput* input)
    : m_platform(platform_system()), m_keys(keys), m_input(input) {
    if (!m_keys && m_platform == QLatin1String("Windows")) {
        m_ownKeys = create_platform_virtual_key_sender();
        m_keys = m_ownKeys.get();
    }
}

MediaController::~MediaController() = default;

void MediaController::send_windows_media_key(std::uint8_t virtualKey) {
    if (!m_keys)
        return;
    m_keys->keybdEvent(virtualKey, 0, KEYEVENTF_EXTENDEDKEY);
    m_keys->keybdEvent(virtualKey, 0, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP);
}

Result<void> MediaController::osascript(const QString& script) {
    return run_process(QStringLiteral("osascript"), {QStringLiteral("-e"), script});
}

Result<void> MediaController::tapKeysym(std::uint32_t keysym) {
    if (auto done = m_input->tapKeysym(keysym); !done)
        return toResult(done);
    return toResult(m_input->flush());
}

Result<void> MediaController::linuxTool(const QString& tool, const QStringList& args, const QString& missingHint,
                                        std::uint32_t keysym) {
    const bool keysyms = m_input && m_input->canTapKeysym();
    if (keysyms && tool == QLatin1String("xdotool"))
        return tapKeysym(keysym);
    if (find_program(tool).isEmpty()) {
        if (keysyms)
            return tapKeysym(keysym);
        log_line(missingHint);
        return Result<void>::success();
    }
    return run_process(tool, args);
}

#define VAREK_MEDIA_FUNCTION(name, vk, script, tool, args, hint, keysym)                                               \
    Result<void> MediaController::name() {                                                                             \
        if (m_platform == QLatin1String("Windows")) {                                                                  \
            send_windows_media_key(vk);                                                                                \
            return Result<void>::success();                                                                            \
        }                                                                                                              \
        if (m_platform == QLatin1String("Darwin"))                                                                     \
            return osascript(QStringLiteral(script));                                                                  \
        if (m_platform == QLatin1String("Linux"))                                                                      \
            return linuxTool(QStringLiteral(tool), args, hint, keysym);                                                \
        return Result<void>::success();                                                                                \
    }

VAREK_MEDIA_FUNCTION(play_pause, VK_MEDIA_PLAY_PAUSE,
                     "tell application \"System Events\" to key code 16 using {command down}", "playerctl",
                     QStringList{QStringLiteral("play-pause")}, kPlayerctlMissing, KEYSYM_AUDIO_PLAY)
VAREK_MEDIA_FUNCTION(next_track, VK_MEDIA_NEXT_TRACK,
                     "tell application \"System Events\" to key code 17 using {command down}", "playerctl",
                     QStringList{QStringLiteral("next")}, kPlayerctlMissing, KEYSYM_AUDIO_NEXT)
VAREK_MEDIA_FUNCTION(previous_track, VK_MEDIA_PREV_TRACK,
                     "tell application \"System Events\" to key code 18 using {command down}", "playerctl",
                     QStringList{QStringLiteral("previous")}, kPlayerctlMissing, KEYSYM_AUDIO_PREV)
VAREK_MEDIA_FUNCTION(fast_forward, VK_BROWSER_FORWARD,
                     "tell application \"System Events\" to keystroke \"]\" using {command down}", "playerctl",
                     (QStringList{QStringLiteral("position"), QStringLiteral("+10")}), kPlayerctlMissing,
                     KEYSYM_AUDIO_FORWARD)
VAREK_MEDIA_FUNCTION(ac_back, VK_BROWSER_BACK,
                     "tell application \"System Events\" to keystroke \"[\" using {command down}", "playerctl",
                     (QStringList{QStringLiteral("position"), QStringLiteral("-10")}), kPlayerctlMissing, KEYSYM_BACK)
VAREK_MEDIA_FUNCTION(ac_home, VK_BROWSER_HOME, "tell application \"System Events\" to key code 115", "xdotool",
                     (QStringList{QStringLiteral("key"), QStringLiteral("XF86HomePage")}),
                     QStringLiteral("xdotool not found; install for Home key simulation or use on-ring only"),
                     KEYSYM_HOME_PAGE)
VAREK_MEDIA_FUNCTION(ac_menu, VK_APPS, "tell application \"System Events\" to key code 110", "xdotool",
                     (QStringList{QStringLiteral("key"), QStringLiteral("Menu")}),
                     QStringLiteral("xdotool not found; install for Menu key simulation or use on-ring only"),
                     KEYSYM_MENU)

#undef VAREK_MEDIA_FUNCTION

} // namespace varek
