#pragma once
// The action runner: looks up the gesture setting record of a gesture in the
// current profile and carries out its action on the host -- a shortcut, a
// mouse action, opening a path, a media or volume key, or a macro.

#include "actions/interfaces.h"
#include "actions/keyboard.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace varek {

class HostInput;
class MouseController;
class MediaController;
class VolumeController;
class DesktopOpener;

// The profile stored under the current key of the settings document, or
// null when there is none.
using ProfileAccessor = std::function<const nlohmann::ordered_json*()>;

class ActionRunner final : public GestureActionRunner {
public:
    ActionRunner(ProfileAccessor profile, HostInput& input, MouseController& mouse, MediaController& media,
                 VolumeController& volume, DesktopOpener& opener, Sleeper sleep = sleepMilliseconds);

    // Runs the record stored under `settingKey` in the current profile, or
    // in the override's member when that holds one (gestureRecord());
    // nothing when neither has a record.  The record is chosen once: the
    // action finishes with it whatever changes meanwhile.
    [[nodiscard]] Result<void> runGesture(const QString& settingKey) override;

    // The member of the application in focus, or null (the profile alone).
    void setOverride(ProfileAccessor appMember) { m_override = std::move(appMember); }

    // Runs one gesture setting record by its "selected" kind.  Every member
    // the kind needs must be present.
    [[nodiscard]] Result<void> runRecord(const nlohmann::ordered_json& record);

    // The executors.
    [[nodiscard]] Result<void> runKeyEvent(const QString& keySequence);
    [[nodiscard]] Result<void> runMouseEvent(const QString& mouseAction, const nlohmann::ordered_json* x,
                                             const nlohmann::ordered_json* y);
    void runOpenApp(const QString& filePath);
    [[nodiscard]] Result<void> runMediaControls(const QString& action);
    // Runs the steps in order; the first failing step ends the macro.
    [[nodiscard]] Result<void> runMacro(const nlohmann::ordered_json& macros);

private:
    ProfileAccessor m_profile;
    ProfileAccessor m_override;
    HostInput& m_input;
    MouseController& m_mouse;
    MediaController& m_media;
    VolumeController& m_volume;
    DesktopOpener& m_opener;
    Sleeper m_sleep;
};

} // namespace varek
