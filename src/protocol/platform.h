#pragma once
// The operating system's name as the app tells platforms apart: "Darwin",
// "Windows", "Linux" (anything else takes the non-macOS paths).  Tests set
// it to run another platform's decision logic on this machine.

#include <QString>

namespace varek {

QString platform_system();
void set_platform_system(const QString& name); // empty: back to the real one

inline bool is_darwin() {
    return platform_system() == QLatin1String("Darwin");
}
inline bool is_windows() {
    return platform_system() == QLatin1String("Windows");
}
inline bool is_linux() {
    return platform_system() == QLatin1String("Linux");
}

// RAII override for tests.
class ScopedPlatform {
public:
    explicit ScopedPlatform(const QString& name) { set_platform_system(name); }
    ~ScopedPlatform() { set_platform_system(QString()); }
};

} // namespace varek
