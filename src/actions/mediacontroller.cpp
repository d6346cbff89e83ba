/*
 * Each media or navigation action picks one route by the platform name stored at construction: a
 * virtual key pair on Windows, an AppleScript on macOS, a helper program or a keysym on Linux. The
 * actions differ only in their data, so one macro generates them all and hands over to
 * sendWindowsMediaKey, osascript or linuxTool. On Linux the host input may replace the helper
 * program, which is why the controller keeps a pointer to it.
 */
#include "actions/mediacontroller.h"

#include "actions/host_result.h"
#include "actions/keysyms.h"
#include "actions/process_runner.h"
#include "protocol/log.h"
#include "protocol/platform.h"

namespace varek {

namespace {
// Shared by the actions that use playerctl. It is written to the log and not returned as an error.
const QString PLAYERCTL_MISSING = QStringLiteral("playerctl not found. Install it using: sudo apt install playerctl");
} // namespace

MediaController::MediaController(VirtualKeySender* keys, HostInput* input)
    : m_platform(platformSystem()), m_keys(keys), m_input(input) {
    // A sender passed in always takes precedence. On other platforms none is created, and m_keys
    // may stay null.
    if (!m_keys && m_platform == QLatin1String("Windows")) {
        // m_ownKeys holds the ownership and m_keys is the pointer in use. A sender passed by the
        // caller is not owned and must outlive the controller, as must the host input.
        m_ownKeys = createPlatformVirtualKeySender();
        m_keys = m_ownKeys.get();
    }
}

MediaController::~MediaController() = default;

// Does nothing when there is no sender. The release repeats the extended flag, giving 1 | 2 = 3,
// so that it describes the same key as the press.
void MediaController::sendWindowsMediaKey(std::uint8_t virtualKey) {
    if (!m_keys)
        return;
    m_keys->keybdEvent(virtualKey, 0, KEYEVENTF_EXTENDEDKEY);
    m_keys->keybdEvent(virtualKey, 0, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP);
}

// The whole script is a single list entry after -e, with its quotes and spaces kept inside it.
Result<void> MediaController::osascript(const QString& script) {
    return runProcess(QStringLiteral("osascript"), {QStringLiteral("-e"), script});
}

// Requires a non-null m_input, which linuxTool has checked through canTapKeysym. A failed tap
// returns before the flush; otherwise the flush result is the outcome.
Result<void> MediaController::tapKeysym(std::uint32_t keysym) {
    if (auto done = m_input->tapKeysym(keysym); !done)
        return toResult(done);
    return toResult(m_input->flush());
}

Result<void> MediaController::linuxTool(const QString& tool, const QStringList& args, const QString& missingHint,
                                        std::uint32_t keysym) {
    // The null test comes first, so canTapKeysym is never called without a host input.
    const bool keysyms = m_input && m_input->canTapKeysym();
    // The two tools are ranked differently. For xdotool the keysym wins even when the program is
    // installed; for playerctl the installed program wins and the keysym is only the fallback
    // below.
    if (keysyms && tool == QLatin1String("xdotool"))
        return tapKeysym(keysym);
    if (findProgram(tool).isEmpty()) {
        if (keysyms)
            return tapKeysym(keysym);
        // With neither the program nor keysyms the action is skipped: the hint is logged and the
        // caller sees success.
        logLine(missingHint);
        return Result<void>::success();
    }
    return runProcess(tool, args);
}

// Defines one member function per use. The script, and the tool name too, must be plain literals
// because QStringLiteral wraps them. An argument list with a comma inside its braces needs its own
// parentheses, as in fastForward, since the preprocessor would otherwise split it into two macro
// arguments.
#define VAREK_MEDIA_FUNCTION(name, vk, script, tool, args, hint, keysym)                                               \
    Result<void> MediaController::name() {                                                                             \
        if (m_platform == QLatin1String("Windows")) {                                                                  \
            sendWindowsMediaKey(vk);                                                                                   \
            return Result<void>::success();                                                                            \
        }                                                                                                              \
        if (m_platform == QLatin1String("Darwin"))                                                                     \
            return osascript(QStringLiteral(script));                                                                  \
        if (m_platform == QLatin1String("Linux"))                                                                      \
            return linuxTool(QStringLiteral(tool), args, hint, keysym);                                                \
        return Result<void>::success();                                                                                \
    }

// On Linux, for example, this runs "playerctl play-pause"; if playerctl is missing and the input
// can tap keysyms, KEYSYM_AUDIO_PLAY is sent instead.
VAREK_MEDIA_FUNCTION(playPause, VK_MEDIA_PLAY_PAUSE,
                     "tell application \"System Events\" to key code 16 using {command down}", "playerctl",
                     QStringList{QStringLiteral("play-pause")}, PLAYERCTL_MISSING, KEYSYM_AUDIO_PLAY)
VAREK_MEDIA_FUNCTION(nextTrack, VK_MEDIA_NEXT_TRACK,
                     "tell application \"System Events\" to key code 17 using {command down}", "playerctl",
                     QStringList{QStringLiteral("next")}, PLAYERCTL_MISSING, KEYSYM_AUDIO_NEXT)
VAREK_MEDIA_FUNCTION(previousTrack, VK_MEDIA_PREV_TRACK,
                     "tell application \"System Events\" to key code 18 using {command down}", "playerctl",
                     QStringList{QStringLiteral("previous")}, PLAYERCTL_MISSING, KEYSYM_AUDIO_PREV)
VAREK_MEDIA_FUNCTION(fastForward, VK_BROWSER_FORWARD,
                     "tell application \"System Events\" to keystroke \"]\" using {command down}", "playerctl",
                     (QStringList{QStringLiteral("position"), QStringLiteral("+10")}), PLAYERCTL_MISSING,
                     KEYSYM_AUDIO_FORWARD)
VAREK_MEDIA_FUNCTION(acBack, VK_BROWSER_BACK,
                     "tell application \"System Events\" to keystroke \"[\" using {command down}", "playerctl",
                     (QStringList{QStringLiteral("position"), QStringLiteral("-10")}), PLAYERCTL_MISSING, KEYSYM_BACK)
VAREK_MEDIA_FUNCTION(acHome, VK_BROWSER_HOME, "tell application \"System Events\" to key code 115", "xdotool",
                     (QStringList{QStringLiteral("key"), QStringLiteral("XF86HomePage")}),
                     QStringLiteral("xdotool not found; install for Home key simulation or use on-ring only"),
                     KEYSYM_HOME_PAGE)
VAREK_MEDIA_FUNCTION(acMenu, VK_APPS, "tell application \"System Events\" to key code 110", "xdotool",
                     (QStringList{QStringLiteral("key"), QStringLiteral("Menu")}),
                     QStringLiteral("xdotool not found; install for Menu key simulation or use on-ring only"),
                     KEYSYM_MENU)

#undef VAREK_MEDIA_FUNCTION

} // namespace varek
