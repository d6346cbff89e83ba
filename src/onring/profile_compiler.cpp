/*
 * Compiles a JSON profile into the ring's binary image: a four-byte header followed by one entry
 * per gesture. jsonToBinaryProfile walks the members, encodeRecord chooses an encoding from the
 * record's "selected" value, and the step helpers append bytes to a payload while the number of
 * steps is counted beside it. What cannot be encoded is left out, usually with a logged warning,
 * so a bad record or macro step does not stop the rest from being compiled.
 */
#include "onring/profile_compiler.h"

#include "actionrules/macro_rules.h"
#include "actionrules/mouse_labels.h"
#include "actionrules/shortcut_rules.h"
#include "protocol/gestures.h"
#include "protocol/log.h"
#include "protocol/opcodes.h"

namespace varek {

using json = nlohmann::ordered_json;

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// A string member, or "" when absent or not a string.
QString stringMember(const json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return QString();
    return qs(it->get<std::string>());
}

// An absent member counts as 0; a present one of whatever type is left to jsonToInt.
long long intMember(const json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end())
        return 0;
    return jsonToInt(*it);
}

QByteArray consumerStep(uint16_t code) {
    QByteArray step;
    step.append(char(STEP_CONSUMER));
    putU16le(step, code);
    return step;
}

// The steps of one mouse label (snap or not), appended to `payload`; returns
// how many.  `x`/`y` are read only for "Mouse Move".
int appendMouseLabelSteps(QByteArray& payload, const QString& rawLabel, const json& holder) {
    const QString label = normalizeMouseActionLabel(rawLabel);
    long long x = 0, y = 0;
    if (label == QLatin1String(MOUSE_MOVE_ACTION)) {
        x = intMember(holder, "x");
        y = intMember(holder, "y");
    }
    return appendProfileMouseActionSteps(payload, label, x, y);
}

// Number of STEP_MOUSE steps a non-snap label writes.
int mouseLabelStepCount(const QString& rawLabel) {
    // These counts must match what appendProfileMouseActionSteps returns for the same label, since
    // encodeMacro uses them to check for room before anything is written.
    const QString label = normalizeMouseActionLabel(rawLabel);
    if (isMouseSnapLabel(label))
        return 1;
    return MOUSE_CLICK_ACTIONS.contains(label) ? 2 : 1;
}

// The bytes of one entry and the number of steps they hold. Steps differ in length, so the count
// cannot be derived from the payload size; zero steps means there is nothing to store.
struct Encoded {
    QByteArray payload;
    int steps = 0;
};

Encoded encodeMacro(const json& macros, const QString& actionName) {
    Encoded out;
    const QString truncation = QStringLiteral("WARNING: Macro in %1 exceeds %2 steps; truncating for flash")
                                   .arg(actionName)
                                   .arg(MAX_PROFILE_MACRO_STEPS);
    for (const json& step : macros) {
        // Tested before the step is looked at, so once the limit is reached any further element,
        // even one that would be skipped, logs the truncation and ends the macro.
        if (out.steps >= MAX_PROFILE_MACRO_STEPS) {
            logLine(truncation);
            break;
        }
        if (!step.is_object())
            continue;
        const QString type = stringMember(step, "type");
        if (type == QLatin1String("Key Input")) {
            const QString seq = stringMember(step, "keySequence");
            if (seq.isEmpty())
                continue;
            const auto encoded = encodeKeySequenceStep(seq);
            if (!encoded) {
                logLine(QStringLiteral("WARNING: Invalid key sequence in macro for %1, skipping step").arg(actionName));
                continue;
            }
            out.payload.append(*encoded);
            out.steps += 1;
        } else if (type == QLatin1String("Media Controls")) {
            const QString action = stringMember(step, "action");
            const auto code = profileConsumerCodeForAction(action);
            if (!code) {
                logLine(QStringLiteral("WARNING: Unknown media action '%1' in macro for %2, skipping step")
                            .arg(action, actionName));
                continue;
            }
            out.payload.append(consumerStep(*code));
            out.steps += 1;
        } else if (type == QLatin1String("Delay")) {
            // An out-of-range delay is stored with the clamped value rather than dropped, and the
            // warning appears only when clamping changed it. A missing "delay" is read as 0 and
            // then clamped like any other.
            const long long raw = intMember(step, "delay");
            const int ms = clampFirmwareDelayMs(raw);
            if (ms != raw) {
                logLine(QStringLiteral("WARNING: Delay %1 ms in %2 was clamped to %3 ms for firmware flash")
                            .arg(raw)
                            .arg(actionName)
                            .arg(ms));
            }
            out.payload.append(char(STEP_DELAY));
            putU16le(out.payload, unsigned(ms));
            out.steps += 1;
        } else if (type == QLatin1String("Open App")) {
            logLine(QStringLiteral("WARNING: Open App steps are not stored on the ring (%1); skipping step")
                        .arg(actionName));
        } else {
            // Every remaining type is treated as a mouse step. "mouseAction" wins when present,
            // otherwise the type text itself serves as the label.
            const QString label = step.contains("mouseAction") ? stringMember(step, "mouseAction") : type;
            const int needed = mouseLabelStepCount(label);
            // A click takes two steps, so with one slot left it is not started; otherwise its
            // press would be stored without the release. Stopping here, instead of trying later
            // one-step elements, keeps the stored macro an unbroken beginning of the original.
            if (out.steps + needed > MAX_PROFILE_MACRO_STEPS) {
                logLine(truncation);
                break;
            }
            out.steps += appendMouseLabelSteps(out.payload, label, step);
        }
    }
    return out;
}

