// The app's central from the Bluetooth module: loaded at the first use and
// talking to the virtual BlueZ service like the linked one, and failing
// every operation with the reason when the module cannot be loaded.
#include "link/bluetooth/module/modulecentral.h"
#include "vbluez_control.h"

#include <QCoroTask>
#include <QTest>

using namespace varek;

namespace {

const QString RING = QString::fromLatin1(vbluez_test::RING);

// Waits for the task in a nested event loop, so D-Bus replies and timers are still handled while
// the test stands still.
template <typename T> T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

} // namespace

class TestModuleCentral : public QObject {
    Q_OBJECT

private slots:
    void missingModuleFailsEveryOperation();
    void scanAndConnectThroughTheModule();
};

// The module is looked for at the first operation, so building the central with a wrong name
// succeeds. The scan error then serves as the reference text for the client's operations.
void TestModuleCentral::missingModuleFailsEveryOperation() {
    ModuleBleCentral central(QStringLiteral("varek-no-such-module"));
    const auto scanned = run(central.scan());
    QVERIFY(!scanned);
    // Just the fixed beginning is compared, since the reason in the brackets comes from the loader
    // and can differ between systems.
    QVERIFY2(scanned.error().startsWith(QStringLiteral("the Bluetooth module cannot be loaded (")),
             qPrintable(scanned.error()));

    // A client is handed out even without the module. It knows its address and counts as not
    // connected, and the failure shows up once it is used.
    const std::shared_ptr<BleClient> client = central.createClient(RING);
    QVERIFY(client);
    QCOMPARE(client->address(), RING);
    QVERIFY(!client->isConnected());
    const auto connected = run(client->connectToDevice());
    QVERIFY(!connected);
    QCOMPARE(connected.error(), scanned.error());
    QCOMPARE(run(client->readCharacteristic(QStringLiteral("2a26"))).error(), scanned.error());
    QCOMPARE(run(client->writeCharacteristic(QStringLiteral("2a26"), QByteArray("x"))).error(), scanned.error());
    // Disconnecting succeeds because there is no connection to close.
    QVERIFY(run(client->disconnectFromDevice()));
}

void TestModuleCentral::scanAndConnectThroughTheModule() {
    vbluez_test::Control control;
    QVERIFY2(control.available(), "run through virtual-bluez (see tests/bluetooth/CMakeLists.txt)");
    QVERIFY(control.reset());
    ModuleBleCentral central(QStringLiteral(VAREK_BLUETOOTH_MODULE));
    const auto scanned = run(central.scan());
    QVERIFY2(scanned, qPrintable(scanned.error()));
    bool seen = false;
    // The name is optional. Comparing it directly with a string gives false for a device without a
    // name, so no separate check is needed.
    for (const BleDeviceInfo& d : *scanned)
        seen = seen || (d.address == RING && d.name == QStringLiteral("VAREK APP RING"));
    QVERIFY(seen);

    const std::shared_ptr<BleClient> client = central.createClient(RING);
    const auto connected = run(client->connectToDevice());
    QVERIFY2(connected, qPrintable(connected.error()));
    QVERIFY(client->isConnected());
    QVERIFY(run(client->disconnectFromDevice()));
}

QTEST_GUILESS_MAIN(TestModuleCentral)
#include "test_module_central.moc"
