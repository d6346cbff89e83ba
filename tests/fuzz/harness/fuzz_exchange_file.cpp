// The exchange-file reader (profile import) on arbitrary text.  A file it
// accepts with a profile must export and import back to the same profile.

#include "store/exchange_file.h"

#include "fuzz_env.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzenv::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const varek::ImportResult r = varek::parseImportJson(text);
    if (r.error != varek::ImportError::None) {
        if (r.settings)
            fuzzenv::fail("a refused import carries a profile");
        return 0;
    }
    if (!r.settings)
        return 0;
    if (!r.settings->is_object())
        fuzzenv::fail("an imported profile is not an object");
    const QByteArray exported = varek::buildExportJson(*r.settings);
    const varek::ImportResult again = varek::parseImportJson(exported);
    if (again.error != varek::ImportError::None || !again.settings || *again.settings != *r.settings)
        fuzzenv::fail("an imported profile does not export and import back");
    return 0;
}
