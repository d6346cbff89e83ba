// End to end through the QtBluetooth central and the virtual BlueZ
// service: the real main window registers the ring, the advanced page
// reads it, "Invert" and the step are changed and saved, and the ring
// holds the new flag word and step; opening the page again reads them back.

#include "bluetooth/bluezfixture.h"
#include "bluetooth/vbluez_control.h"
#include "link/bluetooth/qtblecentral.h"
#include "shell/shellfixture.h"

#include "protocol/flags.h"
#include "settingsui/advancedpage.h"

#include <QSignalSpy>

using namespace varek;
using namespace varek::testing;
using namespace std::chrono_literals;

namespace {

const QString RING = QString::fromLatin1(vbluez_test::RING);

// Packets of an opcode the ring received, from the service's own log.
QList<QByteArray> received(vbluez_test::Control& control, int opcode) {
    QList<QByteArray> out;
    for (const QByteArray& p : control.commandPackets())
        if (!p.isEmpty() && uchar(p[0]) == opcode)
            out << p;
    return out;
}

} // namespace

class TestAdvancedOverBluez : public QObject {
    Q_OBJECT
private slots:
    void saveInvertAndStep();
};

void TestAdvancedOverBluez::saveInvertAndStep() {
    vbluez_test::Control control;
    QVERIFY2(control.available(), "run under virtual-bluez --private-bus");
    QVERIFY(control.reset());

    IsolatedStore store;
    AppCoreOptions options;
    options.central = std::make_unique<QtBleCentral>(testing::bluezTestTimings());
    options.settingsPath = store.settingsPath();
    AppCore core(std::move(options));
    auto window = std::make_unique<MainWindow>(core);
    LinkTimings lt;
    lt.exchangeTimeout = 2.0;
    lt.getInfoPause = 0.0;
    window->core().link.setTimings(lt);
    SettingsWindow& settings = window->settings();
    Ui::SettingsWindow& ui = *settings.form();
    AdvancedPage& page = settings.advanced();
    Ui::AdvancedPage& pageUi = page.form();
    Ui::RegistrationPage& deviceUi = settings.registration().form();

    // Register the ring as a user does: Find, then Add.
    QCoro::waitFor(settings.registration().handleFindDevice());
    QCOMPARE(deviceUi.tblDevice->rowCount(), 1);
    QCOMPARE(deviceUi.tblDevice->item(0, 1)->text(), RING);
    QCoro::waitFor(settings.registration().handleAddDevice());
    QVERIFY(window->core().link.isConnected());
    QCOMPARE(prefs::deviceAddress(), RING);

    // Open the page: the factory words and step come from the ring.
    settings.toast().showMessage(QString());
    QSignalSpy refreshed(&page, &AdvancedPage::refreshFinished);
    ui.tabMode->click();
    QVERIFY(refreshed.wait(15000));
    QCOMPARE(settings.toast().text(), QString());
    QVERIFY(pageUi.chkEdgeScroll->isChecked());
    QVERIFY(!pageUi.chkEdgeScrollInvert->isChecked());
    QCOMPARE(pageUi.sliderScrollStep->value(), DEFAULT_ADVANCED_EDGE_SCROLL_STEP);
    QCOMPARE(received(control, OPCODE_GET_FLAG_GROUP).size(), 5);

    // Change "Invert" and the step, then Save.
    pageUi.chkEdgeScrollInvert->click();
    pageUi.sliderScrollStep->setValue(57);
    QSignalSpy saved(&page, &AdvancedPage::saveFinished);
    pageUi.btnModeSave->click();
    QVERIFY(saved.wait(20000));
    QCOMPARE(saved.first().first().toBool(), true);
    QCOMPARE(settings.toast().text(), QStringLiteral("Advanced Customization saved to device"));

    // What reached the ring: the cursor word with bit 8 added, then the step.
    const uint16_t expected = DEFAULT_ADVANCED_CURSOR_FLAGS | CURSOR_FLAG_EDGE_SCROLL_INVERT_EN;
    const QList<QByteArray> sets = received(control, OPCODE_SET_FLAG_GROUP);
    QCOMPARE(sets.size(), 5);
    QCOMPARE(sets.last(),
             QByteArray::fromHex("7505") + QByteArray(1, char(expected & 0xFF)) + QByteArray(1, char(expected >> 8)));
    QCOMPARE(received(control, OPCODE_SET_EDGE_SCROLL_STEP), QList<QByteArray>({QByteArray::fromHex("7939")}));

    // The ring holds them: its own answers to fresh reads.
    const std::optional<uint16_t> word = QCoro::waitFor(window->core().commands.advancedGetFlagGroup(5));
    QCOMPARE(word, std::optional<uint16_t>(expected));
    const auto step = QCoro::waitFor(window->core().commands.advancedGetEdgeScrollStep());
    QVERIFY(step);
    QCOMPARE(int(step.value_or(0)), 57);

    // Reopening the page reads them back into the controls.
    pageUi.btnModeDefault->click();
    QVERIFY(!pageUi.chkEdgeScrollInvert->isChecked());
    ui.tabMode->click();
    QVERIFY(refreshed.wait(15000));
    QVERIFY(pageUi.chkEdgeScrollInvert->isChecked());
    QCOMPARE(pageUi.sliderScrollStep->value(), 57);
    QCOMPARE(pageUi.labelEdgeScrollStep->text(), QStringLiteral("Edge Scroll Step (57)"));

    (void)QCoro::waitFor(window->core().link.handleRemoveDevice());
}

QTEST_MAIN(TestAdvancedOverBluez)
#include "test_advanced_over_bluez.moc"
