// The notification router fed arbitrary notifications, with the real action
// runner and mouse controller on the recording host input.  Each input is a
// run of notifications: a length byte (0..20) then that many bytes.  Nothing
// may escape the router, and at the end of each input no key may be held,
// nor a mouse button unless a latched hold (a "(Hold)" action) or a pointer
// report pressed it.

#include "actions/host_actions.h"
#include "actions/opener.h"
#include "actions/recording/recording_host_input.h"
#include "link/notificationrouter.h"
#include "link/ringlink.h"
#include "link/virtualcentral.h"
#include "protocol/gestures.h"
#include "protocol/platform.h"

#include "fuzz_env.h"

#include <QByteArray>
#include <QSet>

#include <cstdint>
#include <memory>

using Json = nlohmann::ordered_json;

namespace {

// Opens nothing and succeeds for any path that is not empty, so the profile's open-app record with
// its empty path takes the failing branch.
struct NoOpener final : varek::DesktopOpener {
    bool openPath(const QString& path) override { return !path.isEmpty(); }
};

// Records of every kind, good and bad, spread over the gesture catalogue.
Json makeProfile() {
    const Json records = Json::array({
        Json{{"selected", "radioKeyboard"}, {"keySequence", "Ctrl+C"}},
        Json{{"selected", "radioKeyboard"}, {"keySequence", "Ctrl+Shift+Alt+F4"}},
        Json{{"selected", "radioKeyboard"}, {"keySequence", "Ctrl+"}},
        Json{{"selected", "radioKeyboard"}, {"keySequence", "Shift"}},
        Json{{"selected", "radioKeyboard"}, {"keySequence", "Win+\u00e9"}},
        Json{{"selected", "radioMouse"}, {"mouseAction", "Mouse Left Click"}, {"x", 0}, {"y", 0}},
        Json{{"selected", "radioMouse"}, {"mouseAction", "Left Button Down (Hold)"}, {"x", 0}, {"y", 0}},
        Json{{"selected", "radioMouse"}, {"mouseAction", "Right Button Down (Hold)"}, {"x", 0}, {"y", 0}},
        Json{{"selected", "radioMouse"}, {"mouseAction", "Release All Mouse Buttons"}, {"x", 0}, {"y", 0}},
        Json{{"selected", "radioMouse"}, {"mouseAction", "Mouse Move"}, {"x", 99999}, {"y", -99999}},
        Json{{"selected", "radioMouse"}, {"mouseAction", "Snap Cursor - Bottom-Right Corner"}, {"x", 0}, {"y", 0}},
        Json{{"selected", "radioMouse"}, {"mouseAction", "Wiggle"}, {"x", "a"}, {"y", nullptr}},
        Json{{"selected", "radioMediaControls"}, {"action", "Play/Pause"}},
        Json{{"selected", "radioMediaControls"}, {"action", "Volume Up"}},
        Json{{"selected", "radioOpenApp"}, {"filePath", ""}},
        Json{{"selected", "radioDisable"}},
        Json{{"selected", "radioMacro"},
             {"macros",
              Json::array(
                  {Json{{"type", "Key Input"}, {"keySequence", "Alt+Tab"}}, Json{{"type", "Delay"}, {"delay", 5000}},
                   Json{{"type", "Middle Button Down (Hold)"},
                        {"mouseAction", "Middle Button Down (Hold)"},
                        {"x", 0},
                        {"y", 0}},
                   Json{{"type", "Key Input"}, {"keySequence", "Ctrl+Nope"}}, Json{{"type", "Mouse Right Click"}}})}},
        Json{{"selected", "radioMacro"}, {"macros", "not a list"}},
        Json{{"selected", "radioKeyboard"}},
        Json("not a record"),
    });
    Json profile = Json::object();
    size_t i = 0;
    // Hands the 20 records out in turn: the gesture at index 20 gets record 0 again. A record is
    // reachable only if the catalogue has at least as many gestures as its position in the list.
    for (auto it = varek::gestureMap().cbegin(); it != varek::gestureMap().cend(); ++it, ++i)
        profile[it.value().toStdString()] = records[i % records.size()];
    return profile;
}

// Members are declared in the order they depend on each other and destroyed in reverse, so the
// router goes before the link, actions and profile it works with. The profile callback captures
// this, so a Rig has to stay where it was built.
struct Rig {
    Json profile = makeProfile();
    varek::RecordingHostInput* input = nullptr;
    std::unique_ptr<varek::HostActions> actions;
    std::unique_ptr<varek::VirtualBleCentral> central;
    std::unique_ptr<varek::RingLink> link;
    std::unique_ptr<varek::NotificationRouter> router;

