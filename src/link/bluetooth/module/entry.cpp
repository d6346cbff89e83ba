// The QtBluetooth central as a module of its own (see modulecentral.h).
#include "link/bluetooth/module/entry.h"
#include "link/bluetooth/qtblecentral.h"

extern "C" Q_DECL_EXPORT varek::BleCentral* varek_make_bluetooth_central() {
    return new varek::QtBleCentral();
}
