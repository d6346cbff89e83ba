// The JSON reader on arbitrary bytes.  Whatever it accepts must write out
// and read back to the same text (the settings JSON rules are a fixed
// point).  An input starting with 'W' also reads a wide object of 2,000
// members named after the input, and now and then (the first time, then at
// most once a minute of processor time) objects of 20,000 and of 80,000
// members: reading must stay linear in the text, so four times the members
// may take about four times the processor time, never the sixteen times of
// a quadratic reader.  (Processor time of this process, so a busy machine
// does not count.)  The timed pair is kept rare so that the fuzzer spends
// its time on the reader's other paths.

#include "store/settings_json.h"

#include "fuzz_env.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

// Reads an object of `members` members; returns the processor time taken.
double readWideObject(const QByteArray& stem, int members) {
    QByteArray text;
    text.reserve(members * (stem.size() + 12));
    text += '{';
    for (int i = 0; i < members; ++i) {
        if (i)
            text += ',';
        text += '"' + stem + QByteArray::number(i) + "\":" + QByteArray::number(i % 7);
    }
    text += '}';
    const std::clock_t start = std::clock();
    {
        const auto doc = varek::parseJsonText(text);
        if (!doc || !doc->is_object() || doc->size() != size_t(members))
            fuzzenv::fail("a wide object did not read back whole");
    }
    return double(std::clock() - start) / CLOCKS_PER_SEC;
}

void wideObjects(const uint8_t* data, size_t size) {
    QByteArray stem;
    for (size_t i = 1; i < size && stem.size() < 12; ++i)
        stem += QByteArray::number(data[i], 16); // hex digits: always valid in a name
    readWideObject(stem, 2000);
    static std::clock_t lastTimed = -1;
    const std::clock_t now = std::clock();
    if (lastTimed >= 0 && now - lastTimed < 60 * CLOCKS_PER_SEC)
        return;
    lastTimed = now;
    const double small = readWideObject(stem, 20000);
    const double large = readWideObject(stem, 80000);
    if (large > 10 * small + 0.2) {
        std::fprintf(stderr, "20,000 members: %.3f s, 80,000 members: %.3f s\n", small, large);
        fuzzenv::fail("reading a wide object is not linear");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzenv::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == 'W') {
        wideObjects(data, size);
        return 0;
    }
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto doc = varek::parseJsonText(text);
    if (!doc)
        return 0;
    const QByteArray written = varek::dumpSettingsJson(*doc);
    for (char c : written)
        if (static_cast<unsigned char>(c) > 0x7E || (static_cast<unsigned char>(c) < 0x20 && c != '\n'))
            fuzzenv::fail("written JSON is not printable ASCII");
    const auto again = varek::parseJsonText(written);
    if (!again)
        fuzzenv::fail("written JSON does not read back");
    if (varek::dumpSettingsJson(*again) != written)
        fuzzenv::fail("written JSON reads back to another text");
    return 0;
}
