/*
 * Keeps the portal's restore token under one preferences key: the store's two functions read and
 * write it, and forgetting removes the key.
 */
#include "actions/portal/portal_token.h"

#include "store/preferences.h"

namespace varek {

PortalTokenStore preferencesTokenStore() {
    return {[] { return prefs::readString(QString::fromLatin1(prefs::KEY_PORTAL_RESTORE_TOKEN)); },
            [](const QString& token) { prefs::setValue(QString::fromLatin1(prefs::KEY_PORTAL_RESTORE_TOKEN), token); }};
}

void forgetPortalRestoreToken() {
    prefs::open()->remove(QString::fromLatin1(prefs::KEY_PORTAL_RESTORE_TOKEN));
}

} // namespace varek
