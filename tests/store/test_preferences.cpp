/*
 * Checks the typed getters and setters of the preferences store against a store inside a temporary
 * home. The environment is redirected once for the run, and the store is emptied before every test
 * function and data row, so each starts from defaults. The tests cover those defaults, lenient
 * reading of integers, the list of application paths, and the registration and clearing of a ring.
 */
#include "store/preferences.h"

#include "store_test_env.h"

#include <QtTest>

using namespace varek;

class TestPreferences : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void storeLivesInUserConfig();
    void defaults();
    void toInt_data();
    void toInt();
    void integersGivenAsText_data();
    void integersGivenAsText();
    void apps_data();
    void apps();
    void registration();

private:
    // Owns the temporary home, which is deleted together with the test object, so it has to
    // outlive every use of the store.
    std::unique_ptr<storetest::Env> m_env;
};

void TestPreferences::initTestCase() {
    // Before the first QSettings: it remembers where the user's files are.
    m_env = std::make_unique<storetest::Env>();
}

// QTest calls this before each test function and again before each data row, so no row sees values
// left by another.
void TestPreferences::init() {
    prefs::open()->clear();
}

void TestPreferences::storeLivesInUserConfig() {
    const auto s = prefs::open();
    QCOMPARE(s->organizationName(), QString("Orbelune"));
    QCOMPARE(s->applicationName(), QString("VarekStudio"));
    // init() wipes this store again and again, so it must lie under the temporary home and not in
    // the user's own config.
    QVERIFY(s->fileName().startsWith(m_env->home.path()));
}

void TestPreferences::defaults() {
    QCOMPARE(prefs::deviceName(), QString());
    QCOMPARE(prefs::deviceAddress(), QString());
    QCOMPARE(prefs::username(), QString());
    QCOMPARE(prefs::apps(), QStringList());
    // Both mode settings read 1 when nothing is stored; the text settings read empty.
    QCOMPARE(prefs::advancedModStripMode(), 1);
    QCOMPARE(prefs::advancedLongHoldModstripMode(), 1);
    QCOMPARE(prefs::advancedCustomizationV1(), QString());
    QVERIFY(!prefs::isRingRegistered());
}

void TestPreferences::toInt_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("int") << QVariant(3) << 3;
    QTest::newRow("text") << QVariant(QString("2")) << 2;
    // Spaces around the digits are ignored.
    QTest::newRow("text with spaces") << QVariant(QString(" 0 ")) << 0;
    QTest::newRow("negative text") << QVariant(QString("-4")) << -4;
    QTest::newRow("bytes") << QVariant(QByteArray("7")) << 7;
    QTest::newRow("not a number") << QVariant(QString("abc")) << 99;
    // A fraction is not cut down to 1; text that isn't a whole number gives the fallback, as do
    // empty and invalid values.
    QTest::newRow("fraction text") << QVariant(QString("1.5")) << 99;
    QTest::newRow("empty text") << QVariant(QString()) << 99;
    QTest::newRow("invalid") << QVariant() << 99;
}

void TestPreferences::toInt() {
    QFETCH(QVariant, value);
    QFETCH(int, expected);
    // No row holds 99 as its value, so getting 99 shows that the fallback was taken.
    QCOMPARE(prefs::toInt(value, 99), expected);
}

void TestPreferences::integersGivenAsText_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");
    // The stored 0 differs from the default 1, so a getter that failed to read text would show
    // here.
    QTest::newRow("modstrip text") << prefs::KEY_ADVANCED_MODSTRIP_MODE << QVariant("0") << 0;
    QTest::newRow("long hold text") << prefs::KEY_ADVANCED_LONG_HOLD_MODSTRIP_MODE << QVariant("3") << 3;
    QTest::newRow("long hold int") << prefs::KEY_ADVANCED_LONG_HOLD_MODSTRIP_MODE << QVariant(2) << 2;
    QTest::newRow("garbage reads default") << prefs::KEY_ADVANCED_MODSTRIP_MODE << QVariant("on") << 1;
}

void TestPreferences::integersGivenAsText() {
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    // Stores the variant as it is, so the getter has to cope with text where a number belongs.
    prefs::setValue(key, stored);
    // Any key other than the first is read through the long hold getter, so a row for a third key
    // needs its own branch.
    const int got = key == prefs::KEY_ADVANCED_MODSTRIP_MODE ? prefs::advancedModStripMode()
                                                             : prefs::advancedLongHoldModstripMode();
    QCOMPARE(got, expected);
}

void TestPreferences::apps_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("none") << QStringList();
    // QSettings' INI format writes a one-entry list like plain text, which makes one entry a
    // different case from none or several.
    QTest::newRow("one") << QStringList{"/usr/bin/gimp"};
    QTest::newRow("several, order kept") << QStringList{"/opt/b/app.sh", "/usr/bin/a", "/home/u/My App.AppImage"};
}

void TestPreferences::apps() {
    QFETCH(QStringList, paths);
    prefs::setApps(paths);
    QCOMPARE(prefs::apps(), paths);
}

void TestPreferences::registration() {
    prefs::setDeviceName("Varek Ring");
    prefs::setDeviceSerial("serial-uuid");
    prefs::setDeviceFirmware("1.0.5");
    prefs::setDeviceAddress("AA:BB:CC:DD:EE:FF");
    prefs::setUsername("Kim");
    QVERIFY(prefs::isRingRegistered());
    QCOMPARE(prefs::deviceFirmware(), QString("1.0.5"));

    // Only the name decides whether a ring is registered.
    prefs::setDeviceName("");
    QVERIFY(!prefs::isRingRegistered());
    QCOMPARE(prefs::deviceAddress(), QString("AA:BB:CC:DD:EE:FF"));

    // Emptying the name left the address in place; the name is set again so that clearing starts
    // from a registered ring.
    prefs::setDeviceName("Varek Ring");
    prefs::setAdvancedCustomizationV1("{\"modtrack_speed\": 2}");
    prefs::clearRegisteredDevice();
    for (const char* key : {prefs::KEY_DEVICE_NAME, prefs::KEY_DEVICE_SERIAL, prefs::KEY_DEVICE_FIRMWARE,
                            prefs::KEY_DEVICE_ADDRESS, prefs::KEY_USERNAME}) {
        const QVariant v = prefs::value(key);
        // Clearing must leave a valid, empty value under each of these keys. An invalid variant,
        // which QSettings gives by default for an absent key, fails here, and the message names
        // the key.
        QVERIFY2(v.isValid() && v.toString().isEmpty(), key);
    }
    QVERIFY(!prefs::isRingRegistered());
    // Other keys are not the device's.
    QCOMPARE(prefs::advancedCustomizationV1(), QString("{\"modtrack_speed\": 2}"));
}

QTEST_GUILESS_MAIN(TestPreferences)
#include "test_preferences.moc"
