#pragma once
// Set-up shared by the fuzz targets of outside input: a QCoreApplication, a
// scratch home (preferences, per-user key) that is removed at exit, a fixed
// test-only settings key and no diagnostic output.

#include "protocol/log.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzzenv {

inline constexpr const char* PASSPHRASE = "fuzz-test-passphrase-000001";
inline constexpr const char* SALT = "fuzz-test-salt-01";

inline void init() {
    static int argc = 1;
    static char name[] = "varek-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        auto* a = new QCoreApplication(argc, argv);
        QCoreApplication::setOrganizationName("Orbelune");
        QCoreApplication::setApplicationName("VarekStudio");
        return a;
    }();
    (void)app;
    static QTemporaryDir home; // removed when the fuzzer exits
    static const bool placed = [] {
        if (!home.isValid())
            std::abort();
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
        return true;
    }();
    (void)placed;
    qputenv("VAREK_SETTINGS_PASSPHRASE", PASSPHRASE);
    qputenv("VAREK_SETTINGS_SALT", SALT);
    varek::setLogSink([](const QString&) {});
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

} // namespace fuzzenv
