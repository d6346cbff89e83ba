#pragma once
// The restore token of the desktop portal's input session: where it is kept
// and how it is forgotten.  Apart from the session itself (no D-Bus here), so
// a program can forget the desktop's permission without opening one.

#include <QString>

#include <functional>

namespace varek {

// Where the restore token lives; the preferences store when not given.
struct PortalTokenStore {
    std::function<QString()> load;
    std::function<void(const QString&)> save;
};

// The preferences store's token (key "PortalRestoreToken"), and forgetting it.
PortalTokenStore preferencesTokenStore();
void forgetPortalRestoreToken();

} // namespace varek
