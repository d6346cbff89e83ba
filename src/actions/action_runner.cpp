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

QString missing(const char* member, const char* where) {
    return QStringLiteral("Missing member '%1' in %2").arg(QLatin1String(member), QLatin1String(where));
}

// A member read as text: a string, or "" for null.  Anything else is an error.
Result<QString> member_text(const json& value, const char* member) {
    if (value.is_string())
        return Result<QString>::success(QString::fromStdString(value.get<std::string>()));
    if (value.is_null())
        return Result<QString>::success(QString());
    return Result<QString>::failure(QStringLiteral("Invalid member '%1': expected a text, got %2")
                                        .arg(QLatin1String(member), QString::fromStdString(value.dump())));
}

// Strict read: the member must be present.
Result<QString> required_text(const json& record, const char* member, const char* where) {
    auto it = record.find(member);
    if (it == record.end())
        return Result<QString>::failure(missing(member, where));
    return member_text(*it, member);
}

// Lenient read: an absent member is "".
Result<QString> optional_text(const json& record, const char* member) {
    auto it = record.find(member);
    if (it == record.end())
        return Result<QString>::success(QString());
    return member_text(*it, member);
}

const json* member_or_null(const json& record, const char* member) {
    auto it = record.find(member);
    return it == record.end() ? nullptr : &*it;
}

constexpr const char kRecord[] = "the gesture setting record";
constexpr const char kStep[] = "a macro step";

} // namespace

ActionRunner::ActionRunner(ProfileAccessor profile, HostInput& input, MouseController& mouse, MediaController& media,
                           VolumeController& volume, DesktopOpener& opener, Sleeper sleep)
    : m_profile(std::move(profile)), m_input(input), m_mouse(mouse), m_media(media), m_volume(volume), m_opener(opener),
      m_sleep(std::move(sleep)) {}

Result<void> ActionRunner::runGesture(const QString& settingKey) {
    const json* profile = m_profile ? m_profile() : nullptr;
    const json* app = m_override ? m_override() : nullptr;
    const json* record = gestureRecord(profile, app, settingKey.toStdString());
    if (!record)
        return Result<void>::success(); // no record (a null one included): nothing to run
    return runRecord(*record);
}

Result<void> ActionRunner::runRecord(const json& record) {
    if (!record.is_object())
        return Result<void>::failure(
            QStringLiteral("Invalid gesture setting record: %1").arg(QString::fromStdString(record.dump())));
    auto it = record.find("selected");
    if (it == record.end())
        return Result<void>::failure(missing("selected", kRecord));
    if (!it->is_string())
        return Result<void>::success(); // not one of the kinds: nothing to run
    const std::string selected = it->get<std::string>();

    if (selected == "radioKeyboard") {
        const auto keys = required_text(record, "keySequence", kRecord);
        if (!keys)
            return Result<void>::failure(keys.error());
        return runKeyEvent(*keys);
    }
    if (selected == "radioMouse") {
        const auto label = required_text(record, "mouseAction", kRecord);
        if (!label)
            return Result<void>::failure(label.error());
        const json* x = member_or_null(record, "x");
        if (!x)
            return Result<void>::failure(missing("x", kRecord));
        const json* y = member_or_null(record, "y");
        if (!y)
            return Result<void>::failure(missing("y", kRecord));
        return runMouseEvent(*label, x, y);
    }
    if (selected == "radioOpenApp") {
        const auto path = required_text(record, "filePath", kRecord);
        if (!path)
            return Result<void>::failure(path.error());
        runOpenApp(*path);
        return Result<void>::success();
    }
    if (selected == "radioMediaControls") {
        const auto action = required_text(record, "action", kRecord);
        if (!action)
            return Result<void>::failure(action.error());
        return runMediaControls(*action);
    }
    if (selected == "radioMacro") {
        auto macros = record.find("macros");
        if (macros == record.end())
            return Result<void>::failure(missing("macros", kRecord));
        return runMacro(*macros);
    }
    return Result<void>::success(); // "radioDisable" and anything else
}

