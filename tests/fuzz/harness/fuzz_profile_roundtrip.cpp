// Profiles built from the fuzz input go through the compiler, the decoder
// and the compiler again.  Whatever the compiler accepts must read back
// cleanly (no truncated, unknown or resynchronised step, step counts as in
// the header), in the image's entry order, and the decoded records must
// compile to the very same image: equivalent records, modulo the merges of
// clicks, the clamps and the replaced legacy names.

#include "onring/profile_compiler.h"
#include "onring/profile_decoder.h"
#include "protocol/gestures.h"
#include "protocol/log.h"
#include "protocol/opcodes.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using json = nlohmann::ordered_json;

namespace {

// The image is printed as hex before the abort, so a failure can be studied from the output alone.
// Callers that have no image pass nothing and get an empty string there.
void fail(const char* what, const QByteArray& image = QByteArray()) {
    std::fprintf(stderr, "property violated: %s %s\n", what, image.toHex(' ').constData());
    std::abort();
}

// Turns the fuzz input into choices, one byte at a time. Past the end each byte reads as 0, so an
// unfinished record is completed with first choices and the same input builds the same profile.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // Takes one byte, or none when n is not positive. A byte of 200 with n = 22 gives 2. As a
    // single byte is used, no result is above 255.
    int below(int n) { return n <= 0 ? 0 : byte() % n; }
    // The cast through int16_t brings in the sign: two bytes of 255 make 65535, which becomes -1.
    // Results run from -32768 to 32767.
    int i16() { return int(int16_t(uint16_t(byte() | (byte() << 8)))); }
    // The list must not be empty, because below(0) returns 0 and index 0 would then be read from
    // nothing.
    template <typename T> const T& pick(const std::vector<T>& v) { return v[size_t(below(int(v.size())))]; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

const std::vector<std::string>& gestureKeys() {
    // Sorting makes the key a byte selects independent of the map's own iteration order, so a
    // saved input keeps its meaning. The two fixed keys go in after the sort and therefore stay at
    // the end.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (auto it = varek::gestureMap().cbegin(); it != varek::gestureMap().cend(); ++it)
            k.push_back(it.value().toStdString());
        std::sort(k.begin(), k.end());
        k.push_back("actionTrackpadMove");
        k.push_back("actionBogus");
        return k;
    }();
    return keys;
}

// Spellings differ in case and form on purpose, and the list also holds empty and blank names and
// bare modifiers in the place of a main key. Adding or moving an entry changes what existing
// inputs build.
const std::vector<std::string> KEY_NAMES = {
    "A",      "z",     "m",        "1",         "0",    "F5",     "f12",     "F1",       "Esc",      "escape", "Enter",
    "Return", "Tab",   "Space",    "Backspace", "PgUp", "PgDown", "Page Up", "page up",  "Del",      "Ins",    "Home",
    "End",    "Left",  "Up Arrow", "\\",        "|",    "'",      "\"",      ";",        "?",        "/",      "~",
    "`",      "-",     "=",        "[",         "]",    ",",      ".",       "Num Lock", "CapsLock", "PrtSc",  "Pause",
    "F13",    "Key64", "",         " ",         "Ctrl", "Alt",    "Win",     "Shift",    "Meta"};
const std::vector<std::string> MODIFIERS = {"Ctrl", "ctrl", "Control", "Shift",  "SHIFT",
                                            "Alt",  "Win",  "Meta",    "windows"};
const std::vector<std::string> MEDIA = {
    "Play/Pause", "Next Track", "Previous Track", "Volume Up", "Volume Down", "Toggle Mute", "Fast Fwd", "Back",
    "Home",       "Menu",       "Forward",        "BACK",      "Rewind",      "Louder",      "",         "play/pause"};
const std::vector<std::string> MOUSE = {"Mouse Move",
                                        "Mouse Left Click",
                                        "Mouse Right Click",
                                        "Mouse Middle Click",
                                        "Left Button Down (Hold)",
                                        "Right Button Down (Hold)",
                                        "Middle Button Down (Hold)",
                                        "Release All Mouse Buttons",
                                        "Snap Cursor - Left Edge",
                                        "Snap Cursor - Right Edge",
                                        "Snap Cursor - Top-Left Corner",
                                        "Snap Cursor - Top-Right Corner",
                                        "Snap Cursor - Bottom-Left Corner",
                                        "Snap Cursor - Bottom-Right Corner",
                                        "Mouse Left Press",
                                        "Mouse Release",
                                        " Mouse Move ",
                                        "Wiggle",
                                        "",
                                        "snap cursor - left edge"};

// A number, usually; sometimes a value of another type.
json value(Reader& r) {
    // Residues 6 to 9 fall to the plain integer. Case 5 reaches about 32.7 million either way, far
    // outside 16 bits, which puts the compiler's clamps to work.
    switch (r.below(10)) {
    case 0:
        return std::to_string(r.i16());
    case 1:
        return r.i16() / 7.0;
    case 2:
        return nullptr;
    case 3:
        return "x";
    case 4:
        return json::array({1});
    case 5:
        return r.i16() * 1000;
    default:
        return r.i16();
    }
}

// Up to three modifiers are drawn and may repeat. When the last draw is 0 no key name follows,
// which leaves text such as "Ctrl+", or an empty string if there were no modifiers either.
std::string keySequence(Reader& r) {
    std::string seq;
    const int parts = r.below(4);
    for (int i = 0; i < parts; ++i)
        seq += r.pick(MODIFIERS) + (r.below(4) == 0 ? " + " : "+");
    if (r.below(6) != 0)
        seq += r.pick(KEY_NAMES);
    return seq;
}

// The object comes in by value, so a caller passes a partly filled record or step and gets the
// completed copy back. Each coordinate is drawn separately and may have a different type from the
// other.
json mouseFields(Reader& r, json obj, const std::string& label) {
    obj["mouseAction"] = label;
    obj["x"] = value(r);
    obj["y"] = value(r);
    return obj;
}

json macroStep(Reader& r) {
    switch (r.below(8)) {
    case 0:
    case 1:
        return json{{"type", "Key Input"}, {"keySequence", keySequence(r)}};
    case 2:
        return json{{"type", "Media Controls"}, {"action", r.pick(MEDIA)}};
    case 3:
        // A third of the residues give a delay of up to 98301 (32767 * 3) or a negative one; the
        // others may not be numbers at all.
        return json{{"type", "Delay"}, {"delay", r.below(3) == 0 ? json(r.i16() * 3) : value(r)}};
    case 4:
        return json{{"type", "Open App"}, {"filePath", "/bin/true"}};
    case 5: {
        const std::string label = r.pick(MOUSE);
        return json{{"type", label}}; // label from "type" alone
    }
    case 6:
        // The bare 5 stands where a step object belongs, so the compiler also meets a list element
        // without any fields.
        return r.below(8) == 0 ? json(5) : json{{"type", "Beep"}};
    default: {
        // The label is drawn once and used for both "type" and "mouseAction", so the two fields
        // agree.
        const std::string label = r.pick(MOUSE);
        return mouseFields(r, json{{"type", label}}, label);
    }
    }
}

json record(Reader& r) {
    switch (r.below(8)) {
    case 0:
        return json{{"selected", "radioKeyboard"}, {"keySequence", keySequence(r)}};
    case 1:
        return json{{"selected", "radioMediaControls"}, {"action", r.pick(MEDIA)}};
    case 2:
        return mouseFields(r, json{{"selected", "radioMouse"}}, r.pick(MOUSE));
    case 3:
    case 4: {
        json steps = json::array();
        // Gives 0 to 21 steps; 0 leaves an empty macro list.
        const int n = r.below(22);
        for (int i = 0; i < n; ++i)
            steps.push_back(macroStep(r));
        return json{{"selected", "radioMacro"}, {"macros", steps}};
    }
    case 5:
        return json{{"selected", "radioOpenApp"}, {"filePath", "/bin/true"}};
    case 6:
        return json{{"selected", "radioDisable"}};
    default:
        // Either an object without "selected" or a value that is no object, to try the compiler on
        // records it cannot classify.
        return r.below(2) ? json{{"keySequence", "A"}} : json("junk");
    }
}

// Judges the decoder by the wording of its log lines. If one of these messages is reworded there,
// the text here has to follow, or the check passes without looking.
bool cleanLine(const QString& line) {
    return !line.contains(QLatin1String("Truncated")) && !line.contains(QLatin1String("Unknown step")) &&
           !line.contains(QLatin1String("resync")) && !line.contains(QLatin1String("NOTE")) &&
           !line.startsWith(QLatin1String("WARNING")) && !line.contains(QLatin1String("No valid steps"));
}

// The gesture setting keys of the image's entries, in order.
std::vector<std::string> entryKeys(const QByteArray& image) {
    std::vector<std::string> keys;
    // Entries start after the four-byte header. Each has four bytes of its own, with the gesture
    // code first and the payload length as a 16-bit little-endian number at byte 2. An entry at 4
    // with length 6 puts the next one at 14.
    int offset = 4;
    while (offset + 4 <= image.size()) {
        const auto key = varek::gestureKeyForCode(varek::byteAt(image, offset));
        if (!key)
            fail("compiled entry with an unknown gesture", image);
        keys.push_back(key->toStdString());
        offset += 4 + varek::u16leAt(image, offset + 2);
    }
    // A length that runs past the end, or one to three stray bytes after the last entry, leaves
    // the offset different from the image size.
    if (offset != image.size())
        fail("compiled entries do not fill the image", image);
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static because the sink installed below outlives a single run and keeps appending to this
    // list.
    static QStringList lines;
    static const bool capture = [] {
        varek::setLogSink([](const QString& line) { lines.append(line); });
        return true;
    }();
    (void)capture;

    Reader r(data, size);
    json profile = json::object();
    const int records = 1 + r.below(5);
    // The right side of the assignment is evaluated first, so a record's bytes come before the
    // byte that picks its key. A key drawn twice overwrites the earlier record, and an empty input
    // leaves the profile empty.
    for (int i = 0; i < records && !r.empty(); ++i)
        profile[r.pick(gestureKeys())] = record(r);

    const QByteArray image = varek::jsonToBinaryProfile(profile);
    // An empty image means the compiler accepted nothing, so there is nothing to read back.
    if (image.isEmpty())
        return 0;
    // Byte 2 is left out here because it holds the entry count, which is compared further down.
    if (varek::byteAt(image, 0) != 1 || varek::byteAt(image, 1) != 0 || varek::byteAt(image, 3) != 0)
        fail("bad header", image);

    // Drops what earlier runs and the compile step logged, so the lines checked below come from
    // decoding alone.
    lines.clear();
    // The previous settings are empty, so no decoded record can owe its presence to them.
    const auto decoded = varek::updateSettingsFromProfile(image, json::object());
    if (!decoded)
        fail("compiled image did not decode", image);
    for (const QString& line : lines) {
        if (!cleanLine(line)) {
            std::fprintf(stderr, "%s\n", qPrintable(line));
            fail("compiled image did not read back cleanly", image);
        }
    }
    std::vector<std::string> decodedKeys;
    for (const auto& [key, rec] : decoded->items())
        decodedKeys.push_back(key);
    // The ordered JSON type keeps insertion order, so comparing the lists checks order as well as
    // content. A gesture that occurred twice in the image would show up too, as one decoded key
    // against two entries.
    if (decodedKeys != entryKeys(image))
        fail("decoded records differ from the compiled entries", image);
    if (int(decodedKeys.size()) != varek::byteAt(image, 2))
        fail("entry count differs from the entries", image);

    const QByteArray again = varek::jsonToBinaryProfile(*decoded);
    // Bytes are compared instead of JSON, since different source records may legitimately compile
    // to the same image. Both images and the decoded records are printed first, because fail()
    // shows only one image.
    if (again != image) {
        std::fprintf(stderr, "first:  %s\nsecond: %s\n%s\n", image.toHex(' ').constData(), again.toHex(' ').constData(),
                     decoded->dump(1).c_str());
        fail("decoded records compile to another image", image);
    }
    return 0;
}