// Returns an Encoded with zero steps for a record that is not an object, has an unknown "selected"
// value or lacks usable content; the caller then writes no entry for it.
Encoded encodeRecord(const json& record, const QString& actionName) {
    Encoded out;
    if (!record.is_object())
        return out;
    const QString selected = stringMember(record, "selected");
    if (selected == QLatin1String("radioKeyboard")) {
        const QString seq = stringMember(record, "keySequence");
        if (seq.isEmpty())
            return out;
        const auto encoded = encodeKeySequenceStep(seq);
        if (!encoded) {
            logLine(QStringLiteral("WARNING: Invalid keyboard shortcut '%1' in %2, skipping").arg(seq, actionName));
            return out;
        }
        out.payload = *encoded;
        out.steps = 1;
    } else if (selected == QLatin1String("radioMediaControls")) {
        const QString action = stringMember(record, "action");
        if (action.isEmpty())
            return out;
        const auto code = profileConsumerCodeForAction(action);
        if (!code) {
            logLine(QStringLiteral("WARNING: Unknown media action '%1' in %2, skipping").arg(action, actionName));
            return out;
        }
        out.payload = consumerStep(*code);
        out.steps = 1;
    } else if (selected == QLatin1String("radioMouse")) {
        // There is no test for an empty label here: every path of the mouse encoder writes at
        // least one step, so a mouse record always yields an entry.
        out.steps = appendMouseLabelSteps(out.payload, stringMember(record, "mouseAction"), record);
    } else if (selected == QLatin1String("radioMacro")) {
        const auto it = record.find("macros");
        if (it == record.end() || !it->is_array() || it->empty())
            return out;
        // The result can still have zero steps, when each element of the macro was skipped.
        out = encodeMacro(*it, actionName);
    }
    return out;
}

} // namespace

// Saturates instead of wrapping: 200 becomes 127, whereas a plain cast to a signed byte would give
// -56 and reverse the movement.
int clampInt8(long long value) {
    if (value < -128)
        return -128;
    if (value > 127)
        return 127;
    return int(value);
}

// Writes six bytes, the last always zero. Buttons are a bit mask, so they are masked to the low
// byte, while the movements are clamped: a dx of 300 is stored as 127 and the remainder is not
// spread over further steps.
void appendProfileStepMouse(QByteArray& payload, long long buttons, long long dx, long long dy, long long wheel) {
    payload.append(char(STEP_MOUSE));
    payload.append(char(buttons & 0xFF));
    payload.append(char(clampInt8(dx)));
    payload.append(char(clampInt8(dy)));
    payload.append(char(clampInt8(wheel)));
    payload.append(char(0));
}