Result<void> ActionRunner::runKeyEvent(const QString& keySequence) {
    return varek::runKeyEvent(m_input, keySequence, m_sleep);
}

Result<void> ActionRunner::runMouseEvent(const QString& mouseAction, const json* x, const json* y) {
    return m_mouse.runMouseEvent(mouseAction, x, y);
}

void ActionRunner::runOpenApp(const QString& filePath) {
    varek::runOpenApp(m_opener, filePath);
}

Result<void> ActionRunner::runMediaControls(const QString& action) {
    if (action == QLatin1String(MEDIA_PLAY_PAUSE))
        return m_media.play_pause();
    if (action == QLatin1String(MEDIA_NEXT_TRACK))
        return m_media.next_track();
    if (action == QLatin1String(MEDIA_PREVIOUS_TRACK))
        return m_media.previous_track();
    if (action == QLatin1String(MEDIA_VOLUME_UP)) {
        m_volume.volume_up();
        return Result<void>::success();
    }
    if (action == QLatin1String(MEDIA_VOLUME_DOWN)) {
        m_volume.volume_down();
        return Result<void>::success();
    }
    if (action == QLatin1String(MEDIA_TOGGLE_MUTE)) {
        m_volume.toggle_mute();
        return Result<void>::success();
    }
    if (action == QLatin1String(MEDIA_FAST_FWD) || action == QLatin1String("Forward"))
        return m_media.fast_forward();
    if (action == QLatin1String(MEDIA_BACK) || action == QLatin1String("BACK"))
        return m_media.ac_back();
    if (action == QLatin1String(MEDIA_HOME))
        return m_media.ac_home();
    if (action == QLatin1String(MEDIA_MENU))
        return m_media.ac_menu();
    return Result<void>::success();
}

Result<void> ActionRunner::runMacro(const json& macros) {
    if (macros.is_null() || !macros.is_array())
        return Result<void>::failure(QStringLiteral("Invalid member 'macros': expected a list of steps"));
    for (const json& step : macros) {
        if (!step.is_object())
            return Result<void>::failure(
                QStringLiteral("Invalid macro step: %1").arg(QString::fromStdString(step.dump())));
        auto typeIt = step.find("type");
        if (typeIt == step.end())
            return Result<void>::failure(missing("type", kStep));
        const auto type = member_text(*typeIt, "type");
        if (!type)
            return Result<void>::failure(type.error());

        if (*type == QLatin1String("Key Input")) {
            const auto keys = optional_text(step, "keySequence");
            if (!keys)
                return Result<void>::failure(keys.error());
            if (auto done = runKeyEvent(*keys); !done)
                return done;
        } else if (*type == QLatin1String("Media Controls")) {
            const auto action = required_text(step, "action", kStep);
            if (!action)
                return Result<void>::failure(action.error());
            if (auto done = runMediaControls(*action); !done)
                return done;
        } else if (*type == QLatin1String("Open App")) {
            const auto path = optional_text(step, "filePath");
            if (!path)
                return Result<void>::failure(path.error());
            runOpenApp(*path);
        } else if (*type == QLatin1String("Delay")) {
            const json* delay = member_or_null(step, "delay");
            const int ms = delay ? _clamp_firmware_delay_ms(*delay) : 0;
            if (ms > 0)
                m_sleep(ms);
        } else {
            QString label = *type;
            if (step.contains("mouseAction")) {
                const auto action = member_text(step["mouseAction"], "mouseAction");
                if (!action)
                    return Result<void>::failure(action.error());
                label = *action;
            }
            if (auto done = runMouseEvent(label, member_or_null(step, "x"), member_or_null(step, "y")); !done)
                return done;
        }
    }
    return Result<void>::success();
}

} // namespace varek