    Rig() {
        varek::setPlatformSystem(QStringLiteral("Windows")); // media keys as virtual keys, no helpers
        varek::HostActionsOptions options;
        auto recording = std::make_unique<varek::RecordingHostInput>();
        // The raw pointer is taken before ownership moves into the options, and it is how the test
        // reads the events later. The sleep and virtual-key hooks must also be set before the
        // move, as the local pointer is null afterwards.
        input = recording.get();
        options.sleep = recording->sleeper();
        options.virtualKeys = recording.get();
        options.input = std::move(recording);
        options.opener = std::make_unique<NoOpener>();
        // The callback hands out a pointer to the member, so the actions see this same profile on
        // each lookup without owning it.
        actions = std::make_unique<varek::HostActions>([this] { return &profile; }, std::move(options));
        central = std::make_unique<varek::VirtualBleCentral>();
        link = std::make_unique<varek::RingLink>(*central, &actions->mouse());
        router = std::make_unique<varek::NotificationRouter>(*link, &actions->runner(), &actions->mouse());
    }

    // Whether a notification may leave a button pressed: a pointer report,
    // or a gesture whose record holds a latched press.
    bool mayLatch(const QByteArray& data) const {
        if (data.isEmpty())
            return false;
        const auto op = static_cast<uint8_t>(data[0]);
        // Codes 1 to 5 are treated as pointer reports, which may press a button and leave it down
        // until a later report.
        if (op >= 1 && op <= 5)
            return true;
        const auto key = varek::gestureKeyForCode(op);
        if (!key)
            return false;
        const auto it = profile.find(key->toStdString());
        // Searching the record's whole JSON text also finds a hold nested in a macro step, such as
        // the middle button in the macro above.
        return it != profile.end() && it->dump().find("(Hold)") != std::string::npos;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzenv::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One rig serves all inputs, so a button still held from the last one is released first; the
    // sets below start empty and would not know of it. Clearing comes second and wipes the events
    // of that release as well.
    static Rig rig;
    rig.actions->mouse().releaseAllButtons();
    rig.input->clear();

    QSet<QString> keys;    // held keys
    QSet<QString> buttons; // held buttons
    QSet<QString> latched; // held buttons a hold or a report pressed
    size_t pos = 0;
    while (pos < size) {
        // A length byte of 50 asks for 8 bytes (50 % 21), cut to what is left. The subtraction
        // cannot wrap because pos is below size, and a length byte at the very end gives an empty
        // notification.
        const size_t len = std::min<size_t>(data[pos] % 21, size - pos - 1);
        const QByteArray note(reinterpret_cast<const char*>(data + pos + 1), qsizetype(len));
        pos += 1 + len;
        // The event list grows over the whole input, so this index marks where the events of the
        // current notification begin.
        const qsizetype before = rig.input->events().size();
        try {
            rig.router->notificationHandler(note);
        } catch (...) {
            fuzzenv::fail("a failure escaped the router");
        }
        const bool mayLatch = rig.mayLatch(note);
        const QStringList& events = rig.input->events();
        for (qsizetype i = before; i < events.size(); ++i) {
            const QString& e = events[i];
            // The number given to mid() is the length of the prefix just matched, with its space;
            // changing one means changing the other. What remains is the key or button name.
            if (e.startsWith(QLatin1String("press "))) {
                keys.insert(e.mid(6));
            } else if (e.startsWith(QLatin1String("release "))) {
                keys.remove(e.mid(8));
            } else if (e.startsWith(QLatin1String("button-down "))) {
                buttons.insert(e.mid(12));
                // The newest press decides. If an ordinary click hits a button that was latched
                // before, the mark goes away, and the click then has to bring its own button-up.
                if (mayLatch)
                    latched.insert(e.mid(12));
                else
                    latched.remove(e.mid(12));
            } else if (e.startsWith(QLatin1String("button-up "))) {
                buttons.remove(e.mid(10));
                latched.remove(e.mid(10));
            }
        }
        // Keys are checked after each notification, since no action may carry a held key over to
        // the next. Buttons wait until the end of the input because a latched hold may span
        // several.
        if (!keys.isEmpty()) {
            std::fprintf(stderr, "held: %s\n", qPrintable(QStringList(keys.values()).join(", ")));
            fuzzenv::fail("a key was left held after a notification");
        }
    }
    for (const QString& b : buttons) {
        if (!latched.contains(b)) {
            std::fprintf(stderr, "held: %s\n", qPrintable(b));
            fuzzenv::fail("a mouse button was left held without a latched hold");
        }
    }
    return 0;
}
