// Any bytes read back from a ring: the decoder and the structure dump must
// neither crash nor hang, and whatever the decoder yields must be a profile
// of well-formed records that the compiler can read again.

#include "onring/profile_compiler.h"
#include "onring/profile_decoder.h"
#include "protocol/log.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using json = nlohmann::ordered_json;

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

const json& previousSnapshot() {
    // One entry is a plain string instead of an object, so the decoder also gets earlier settings
    // that hold no proper record under a gesture key.
    static const json prev = {
        {"actionSwipeUp", {{"selected", "radioKeyboard"}, {"keySequence", "A"}, {"gestureAlias", "Up"}}},
        {"actionTouchTap", {{"selected", "radioDisable"}, {"gestureAlias", ""}}},
        {"actionNavTap", "not a record"},
    };
    return prev;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The initialiser of a static runs once per process, so the sink is replaced before the first
    // decode and stays in place for later inputs. The lambda drops each line it gets.
    static const bool quiet = [] {
        varek::setLogSink([](const QString&) {});
        return true;
    }();
    (void)quiet;

    const QByteArray image(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    varek::printProfileStructure(image);
    const auto decoded = varek::updateSettingsFromProfile(image, previousSnapshot());
    // The header is four bytes. Three bytes or fewer must give no value, while four or more must
    // give a JSON object whatever they contain, even if no entry can be read from them.
    if (size < 4) {
        if (decoded)
            fail("an image without a header decoded");
        return 0;
    }
    if (!decoded || !decoded->is_object())
        fail("a headed image did not decode to a profile");
    for (const auto& [key, record] : decoded->items()) {
        if (!record.is_object() || !record.contains("selected") || !record["selected"].is_string())
            fail("decoded record without a kind");
        const std::string kind = record["selected"].get<std::string>();
        if (kind == "radioMacro") {
            // A macro must keep at least one step. A decoder that drops unreadable steps has to
            // drop the record too once none are left.
            if (!record["macros"].is_array() || record["macros"].empty())
                fail("decoded macro without steps");
        } else if (kind != "radioKeyboard" && kind != "radioMediaControls" && kind != "radioMouse") {
            fail("decoded record of an unexpected kind");
        }
    }
    (void)varek::jsonToBinaryProfile(*decoded);
    return 0;
}
