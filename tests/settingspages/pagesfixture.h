#pragma once
// Helpers shared by the settings-page tests (bytes() and packets() come
// with the link fixture): packets of some opcodes, and a connected ring
// whose settings read has settled.

#include "shell/shellfixture.h"

#include "settingsui/advancedpage.h"
#include "settingsui/generalpage.h"
#include "settingsui/importexport.h"
#include "settingsui/inputdialog.h"
#include "settingsui/profilelistpage.h"
#include "store/settings_document.h"
#include "ui_inputdialog.h"

#include <QSignalSpy>
#include <QTableWidget>

namespace varek::testing {

// Only the packets whose first byte is one of `opcodes`.
inline QStringList packetsOf(VirtualRingFirmware& ring, std::initializer_list<int> opcodes) {
    QStringList out;
    for (const QString& p : packets(ring)) {
        const int op = p.section(QLatin1Char(','), 0, 0).toInt();
        for (int o : opcodes)
            if (o == op)
                out << p;
    }
    return out;
}

// Registers the ring and waits until the settings read and the router's
// write-backs are over; then forgets every write so far.
inline void connectAndSettle(ShellFixture& f) {
    f.registerRing();
    QVERIFY(f.window->core().link.isConnected());
    QVERIFY(f.allRouted());
    f.registration().handleBluetoothStatus(); // the tick enables the controls
    f.ring().clearWrites();
    f.central->clearWriteLog();
    f.settings().toast().showMessage(QString());
}

// A document written through the window's own document, then listed.
inline void setDocument(ShellFixture& f, const nlohmann::ordered_json& doc) {
    SettingsDocument& d = f.settings().document();
    d.setJson(doc);
    QVERIFY(d.save());
    f.settings().loadProfileList();
}

// Selects the profile table's row of that name (none if it is not listed).
inline void selectProfileRow(ShellFixture& f, const QString& name) {
    QTableWidget* t = f.profilesUi().tblProfile;
    t->clearSelection();
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 0)->text() == name)
            t->selectRow(r);
}

} // namespace varek::testing

// JSON values compared through their text.
#define QCOMPARE_JSON(actual, expected)                                                                                \
    QCOMPARE(QString::fromStdString((actual).dump()), QString::fromStdString((expected).dump()))