// Returns the number of steps appended, which callers must add to their count. The label is
// normalized here, so a raw one may be passed.
int appendProfileMouseActionSteps(QByteArray& payload, const QString& label, long long x, long long y) {
    const QString norm = normalizeMouseActionLabel(label);
    if (const auto target = mouseSnapTargetForLabel(norm)) {
        payload.append(packStepMouseSnap(*target));
        return 1;
    }
    if (norm == QLatin1String(MOUSE_MOVE_ACTION)) {
        appendProfileStepMouse(payload, 0, x, y, 0);
        return 1;
    }
    if (MOUSE_CLICK_ACTIONS.contains(norm)) {
        // A click is a press followed by an all-zero step that releases the buttons.
        appendProfileStepMouse(payload, buttonsFromMouseActionLabel(norm), 0, 0, 0);
        appendProfileStepMouse(payload, 0, 0, 0, 0);
        return 2;
    }
    if (MOUSE_PRESS_ACTIONS.contains(norm)) {
        // Only the press is written; the release has to come from a later step.
        appendProfileStepMouse(payload, buttonsFromMouseActionLabel(norm), 0, 0, 0);
        return 1;
    }
    // "Release All Mouse Buttons" and any other label: an all-zero step.
    appendProfileStepMouse(payload, 0, 0, 0, 0);
    return 1;
}

QByteArray packStepMouseSnap(long long target) {
    QByteArray step;
    step.append(char(STEP_MOUSE_SNAP));
    step.append(char(target & 0xFF));
    return step;
}

// Gives a three-byte step: the step code, a modifier mask and a key code. For a modifier, another
// modifier and a letter, the mask combines the first two and the code is the letter's; a sequence
// of modifiers alone keeps code 0.
std::optional<QByteArray> encodeKeySequenceStep(const QString& keySequence) {
    const QStringList parts = keySequenceParts(keySequence);
    const KeySequenceCheck check = validateKeySequenceForNormalShortcut(keySequence);
    if (!check.ok) {
        logLine(QStringLiteral("WARNING: Invalid key sequence '%1': %2").arg(keySequence, check.message));
        return std::nullopt;
    }
    uint8_t mask = 0;
    uint8_t code = 0;
    // Stays true for an empty list, so parts.last() below is reached only when there is at least
    // one part.
    bool allModifiers = true;
    for (const QString& part : parts)
        allModifiers = allModifiers && isModifierToken(part);
    if (allModifiers) {
        for (const QString& part : parts)
            mask |= profileModifierBit(part);
    } else {
        const QString key = parts.last();
        if (isModifierToken(key)) {
            logLine(QStringLiteral("WARNING: Invalid key sequence '%1': final key is a modifier").arg(keySequence));
            return std::nullopt;
        }
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            mask |= profileModifierBit(parts.at(i));
        const auto found = profileKeyCodeForName(key);
        if (!found) {
            logLine(QStringLiteral("WARNING: Unknown key '%1', skipping").arg(key));
            return std::nullopt;
        }
        code = *found;
    }
    QByteArray step;
    step.append(char(STEP_KEY));
    step.append(char(mask));
    step.append(char(code));
    return step;
}

QByteArray jsonToBinaryProfile(const nlohmann::ordered_json& profile) {
    // Collected apart from the header, because the header holds the entry count, which is known
    // only after the loop.
    QByteArray entries;
    int entryCount = 0;
    if (profile.is_object()) {
        // The ordered JSON type keeps insertion order, so entries appear in the image in the order
        // the profile lists them.
        for (auto it = profile.begin(); it != profile.end(); ++it) {
            const QString actionName = qs(it.key());
            const auto gesture = gestureCodeForKey(actionName);
            if (!gesture) {
                logLine(QStringLiteral("WARNING: Unknown action %1, skipping").arg(actionName));
                continue;
            }
            const Encoded encoded = encodeRecord(it.value(), actionName);
            // Skipped records must not raise entryCount, or the header would announce more entries
            // than follow.
            if (encoded.steps <= 0 || encoded.payload.isEmpty())
                continue;
            entries.append(char(*gesture));
            entries.append(char(encoded.steps));
            // The payload size lets a reader step to the next entry without decoding the steps. An
            // entry for one keyboard shortcut has step count 1 and size 3.
            putU16le(entries, unsigned(encoded.payload.size()));
            entries.append(encoded.payload);
            ++entryCount;
        }
    }
    // With nothing to store the result is an empty array, not a header with a zero count, so
    // callers can test for emptiness.
    if (entryCount == 0) {
        logLine(QStringLiteral("WARNING: Profile has no valid entries"));
        return QByteArray();
    }
    QByteArray image;
    image.append(char(PROFILE_VERSION_CURRENT));
    image.append(char(0));
    image.append(char(entryCount));
    image.append(char(0));
    image.append(entries);
    logLine(QStringLiteral("Converted %1 entries to binary profile (%2 bytes)").arg(entryCount).arg(image.size()));
    return image;
}

} // namespace varek
