/*
 * Runs the action stored for a gesture: runGesture finds the record, runRecord picks the kind from
 * "selected", and the run methods hand the work to the input, mouse, media, volume and opener
 * objects. A macro goes through the same run methods step by step. Errors travel back as a failed
 * Result with a readable text, while a record or media name that stands for nothing known counts
 * as success. JSON members are checked before use, since the records are stored data of no
 * guaranteed shape.
 */
#include "actions/action_runner.h"

#include "actionrules/macro_rules.h"
#include "actionrules/media_names.h"
#include "actions/mediacontroller.h"
#include "actions/mouse.h"
#include "actions/opener.h"
#include "actions/record_rule.h"
#include "actions/volumecontroller.h"

namespace varek {

namespace {

using json = nlohmann::ordered_json;

// Both texts go into one arg call, which fills the places in a single pass, so a percent sign
// inside an inserted text is not taken for another place.
QString missing(const char* member, const char* where) {
    return QStringLiteral("Missing member '%1' in %2").arg(QLatin1String(member), QLatin1String(where));
}

// A member read as text: a string, or "" for null.  Anything else is an error.
Result<QString> memberText(const json& value, const char* member) {
    if (value.is_string())
        return Result<QString>::success(QString::fromStdString(value.get<std::string>()));
    if (value.is_null())
        return Result<QString>::success(QString());
    return Result<QString>::failure(QStringLiteral("Invalid member '%1': expected a text, got %2")
                                        .arg(QLatin1String(member), QString::fromStdString(value.dump())));
}

// Strict read: the member must be present.
Result<QString> requiredText(const json& record, const char* member, const char* where) {
    auto it = record.find(member);
    if (it == record.end())
        return Result<QString>::failure(missing(member, where));
    return memberText(*it, member);
}

// Lenient read: an absent member is "".
Result<QString> optionalText(const json& record, const char* member) {
    auto it = record.find(member);
    if (it == record.end())
        return Result<QString>::success(QString());
    return memberText(*it, member);
}

// The pointer refers into the record itself, so it holds only while that record is alive and
// unchanged. A member that is present but null gives a pointer to a null value, not nullptr.
const json* memberOrNull(const json& record, const char* member) {
    auto it = record.find(member);
    return it == record.end() ? nullptr : &*it;
}

constexpr const char RECORD[] = "the gesture setting record";
constexpr const char STEP[] = "a macro step";

} // namespace

ActionRunner::ActionRunner(ProfileAccessor profile, HostInput& input, MouseController& mouse, MediaController& media,
                           VolumeController& volume, DesktopOpener& opener, Sleeper sleep)
    : m_profile(std::move(profile)), m_input(input), m_mouse(mouse), m_media(media), m_volume(volume), m_opener(opener),
      m_sleep(std::move(sleep)) {}

// An unset accessor counts as a null profile or override, and gestureRecord is given both. The
// record is run straight from the pointer it returns, without a copy, so the document behind it
// must stay in place until the action has finished.
Result<void> ActionRunner::runGesture(const QString& settingKey) {
    const json* profile = m_profile ? m_profile() : nullptr;
    const json* app = m_override ? m_override() : nullptr;
    const json* record = gestureRecord(profile, app, settingKey.toStdString());
    if (!record)
        return Result<void>::success(); // no record (a null one included): nothing to run
    return runRecord(*record);
}

// Each kind checks the members it needs before it acts, so a record with a missing member fails
// without having sent anything.
Result<void> ActionRunner::runRecord(const json& record) {
    if (!record.is_object())
        return Result<void>::failure(
            QStringLiteral("Invalid gesture setting record: %1").arg(QString::fromStdString(record.dump())));
    auto it = record.find("selected");
    if (it == record.end())
        return Result<void>::failure(missing("selected", RECORD));
    if (!it->is_string())
        return Result<void>::success(); // not one of the kinds: nothing to run
    const std::string selected = it->get<std::string>();

    if (selected == "radioKeyboard") {
        const auto keys = requiredText(record, "keySequence", RECORD);
        if (!keys)
            return Result<void>::failure(keys.error());
        return runKeyEvent(*keys);
    }
    if (selected == "radioMouse") {
        const auto label = requiredText(record, "mouseAction", RECORD);
        if (!label)
            return Result<void>::failure(label.error());
        // Only presence is checked for x and y. Their values go on as raw JSON, so a null or a
        // text is left for the mouse controller to judge.
        const json* x = memberOrNull(record, "x");
        if (!x)
            return Result<void>::failure(missing("x", RECORD));
        const json* y = memberOrNull(record, "y");
        if (!y)
            return Result<void>::failure(missing("y", RECORD));
        return runMouseEvent(*label, x, y);
    }
    if (selected == "radioOpenApp") {
        const auto path = requiredText(record, "filePath", RECORD);
        if (!path)
            return Result<void>::failure(path.error());
        // Opening an application yields no result here, so this kind succeeds once the path has
        // been read.
        runOpenApp(*path);
        return Result<void>::success();
    }
    if (selected == "radioMediaControls") {
        const auto action = requiredText(record, "action", RECORD);
        if (!action)
            return Result<void>::failure(action.error());
        return runMediaControls(*action);
    }
    if (selected == "radioMacro") {
        auto macros = record.find("macros");
        if (macros == record.end())
            return Result<void>::failure(missing("macros", RECORD));
        return runMacro(*macros);
    }
    return Result<void>::success(); // "radioDisable" and anything else
}

Result<void> ActionRunner::runKeyEvent(const QString& keySequence) {
    // The qualified name is needed: inside the class the plain name finds the member, which hides
    // the free function.
    return varek::runKeyEvent(m_input, keySequence, m_sleep);
}

Result<void> ActionRunner::runMouseEvent(const QString& mouseAction, const json* x, const json* y) {
    return m_mouse.runMouseEvent(mouseAction, x, y);
}

void ActionRunner::runOpenApp(const QString& filePath) {
    varek::runOpenApp(m_opener, filePath);
}

// Names are compared as given, without migrateMediaActionName. The volume branches report success
// whatever happens, while the media branches pass on the controller's own result.
Result<void> ActionRunner::runMediaControls(const QString& action) {
    if (action == QLatin1String(MEDIA_PLAY_PAUSE))
        return m_media.playPause();
    if (action == QLatin1String(MEDIA_NEXT_TRACK))
        return m_media.nextTrack();
    if (action == QLatin1String(MEDIA_PREVIOUS_TRACK))
        return m_media.previousTrack();
    if (action == QLatin1String(MEDIA_VOLUME_UP)) {
        m_volume.volumeUp();
        return Result<void>::success();
    }
    if (action == QLatin1String(MEDIA_VOLUME_DOWN)) {
        m_volume.volumeDown();
        return Result<void>::success();
    }
    if (action == QLatin1String(MEDIA_TOGGLE_MUTE)) {
        m_volume.toggleMute();
        return Result<void>::success();
    }
    // Two legacy spellings, here and in the next branch, are accepted beside the current names.
    if (action == QLatin1String(MEDIA_FAST_FWD) || action == QLatin1String("Forward"))
        return m_media.fastForward();
    if (action == QLatin1String(MEDIA_BACK) || action == QLatin1String("BACK"))
        return m_media.acBack();
    if (action == QLatin1String(MEDIA_HOME))
        return m_media.acHome();
    if (action == QLatin1String(MEDIA_MENU))
        return m_media.acMenu();
    // An unknown name does nothing and still succeeds, so a macro carries on with its next step.
    return Result<void>::success();
}

// Steps run in list order and the first failure ends the macro. Steps are checked one at a time as
// they are reached, so with a bad second step of three the first has already taken effect and the
// third is not run. An empty list succeeds.
Result<void> ActionRunner::runMacro(const json& macros) {
    if (macros.is_null() || !macros.is_array())
        return Result<void>::failure(QStringLiteral("Invalid member 'macros': expected a list of steps"));
    for (const json& step : macros) {
        if (!step.is_object())
            return Result<void>::failure(
                QStringLiteral("Invalid macro step: %1").arg(QString::fromStdString(step.dump())));
        auto typeIt = step.find("type");
        if (typeIt == step.end())
            return Result<void>::failure(missing("type", STEP));
        // A null type reads as an empty text and so ends up in the mouse branch below.
        const auto type = memberText(*typeIt, "type");
        if (!type)
            return Result<void>::failure(type.error());

        if (*type == QLatin1String("Key Input")) {
            // Read leniently, unlike the same member of a gesture record: a step without
            // keySequence passes on an empty text.
            const auto keys = optionalText(step, "keySequence");
            if (!keys)
                return Result<void>::failure(keys.error());
            if (auto done = runKeyEvent(*keys); !done)
                return done;
        } else if (*type == QLatin1String("Media Controls")) {
            const auto action = requiredText(step, "action", STEP);
            if (!action)
                return Result<void>::failure(action.error());
            if (auto done = runMediaControls(*action); !done)
                return done;
        } else if (*type == QLatin1String("Open App")) {
            const auto path = optionalText(step, "filePath");
            if (!path)
                return Result<void>::failure(path.error());
            runOpenApp(*path);
        } else if (*type == QLatin1String("Delay")) {
            // The number 5000 waits 1000 ms, 250.9 waits 250, and the text "250.9" converts to 0.
            // For 0 or an absent delay the sleeper is not called.
            const json* delay = memberOrNull(step, "delay");
            const int ms = delay ? clampFirmwareDelayMs(*delay) : 0;
            if (ms > 0)
                m_sleep(ms);
        } else {
            // Every other type is taken as a mouse label, so a step may name its action in "type"
            // alone. A mouseAction that is present wins, even a null one, which gives an empty
            // label.
            QString label = *type;
            if (step.contains("mouseAction")) {
                // The contains test must come first, because indexing a const object with an
                // absent key is undefined.
                const auto action = memberText(step["mouseAction"], "mouseAction");
                if (!action)
                    return Result<void>::failure(action.error());
                label = *action;
            }
            // Here x and y may be absent, which reaches the mouse controller as nullptr, whereas
            // runRecord insists on both.
            if (auto done = runMouseEvent(label, memberOrNull(step, "x"), memberOrNull(step, "y")); !done)
                return done;
        }
    }
    return Result<void>::success();
}

} // namespace varek
