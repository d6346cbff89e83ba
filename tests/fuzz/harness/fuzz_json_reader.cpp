// The JSON reader on arbitrary bytes.  Whatever it accepts must write out
// and read back to the same text (the settings JSON rules are a fixed
// point).  An input starting with 'W' also builds a wide object of 100,000
// members named after the input and reads it: reading must stay linear in
// the text, or the run times out.

#include "store/settings_json.h"

#include "fuzz_env.h"

#include <QByteArray>

#include <cstdint>

namespace {

void wideObject(const uint8_t* data, size_t size) {
    constexpr int MEMBERS = 100000;
    QByteArray stem;
    for (size_t i = 1; i < size && stem.size() < 12; ++i)
        stem += QByteArray::number(data[i], 16); // hex digits: always valid in a name
    QByteArray text;
    text.reserve(MEMBERS * (stem.size() + 12));
    text += '{';
    for (int i = 0; i < MEMBERS; ++i) {
        if (i)
            text += ',';
        text += '"' + stem + QByteArray::number(i) + "\":" + QByteArray::number(i % 7);
    }
    text += '}';
    const auto doc = varek::parse_json_text(text);
    if (!doc || !doc->is_object() || doc->size() != size_t(MEMBERS))
        fuzzenv::fail("a wide object did not read back whole");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzenv::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == 'W') {
        wideObject(data, size);
        return 0;
    }
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto doc = varek::parse_json_text(text);
    if (!doc)
        return 0;
    const QByteArray written = varek::dump_settings_json(*doc);
    for (char c : written)
        if (static_cast<unsigned char>(c) > 0x7E || (static_cast<unsigned char>(c) < 0x20 && c != '\n'))
            fuzzenv::fail("written JSON is not printable ASCII");
    const auto again = varek::parse_json_text(written);
    if (!again)
        fuzzenv::fail("written JSON does not read back");
    if (varek::dump_settings_json(*again) != written)
        fuzzenv::fail("written JSON reads back to another text");
    return 0;
}
