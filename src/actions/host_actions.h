#pragma once
// Everything the main window owns for host actions, built in one go around
// the host input it is given: the mouse controller (`mouse`), the media keys,
// the volume controller (`vc`), the desktop opener and the action runner.

#include "actions/action_runner.h"
#include "actions/hostinput.h"
#include "actions/mediacontroller.h"
#include "actions/mouse.h"
#include "actions/opener.h"
#include "actions/volumecontroller.h"

#include <QString>

#include <memory>

namespace varek {

// A host input that sends nothing: every press, move or click prints
// "ERROR: <reason>" and fails with the reason; releases do nothing.
class UnavailableHostInput final : public HostInput {
public:
    explicit UnavailableHostInput(std::string reason) : m_reason(std::move(reason)) {}
    bool hasKey(HostKey) const override { return true; }
    HostResult checkKey(const KeyStroke&) override { return fail(); }
    HostResult pressKey(const KeyStroke&) override { return fail(); }
    HostResult releaseKey(const KeyStroke&) override { return HostResult::success(); }
    HostResult moveBy(int, int) override { return fail(); }
    HostResult pressButton(MouseButton) override { return fail(); }
    HostResult releaseButton(MouseButton) override { return HostResult::success(); }
    HostResult clickButton(MouseButton) override { return fail(); }
    HostResult scrollVertical(int) override { return fail(); }
    HostResult scrollHorizontal(int) override { return fail(); }
    const std::string& reason() const { return m_reason; }

private:
    HostResult fail();
    std::string m_reason;
};

struct HostActionsOptions {
    // Where the events go: this machine's input (createHostInput(), in
    // actions/create_host_input.h), a recording (tests, dry runs), ...
    // Without one every event fails.
    std::unique_ptr<HostInput> input;
    // Replace the parts made for this machine (tests, dry runs).
    VirtualKeySender* virtualKeys = nullptr;
    std::unique_ptr<DesktopOpener> opener;
    Sleeper sleep = sleepMilliseconds;
};

class HostActions {
public:
    explicit HostActions(ProfileAccessor profile, HostActionsOptions options = {});
    ~HostActions();
    HostActions(const HostActions&) = delete;
    HostActions& operator=(const HostActions&) = delete;

    HostInput& input() { return *m_input; }
    MouseController& mouse() { return *m_mouse; }
    MediaController& media() { return *m_media; }
    VolumeController& vc() { return *m_volume; }
    ActionRunner& runner() { return *m_runner; }

private:
    std::unique_ptr<HostInput> m_input;
    std::unique_ptr<DesktopOpener> m_opener;
    std::unique_ptr<MouseController> m_mouse;
    std::unique_ptr<MediaController> m_media;
    std::unique_ptr<VolumeController> m_volume;
    std::unique_ptr<ActionRunner> m_runner;
};

} // namespace varek
