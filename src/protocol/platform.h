#pragma once
// The operating system's name as the app tells platforms apart: "Darwin",
// "Windows", "Linux" (anything else takes the non-macOS paths).  Tests set
// it to run another platform's decision logic on this machine.

#include <QString>

namespace varek {

QString platformSystem();
void setPlatformSystem(const QString& name); // empty: back to the real one

inline bool isDarwin() {
    return platformSystem() == QLatin1String("Darwin");
}
inline bool isWindows() {
    return platformSystem() == QLatin1String("Windows");
}
inline bool isLinux() {
    return platformSystem() == QLatin1String("Linux");
}

// RAII override for tests.
class ScopedPlatform {
public:
    explicit ScopedPlatform(const QString& name) { setPlatformSystem(name); }
    ~ScopedPlatform() { setPlatformSystem(QString()); }
};

} // namespace varek
