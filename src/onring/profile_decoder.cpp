/*
 * Turns the raw bytes of a profile image into a settings profile, and can also print those bytes
 * as a structure listing. Decoding runs in layers: decodeImage walks the entries, decodePayload
 * turns one payload into step objects, collapseMouseClickPressRelease merges press and release
 * pairs, and buildRecord picks the record form for what is left. The listing walks the bytes
 * separately but shares the length helpers. No state is kept between calls. An entry's payload
 * length, not its steps, decides where the next entry starts, so a damaged payload costs only its
 * own remaining steps.
 */
#include "onring/profile_decoder.h"

#include "actionrules/mouse_labels.h"
#include "onring/profile_format.h"
#include "protocol/gestures.h"
#include "protocol/log.h"
#include "protocol/opcodes.h"

#include <exception>

namespace varek {

using json = nlohmann::ordered_json;

namespace {

// Only printed in the closing report; nothing here stores a profile under this name.
constexpr const char RING_SNAPSHOT[] = "Ring Snapshot";

std::string ss(const QString& s) {
    return s.toStdString();
}

// Reads the byte as two's complement: 0x7F is 127 and 0xFE is -2. Motion and wheel bytes need
// this, while button bits stay unsigned.
int s8(uint8_t b) {
    return static_cast<int8_t>(b);
}

QString stepLabel(const json& step) {
    return normalizeMouseActionLabel(mouseLabelOfMacroStep(step));
}

// A missing key, a string or a fraction such as 1.5 gives 0, so get() is reached only for integers
// and cannot throw a type error.
long long intOr0(const json& step, const char* key) {
    const auto it = step.find(key);
    if (it == step.end() || !it->is_number_integer())
        return 0;
    return it->get<long long>();
}

// The label is stored twice because buildRecord sorts steps by "type" but copies "mouseAction"
// into a single-action record; a macro keeps the step object as it is, with both.
json mouseStep(const QString& label, int x, int y) {
    json step = json::object();
    step["type"] = ss(label);
    step["mouseAction"] = ss(label);
    step["x"] = x;
    step["y"] = y;
    return step;
}

// A mouse body (4 or 5 bytes) at `body`: the step and its printed text.
json mouseBodyStep(const QByteArray& d, int body, QString* text) {
    // The caller must have made sure that four bytes are present. A fifth byte is not read here;
    // it matters only for the distance to the next step.
    const uint8_t buttons = byteAt(d, body);
    const int dx = s8(byteAt(d, body + 1));
    const int dy = s8(byteAt(d, body + 2));
    const int wheel = s8(byteAt(d, body + 3));
    const QString label = mouseActionLabelFromButtons(buttons, dx, dy, wheel);
    // Only a move keeps its motion in the step. With any other label x and y become 0, so a
    // decoded press or release passes the no-motion test when clicks are merged; the printed text
    // still shows the raw dx and dy.
    const bool move = label == QLatin1String(MOUSE_MOVE_ACTION);
    *text = QStringLiteral("%1 at (%2, %3)").arg(label).arg(dx).arg(dy);
    return mouseStep(label, move ? dx : 0, move ? dy : 0);
}

// The counts differ when decoding stops early: a key step followed by an unknown opcode gives read
// 2, decoded 1 and one element in steps.
struct PayloadResult {
    json steps = json::array();
    int read = 0;    // steps counted as their opcode was read, the failing one included
    int decoded = 0; // steps decoded, before clicks are merged
};

// Decodes the steps of one payload [start, end).
PayloadResult decodePayload(const QByteArray& d, int start, int end) {
    PayloadResult out;
    int pos = start;
    int n = 0;
    auto say = [&n](const QString& text) { logLine(QStringLiteral("  -> Step %1: %2").arg(n).arg(text)); };
    // Each pass either breaks or moves pos on by at least 2 bytes, so the loop ends on any input.
    // Steps decoded before a break are kept.
    while (pos < end) {
        const uint8_t op = byteAt(d, pos);
        ++n;
        out.read = n;
        if (op == STEP_KEY || op == STEP_CONSUMER || op == STEP_DELAY) {
            // These three steps are an opcode and two operand bytes. With pos 10 and end 12 only
            // one operand byte is left (12 - 11 = 1), so the step is truncated even if the image
            // itself goes on with another entry.
            if (end - (pos + 1) < 2) {
                say(op == STEP_KEY        ? QStringLiteral("Truncated KEY")
                    : op == STEP_CONSUMER ? QStringLiteral("Truncated CONSUMER")
                                          : QStringLiteral("Truncated DELAY"));
                break;
            }
            json step = json::object();
            if (op == STEP_KEY) {
                const QString seq = keySequenceFromStep(byteAt(d, pos + 1), byteAt(d, pos + 2));
                step["type"] = "Key Input";
                step["keySequence"] = ss(seq);
                say(QStringLiteral("Keyboard: ") + seq);
            } else if (op == STEP_CONSUMER) {
                const QString action = profileMediaActionForCode(u16leAt(d, pos + 1));
                step["type"] = "Media Controls";
                step["action"] = ss(action);
                say(QStringLiteral("Media: ") + action);
            } else {
                const int ms = u16leAt(d, pos + 1);
                step["type"] = "Delay";
                step["delay"] = ms;
                say(QStringLiteral("Delay: %1ms").arg(ms));
            }
            out.steps.push_back(std::move(step));
            ++out.decoded;
            pos += 3;
        } else if (op == STEP_MOUSE || op == STEP_STYLUS || op == 0) {
            // A 0 where an opcode belongs is the first body byte of a mouse
            // step whose opcode went missing: read the body from there.
            const bool resync = op == 0;
            // A resync has no opcode byte to step over. For a 5-byte body and pos 20, a normal
            // step has its body at 21 and the next step at 26; a resync has its body at 20 and the
            // next step at 25.
            const int body = resync ? pos : pos + 1;
            const int len = mouseStepBodyLen(d, body, end);
            if (len == 0 || body + len > end) {
                say(resync ? QStringLiteral("Truncated MOUSE (resync)") : QStringLiteral("Truncated MOUSE"));
                break;
            }
            QString text;
            out.steps.push_back(mouseBodyStep(d, body, &text));
            ++out.decoded;
            say((resync ? QStringLiteral("Mouse (resync): ") : QStringLiteral("Mouse: ")) + text);
            pos = body + len;
        } else if (op == STEP_MOUSE_SNAP) {
            const auto snap = consumeStepMouseSnapPayload(d, pos + 1, end);
            if (!snap) {
                say(QStringLiteral("Truncated MOUSE_SNAP"));
                break;
            }
            // An unknown target still gives a step, so the record shows that something was stored
            // there: target 9 becomes "Snap Cursor (unknown 9)".
            const QString label = mouseSnapLabelForTarget(snap->target)
                                      .value_or(QStringLiteral("Snap Cursor (unknown %1)").arg(snap->target));
            out.steps.push_back(mouseStep(label, 0, 0));
            ++out.decoded;
            say(QStringLiteral("Mouse snap: ") + label);
            pos += 1 + snap->consumed;
        } else {
            // The length of an unknown step cannot be told, so there is no position from which to
            // go on within this payload.
            say(QStringLiteral("Unknown step type %1, stopping payload parse").arg(profileHex2(op)));
            break;
        }
    }
    return out;
}

// The gesture setting record of a payload's merged steps, or nothing.
std::optional<json> buildRecord(const json& steps) {
    if (steps.empty())
        return std::nullopt;
    json record = json::object();
    // A lone step is stored in the plain form for its kind. This is why clicks must be merged
    // first: a press and its release count as two steps and would otherwise end up as a macro.
    if (steps.size() == 1) {
        const json& step = steps.front();
        const auto type = step.value("type", std::string());
        if (type == "Key Input") {
            record["selected"] = "radioKeyboard";
            record["keySequence"] = step.value("keySequence", std::string());
            return record;
        }
        if (type == "Media Controls") {
            record["selected"] = "radioMediaControls";
            record["action"] = step.value("action", std::string());
            return record;
        }
        // A lone delay has no plain form, so it is kept out here and falls through to a macro of
        // one step, as does any other step that matches none of the three forms.
        if (type != "Delay" && isMouseOrSnapMacroDict(step)) {
            record["selected"] = "radioMouse";
            record["mouseAction"] = step.value("mouseAction", type);
            record["x"] = intOr0(step, "x");
            record["y"] = intOr0(step, "y");
            return record;
        }
    }
    record["selected"] = "radioMacro";
    record["macros"] = steps;
    return record;
}

// The caller must have checked that the header is present. The entry count in it is printed but
// does not bound the walk; the image size and PROFILE_MAX_ENTRIES_WALKED do.
json decodeImage(const QByteArray& data, const json& previous) {
    const int size = int(data.size());
    logLine(QString());
    logLine(QStringLiteral("=== Updating settings.json from profile ==="));
    logLine(QStringLiteral("Entry count: %1").arg(byteAt(data, 2)));

    json profile = json::object();
    int offset = PROFILE_HEADER_SIZE;
    int walked = 0;
    while (offset < size && walked < PROFILE_MAX_ENTRIES_WALKED) {
        // Leftover bytes too few for an entry header end the walk without a warning.
        if (size - offset < PROFILE_ENTRY_HEADER_SIZE)
            break;
        const uint8_t gesture = byteAt(data, offset);
        const int stepCount = byteAt(data, offset + 1);
        const int payloadLength = u16leAt(data, offset + 2);
        // Without a plausible length the start of the next entry cannot be found, so the walk
        // stops here. Entries decoded so far are still returned.
        if (stepCount > MAX_PROFILE_MACRO_STEPS || payloadLength > PROFILE_MAX_PAYLOAD_LENGTH) {
            logLine(QStringLiteral("WARNING: Invalid entry at offset %1, stopping").arg(offset));
            break;
        }
        const int start = offset + PROFILE_ENTRY_HEADER_SIZE;
        const int end = start + payloadLength;
        if (end > size) {
            logLine(QStringLiteral("WARNING: Payload extends beyond profile data"));
            break;
        }
        // Both move on before the first continue, so a skipped entry also counts towards the limit
        // and the next pass starts at the following entry instead of reading this one again.
        ++walked;
        offset = end;

        const auto key = gestureKeyForCode(gesture);
        if (!key) {
            logLine(QStringLiteral("WARNING: Unknown gesture opcode %1, skipping").arg(gesture));
            continue;
        }
        logLine(QStringLiteral("Processing %1 (opcode %2)").arg(*key).arg(gesture));
        const PayloadResult decoded = decodePayload(data, start, end);
        const json merged = collapseMouseClickPressRelease(decoded.steps);
        // The header is compared with the opcodes read, not with the merged steps: press, release
        // and delay under a step count of 3 give two merged steps but no note. The note is also
        // left out when nothing was decoded, as the entry is then skipped with its own line.
        if (decoded.read != stepCount && decoded.decoded > 0) {
            logLine(
                QStringLiteral("  -> NOTE: Header step_count=%1 vs parsed steps=%2").arg(stepCount).arg(decoded.read));
        }
        auto record = buildRecord(merged);
        if (!record) {
            logLine(QStringLiteral("  -> No valid steps found, skipping"));
            continue;
        }
        const std::string k = ss(*key);
        // Entries in the image have no field for an alias, so without this copy a readback would
        // lose the names held in the settings. The type checks let a malformed old snapshot pass
        // without an exception.
        if (previous.is_object()) {
            const auto prev = previous.find(k);
            if (prev != previous.end() && prev->is_object()) {
                const auto alias = prev->find("gestureAlias");
                if (alias != prev->end() && alias->is_string() && !alias->get<std::string>().empty())
                    (*record)["gestureAlias"] = *alias;
            }
        }
        // If a gesture occurs twice, the later entry that yields a record replaces the earlier
        // one; a later entry without steps leaves it in place.
        profile[k] = std::move(*record);
    }
    return profile;
}

} // namespace

int mouseStepBodyLen(const QByteArray& data, int start, int end) {
    const int remaining = end - start;
    if (remaining < 4)
        return 0;
    if (remaining == 4)
        return 4;
    // A 4-byte body would leave a single byte here, too short for any step, so the fifth byte is
    // taken as part of this body.
    if (remaining == 5)
        return 5;
    // This works only while the fifth byte of a full body is not an opcode value; the reserved 0
    // is what a full body carries there. If the byte were an opcode, the next step would be read
    // one byte early.
    return isProfileStepOpcode(byteAt(data, start + 4)) ? 4 : 5;
}

std::optional<SnapTarget> consumeStepMouseSnapPayload(const QByteArray& data, int start, int end) {
    const int remaining = end - start;
    if (remaining <= 0)
        return std::nullopt;
    // Looking at the next byte keeps a one-byte target from swallowing the following step: in 02
    // 06 01 the target is 2 with one byte used, and the 06 opens another snap step.
    if (remaining == 1 || isProfileStepOpcode(byteAt(data, start + 1)))
        return SnapTarget{byteAt(data, start), 1};
    return SnapTarget{u16leAt(data, start), 2};
}

// Works on a copy and leaves other steps in order: left press, release, delay becomes left click,
// delay. A press, delay, release sequence stays as three steps, since only direct neighbours are
// joined. Input that is not an array gives an empty array.
nlohmann::ordered_json collapseMouseClickPressRelease(const nlohmann::ordered_json& steps) {
    json out = json::array();
    if (!steps.is_array())
        return out;
    auto clickFor = [](const QString& press) -> const char* {
        if (press == QLatin1String(MOUSE_LEFT_DOWN_ACTION))
            return MOUSE_LEFT_CLICK_ACTION;
        if (press == QLatin1String(MOUSE_RIGHT_DOWN_ACTION))
            return MOUSE_RIGHT_CLICK_ACTION;
        if (press == QLatin1String(MOUSE_MIDDLE_DOWN_ACTION))
            return MOUSE_MIDDLE_CLICK_ACTION;
        return nullptr;
    };
    // Missing coordinates count as 0, so steps without "x" and "y" can be merged too.
    auto still = [](const json& step) { return step.is_object() && intOr0(step, "x") == 0 && intOr0(step, "y") == 0; };
    for (size_t i = 0; i < steps.size(); ++i) {
        const json& step = steps[i];
        // The last step has no neighbour to pair with, and elements that are not objects are
        // copied unchanged without having a label read from them.
        if (i + 1 < steps.size() && step.is_object() && steps[i + 1].is_object()) {
            // Normalising maps the legacy press labels onto the current ones.
            const char* click = clickFor(stepLabel(step));
            if (click && stepLabel(steps[i + 1]) == QLatin1String(MOUSE_RELEASE_ACTION) && still(step) &&
                still(steps[i + 1])) {
                out.push_back(mouseStep(QString::fromUtf8(click), 0, 0));
                // Skips the release as well, since the click already stands for it; otherwise it
                // would be copied as a step of its own.
                ++i;
                continue;
            }
        }
        out.push_back(step);
    }
    return out;
}

// The order of the modifiers is fixed, so equal masks give equal strings. Bits other than these
// four are not shown.
QString keySequenceFromStep(uint8_t mask, uint8_t code) {
    QStringList mods;
    if (mask & MOD_LCTRL)
        mods << QStringLiteral("Ctrl");
    if (mask & MOD_LSHIFT)
        mods << QStringLiteral("Shift");
    if (mask & MOD_LALT)
        mods << QStringLiteral("Alt");
    if (mask & MOD_LGUI)
        mods << QStringLiteral("Meta");
    // With Ctrl and Shift set this gives "Ctrl+Shift" without a trailing plus. Without modifiers,
    // code 0 goes on to the fallback below and becomes "Key00".
    if (code == 0 && !mods.isEmpty())
        return mods.join(QLatin1Char('+'));
    // Code 4 gives "A"; code 50 has no entry in the key table and gives "Key32", its value in hex.
    const QString key = profileKeyNameForCode(code).value_or(QStringLiteral("Key") + profileHex2(code));
    QString out;
    for (const QString& m : mods)
        out += m + QLatin1Char('+');
    return out + key;
}

std::optional<nlohmann::ordered_json> updateSettingsFromProfile(const QByteArray& data,
                                                                const nlohmann::ordered_json& previousSnapshot) {
    if (data.size() < PROFILE_HEADER_SIZE) {
        logLine(QStringLiteral("Profile too short to update settings"));
        return std::nullopt;
    }
    // An exception from the JSON work ends as the same empty result as a short image, so the
    // caller has one case in which the stored snapshot must be kept.
    try {
        return decodeImage(data, previousSnapshot);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error updating settings from profile: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

void reportRingSnapshotSaved(bool saved, qsizetype entries) {
    // A failed save prints the error alone, without the closing summary, so the log never shows
    // both outcomes for one call.
    if (!saved) {
        logLine(QStringLiteral("ERROR: Failed to save settings.json"));
        return;
    }
    logLine(QString());
    logLine(QStringLiteral("=== Settings updated ==="));
    logLine(QStringLiteral("Profile: %1").arg(QString::fromUtf8(RING_SNAPSHOT)));
    logLine(QStringLiteral("Entries updated: %1").arg(entries));
    logLine(QStringLiteral("Settings saved to settings.json"));
    logLine(QStringLiteral("In-memory appSettings updated (caller may loadSettingJson)"));
}

// Unlike the decoder, this follows the counts stated in the image: entries up to the header's
// count and steps up to each entry's step count. Bytes beyond those counts are not listed, though
// they are in the total.
void printProfileStructure(const QByteArray& data) {
    const int size = int(data.size());
    if (size < PROFILE_HEADER_SIZE) {
        logLine(QStringLiteral("Profile too short to decode"));
        return;
    }
    const int entryCount = byteAt(data, 2);
    logLine(QString());
    logLine(QStringLiteral("=== Profile Structure ==="));
    logLine(QStringLiteral("Version: %1").arg(byteAt(data, 0)));
    logLine(QStringLiteral("Flags: 0x%1").arg(profileHex2(byteAt(data, 1))));
    logLine(QStringLiteral("Entry Count: %1").arg(entryCount));
    logLine(QStringLiteral("Reserved: 0x%1").arg(profileHex2(byteAt(data, 3))));
    logLine(QStringLiteral("=== Gesture Entries ==="));

    int offset = PROFILE_HEADER_SIZE;
    int parsed = 0;
    for (int i = 1; i <= entryCount; ++i) {
        if (size - offset < PROFILE_ENTRY_HEADER_SIZE) {
            logLine(QStringLiteral("ERROR: Incomplete entry at offset %1").arg(offset));
            break;
        }
        const uint8_t gesture = byteAt(data, offset);
        const int stepCount = byteAt(data, offset + 1);
        const int payloadLength = u16leAt(data, offset + 2);
        logLine(QStringLiteral("Entry %1:").arg(i));
        logLine(QStringLiteral("  Gesture Opcode: %1 (0x%2)").arg(gesture).arg(profileHex2(gesture)));
        logLine(QStringLiteral("  Step Count: %1").arg(stepCount));
        logLine(QStringLiteral("  Payload Length: %1").arg(payloadLength));
        // The three header values are printed before they are checked, so the log shows the value
        // that stopped the listing.
        if (stepCount > MAX_PROFILE_MACRO_STEPS) {
            logLine(
                QStringLiteral("WARNING: Entry %1 has invalid step_count (%2), stopping parse").arg(i).arg(stepCount));
            break;
        }
        if (payloadLength > PROFILE_MAX_PAYLOAD_LENGTH) {
            logLine(QStringLiteral("WARNING: Entry %1 has invalid payload_length (%2), stopping parse")
                        .arg(i)
                        .arg(payloadLength));
            break;
        }
        const int start = offset + PROFILE_ENTRY_HEADER_SIZE;
        const int end = start + payloadLength;
        if (end > size) {
            logLine(QStringLiteral("  ERROR: Payload extends beyond profile data"));
            break;
        }
        int pos = start;
        // Steps are numbered from 0 here but from 1 in the decoder's log, which matters when the
        // two are compared. A break in this loop ends one payload's listing, not the whole dump.
        for (int j = 0; j < stepCount; ++j) {
            if (pos >= end) {
                logLine(QStringLiteral("  ERROR: Step %1 extends beyond payload").arg(j));
                break;
            }
            const uint8_t op = byteAt(data, pos);
            const QString prefix = QStringLiteral("    Step %1: ").arg(j);
            if (op == STEP_KEY || op == STEP_CONSUMER || op == STEP_DELAY) {
                if (end - (pos + 1) < 2) {
                    logLine(op == STEP_KEY        ? QStringLiteral("    ERROR: Incomplete STEP_KEY")
                            : op == STEP_CONSUMER ? QStringLiteral("    ERROR: Incomplete STEP_CONSUMER")
                                                  : QStringLiteral("    ERROR: Incomplete STEP_DELAY"));
                    break;
                }
                if (op == STEP_KEY) {
                    logLine(prefix + QStringLiteral("KEY mod=0x%1 key=0x%2")
                                         .arg(profileHex2(byteAt(data, pos + 1)), profileHex2(byteAt(data, pos + 2))));
                } else if (op == STEP_CONSUMER) {
                    logLine(prefix + QStringLiteral("CONSUMER code=0x%1").arg(profileHex2(u16leAt(data, pos + 1))));
                } else {
                    logLine(prefix + QStringLiteral("DELAY %1ms").arg(u16leAt(data, pos + 1)));
                }
                pos += 3;
            } else if (op == STEP_MOUSE || op == STEP_STYLUS) {
                const int len = mouseStepBodyLen(data, pos + 1, end);
                if (len == 0 || pos + 1 + len > end) {
                    logLine(QStringLiteral("    ERROR: Incomplete STEP_MOUSE/STYLUS"));
                    break;
                }
                logLine(prefix + QStringLiteral("%1 buttons=0x%2 dx=%3 dy=%4 wheel=%5")
                                     .arg(op == STEP_STYLUS ? QStringLiteral("STYLUS") : QStringLiteral("MOUSE"))
                                     .arg(profileHex2(byteAt(data, pos + 1)))
                                     .arg(s8(byteAt(data, pos + 2)))
                                     .arg(s8(byteAt(data, pos + 3)))
                                     .arg(s8(byteAt(data, pos + 4))));
                pos += 1 + len;
            } else if (op == STEP_MOUSE_SNAP) {
                const auto snap = consumeStepMouseSnapPayload(data, pos + 1, end);
                if (!snap) {
                    logLine(QStringLiteral("    ERROR: Incomplete STEP_MOUSE_SNAP"));
                    break;
                }
                logLine(prefix + QStringLiteral("MOUSE_SNAP target=%1").arg(snap->target));
                pos += 1 + snap->consumed;
            } else {
                // A 0 in opcode position also lands here: the listing shows the bytes as they
                // stand and does not resync as the decoder does.
                logLine(prefix + QStringLiteral("Unknown type 0x%1").arg(profileHex2(op)));
                break;
            }
        }
        // Uses the payload length whatever happened to the steps, so an entry with an unreadable
        // step still counts as parsed and the next one is found.
        offset = end;
        ++parsed;
    }
    logLine(QStringLiteral("=== End of Profile ==="));
    logLine(QStringLiteral("Total entries parsed: %1/%2").arg(parsed).arg(entryCount));
    logLine(QStringLiteral("Total bytes: %1").arg(size));
}

} // namespace varek
