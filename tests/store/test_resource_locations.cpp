// Where the program finds its data and its settings file for each way it can
// be laid out: a build tree or portable copy, an installed prefix (also one
// moved elsewhere), an AppImage and a macOS bundle.

#include "store/key_material.h"
#include "store/resource_path.h"
#include "store/settings_crypto.h"
#include "store/settings_json.h"

#include "protocol/platform.h"
#include "store_test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using Json = nlohmann::ordered_json;
using namespace varek;
using storetest::readAll;
using storetest::writeAll;

// A case lays out folders below a fresh temporary root, tells the lookup which folder the
// executable is in, and compares the paths it reports. The executable's folder, the write answer,
// the platform and the key are process-wide settings, so init() and cleanup() reset them around
// each case and each table row.
class TestResourceLocations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layouts_data();
    void layouts();
    void installedPrefixFindsItsAnimations();
    void installedPrefixReadsDeploymentKey();
    void installedPrefixWithoutKeyFileUsesUserKey();
    void installedPrefixCopiesShippedSettingsOnce();

private:
    QString dir() const { return m_dir->path(); }
    // An empty argument gives the root itself, without a trailing slash that would break the
    // string comparisons.
    QString abs(const QString& rel) const { return rel.isEmpty() ? dir() : dir() + '/' + rel; }
    // Makes <root>/bin and <root>/share/varek-studio and pretends the
    // executable lives in the former.  Returns the data directory.
    QString makePrefix(const QString& root);
    // Created once and shared by the cases, so per-user files outlive a case unless init() removes
    // them.
    std::unique_ptr<storetest::Env> m_env;
    // Replaced before each case; destroying the old QTemporaryDir deletes its folder tree.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestResourceLocations::initTestCase() {
    m_env = std::make_unique<storetest::Env>();
}

// Qt Test calls this before each plain case and before each row of layouts(). A failed check here
// keeps the case itself from running.
void TestResourceLocations::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Cases that call clearKey() don't put the key back; this does it for the next one.
    storetest::Env::setTestKey();
    setResourceDirWritableForTests(-1);
    // Every case starts without per-user files.
    QDir(userDataDir()).removeRecursively();
    // A leftover key file would be read again instead of a new pair being made.
    QFile::remove(userSettingsKeyPath());
    // The macOS rows expect their settings file below this folder.
    QDir(m_env->path("Library")).removeRecursively();
}

// Runs after a failed case too. A failing QVERIFY returns at once, so resets at the end of a case
// would be skipped.
void TestResourceLocations::cleanup() {
    setExecutableDirForTests(QString());
    setResourceDirWritableForTests(-1);
    setPlatformSystem(QString());
    // Environment variables belong to the whole process; left set, they would turn the rows after
    // an AppImage row into AppImage rows as well.
    qunsetenv("APPIMAGE");
    qunsetenv("APPDIR");
}

// Returns an empty string when a folder cannot be created, which callers must check. A second call
// with another root moves the pretended executable there while the first tree stays on disk.
QString TestResourceLocations::makePrefix(const QString& root) {
    const QString data = abs(root) + "/share/varek-studio";
    if (!QDir().mkpath(abs(root) + "/bin") || !QDir().mkpath(data))
        return {};
    setExecutableDirForTests(abs(root) + "/bin");
    return data;
}

// dirs: folders to create below the temporary root; exe: the executable's
// folder; appDir: the AppImage mount (empty: not an AppImage); writable: the
// answer to "can files be created in the resource directory" (-1: ask the
// file system); resource: the expected resource directory; settings: where
// settings.json goes ("resource" beside the resources, "user" the per-user
// data directory, "mac" the macOS per-user folder).
void TestResourceLocations::layouts_data() {
    // The values streamed into a row must follow the order and types of these columns. Qt Test
    // stores plain string literals as QString, so they fit the QString columns.
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("appDir");
    QTest::addColumn<int>("writable");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("settings");

    // mkpath() makes missing parents as well, so this one entry also creates build/bin, the
    // executable's folder.
    const QStringList buildTree{"build/bin/assets"};
    QTest::newRow("build tree") << buildTree << "build/bin"
                                << "Linux"
                                << "" << 1 << "build/bin"
                                << "resource";
    // With -1 nothing is pretended: the temporary folder really is writable, so the result must
    // equal that of the row above.
    QTest::newRow("build tree, file system asked") << buildTree << "build/bin"
                                                   << "Linux"
                                                   << "" << -1 << "build/bin"
                                                   << "resource";
    // The pretended answer 0 stands in for removed write permission, which would not stop a run as
    // root.
    QTest::newRow("read-only portable copy") << buildTree << "build/bin"
                                             << "Linux"
                                             << "" << 0 << "build/bin"
                                             << "user";
    // A folder named bin does not make an installation by itself: tools/share/varek-studio is
    // absent, so the executable's own folder serves.
    QTest::newRow("portable copy in a bin folder") << QStringList{"tools/bin"} << "tools/bin"
                                                   << "Linux"
                                                   << "" << 1 << "tools/bin"
                                                   << "resource";
    QTest::newRow("another program's data does not count")
        << QStringList{"usr/bin", "usr/share/other-program"} << "usr/bin"
        << "Linux"
        << "" << 1 << "usr/bin"
        << "resource";

    // From usr/bin the data directory is reached as ../share/varek-studio, and its presence is
    // what sets these rows apart from the portable ones.
    const QStringList usr{"usr/bin", "usr/share/varek-studio/assets"};
    QTest::newRow("installed, read-only") << usr << "usr/bin"
                                          << "Linux"
                                          << "" << 0 << "usr/share/varek-studio"
                                          << "user";
    // Run by root, or a prefix in the user's home: still the user's own file,
    // never one inside the shared data directory.
    QTest::newRow("installed, writable") << usr << "usr/bin"
                                         << "Linux"
                                         << "" << 1 << "usr/share/varek-studio"
                                         << "user";
    QTest::newRow("installed, file system asked") << usr << "usr/bin"
                                                  << "Linux"
                                                  << "" << -1 << "usr/share/varek-studio"
                                                  << "user";
    // The data directory is expected relative to the executable, so opt/varek works just as usr
    // does.
    QTest::newRow("installed prefix moved")
        << QStringList{"opt/varek/bin", "opt/varek/share/varek-studio"} << "opt/varek/bin"
        << "Linux"
        << "" << 1 << "opt/varek/share/varek-studio"
        << "user";
    // The prefix rule holds for Windows too, and the settings go to the per-user directory there
    // as well.
    QTest::newRow("installed on Windows") << QStringList{"Varek/bin", "Varek/share/varek-studio"} << "Varek/bin"
                                          << "Windows"
                                          << "" << 1 << "Varek/share/varek-studio"
                                          << "user";

    // The data directory lies below .mount_V, inside the image, so it counts as the image's own.
    QTest::newRow("AppImage of an installed tree")
        << QStringList{".mount_V/usr/bin", ".mount_V/usr/share/varek-studio"} << ".mount_V/usr/bin"
        << "Linux"
        << ".mount_V" << 0 << ".mount_V/usr/share/varek-studio"
        << "user";
    // No share folder exists here, so the lookup falls back to the executable's folder; the
    // settings still go to the user's directory.
    QTest::newRow("AppImage, files beside the program") << QStringList{".mount_V/usr/bin"} << ".mount_V/usr/bin"
                                                        << "Linux"
                                                        << ".mount_V" << 0 << ".mount_V/usr/bin"
                                                        << "user";
    // The data directory reached from the image's root lies outside the
    // image: not the image's own.
    QTest::newRow("AppImage, data outside the mount ignored") << QStringList{"img", "share/varek-studio"} << "img"
                                                              << "Linux"
                                                              << "img" << 0 << "img"
                                                              << "user";

    // Both bundle rows also create Contents/share/varek-studio. Seen from Contents/MacOS that
    // looks like an installed prefix, and the expected results show that it must not be taken for
    // one.
    const QString bundle = "Varek Studio.app/Contents";
    QTest::newRow("macOS bundle") << QStringList{bundle + "/MacOS", bundle + "/Resources",
                                                 bundle + "/share/varek-studio"}
                                  << bundle + "/MacOS"
                                  << "Darwin"
                                  << "" << 1 << bundle + "/Resources"
                                  << "mac";
    // Without Resources the answer is the executable's folder, not the share folder next to it.
    QTest::newRow("macOS bundle without Resources")
        << QStringList{bundle + "/MacOS", bundle + "/share/varek-studio"} << bundle + "/MacOS"
        << "Darwin"
        << "" << 1 << bundle + "/MacOS"
        << "mac";
}

// Builds one row's tree, sets the overrides and compares three resource paths and the settings
// path. For "installed, read-only", the executable in <root>/usr/bin must give
// <root>/usr/share/varek-studio, and the settings must be in userDataDir().
void TestResourceLocations::layouts() {
    QFETCH(QStringList, dirs);
    QFETCH(QString, exe);
    QFETCH(QString, platform);
    QFETCH(QString, appDir);
    QFETCH(int, writable);
    QFETCH(QString, resource);
    QFETCH(QString, settings);

    for (const QString& d : dirs)
        QVERIFY(QDir().mkpath(abs(d)));
    ScopedPlatform scoped(platform);
    setExecutableDirForTests(abs(exe));
    setResourceDirWritableForTests(writable);
    // The check is needed because abs() turns an empty string into the root, which would make an
    // ordinary row look like an AppImage mounted there.
    if (!appDir.isEmpty()) {
        // The named image file is never created; the row works with the two variables alone.
        qputenv("APPIMAGE", (dir() + "/Varek.AppImage").toUtf8());
        qputenv("APPDIR", abs(appDir).toUtf8());
    }

    QCOMPARE(resourceDir(), abs(resource));
    // No row creates this file: the path is put together without the file having to exist.
    QCOMPARE(resourcePath("assets/ModeSystem.gif"), abs(resource) + "/assets/ModeSystem.gif");
    QCOMPARE(resourcePath("settings-key.conf"), abs(resource) + "/settings-key.conf");

    QString expected;
    // "mac" is handled by the last branch, as would be a misspelt word in the table.
    if (settings == "resource")
        expected = abs(resource) + "/settings.json";
    else if (settings == "user")
        expected = userDataDir() + "/settings.json";
    else
        expected = m_env->home.path() + "/Library/Application Support/VarekStudio/settings.json";
    QCOMPARE(getSettingsPath(), expected);
    // Finding the places writes nothing into the program's folders.
    QCOMPARE(QDir(abs(resource)).entryList(QDir::Files | QDir::Hidden), QStringList());
    // In installed rows this folder differs from the resource directory, so both are checked. The
    // filter leaves out folders such as assets but includes hidden files, so a forgotten probe
    // file would show up.
    QCOMPARE(QDir(abs(exe)).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestResourceLocations::installedPrefixFindsItsAnimations() {
    const QString data = makePrefix("usr");
    QVERIFY(!data.isEmpty());
    QVERIFY(QDir().mkpath(data + "/assets"));
    // The bytes are compared and not decoded, so the bare signature is enough of an image.
    QVERIFY(writeAll(data + "/assets/ModeSystem.gif", "GIF89a"));
    const QString path = resourcePath("assets/ModeSystem.gif");
    QCOMPARE(path, data + "/assets/ModeSystem.gif");
    QCOMPARE(readAll(path), QByteArray("GIF89a"));
}

// Follows the key file of an installed prefix from being found, through saving with it, to opening
// the saved file from a second prefix.
void TestResourceLocations::installedPrefixReadsDeploymentKey() {
    const QString data = makePrefix("usr");
    QVERIFY(!data.isEmpty());
    QVERIFY(writeAll(data + "/settings-key.conf",
                     "# installed by the packager\npassphrase=deployment-passphrase-000001\nsalt=deployment-salt-1\n"));
    // The pair in the environment goes before the deployment file, so it has to be removed for the
    // file to be used.
    storetest::Env::clearKey();

    const auto m = settingsKeyMaterial();
    QVERIFY(m);
    QCOMPARE(m->source, SettingsKeyMaterial::Source::DeploymentFile);
    QCOMPARE(m->passphrase, QByteArray("deployment-passphrase-000001"));
    QCOMPARE(m->salt, QByteArray("deployment-salt-1"));
    // With a deployment file present no per-user pair may be generated.
    QVERIFY(!QFileInfo::exists(userSettingsKeyPath()));

    // A file saved by this installation opens in another prefix given the
    // same deployment file, and not in one without it.
    const Json doc{{"Shared", Json::object()}};
    QVERIFY(saveSettingsJson(doc, getSettingsPath()));
    // Taken before the prefix changes, so that the loads below differ only in the key and not in
    // the file they read.
    const QString saved = getSettingsPath();
    const QString other = makePrefix("opt/varek");
    QVERIFY(QFile::copy(data + "/settings-key.conf", other + "/settings-key.conf"));
    QCOMPARE(loadSettingsJson(saved), doc);
    // With the deployment file gone another key applies; the token does not open, and the load
    // gives an empty object instead of an error.
    QVERIFY(QFile::remove(other + "/settings-key.conf"));
    QCOMPARE(loadSettingsJson(saved), Json::object());
    // The last load may have created a per-user key.
    QFile::remove(userSettingsKeyPath());
}

void TestResourceLocations::installedPrefixWithoutKeyFileUsesUserKey() {
    QVERIFY(!makePrefix("usr").isEmpty());
    // The executable's own folder is not where an installed program's key
    // file lies.
    QVERIFY(writeAll(abs("usr/bin/settings-key.conf"),
                     "passphrase=stray-passphrase-00000000001\nsalt=stray-salt-000001\n"));
    // Without this the pair set in init() would be used, and neither file would be looked at.
    storetest::Env::clearKey();
    const auto m = settingsKeyMaterial();
    QVERIFY(m);
    QCOMPARE(m->source, SettingsKeyMaterial::Source::UserFile);
    QVERIFY(QFileInfo::exists(userSettingsKeyPath()));
    QVERIFY(m->passphrase != QByteArray("stray-passphrase-00000000001"));
    QFile::remove(userSettingsKeyPath());
}

// getSettingsPath() is more than a lookup: on first use it places the shipped settings in the
// user's directory, which is why they can be loaded before anything was saved.
void TestResourceLocations::installedPrefixCopiesShippedSettingsOnce() {
    const QString data = makePrefix("usr");
    QVERIFY(!data.isEmpty());
    const QString shipped = data + "/settings.json";
    QVERIFY(writeAll(shipped, "{\"Shipped\": {}}"));
    // Even a writable data directory must not receive the user's settings.
    setResourceDirWritableForTests(1);

    const QString path = getSettingsPath();
    QCOMPARE(path, userDataDir() + "/settings.json");
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // another macro argument.
    QCOMPARE(loadSettingsJson(path), (Json{{"Shipped", Json::object()}}));
    QVERIFY(saveSettingsJson(Json{{"Mine", Json::object()}}, getSettingsPath()));
    // Not copied again once the user has a file; the shipped one is untouched.
    QVERIFY(writeAll(shipped, "{\"Changed\": {}}"));
    QCOMPARE(loadSettingsJson(getSettingsPath()), (Json{{"Mine", Json::object()}}));
    QCOMPARE(readAll(shipped), QByteArray("{\"Changed\": {}}"));
    // Neither the copying nor the saving may leave a further file, such as a temporary or key
    // file, beside the shipped one.
    QCOMPARE(QDir(data).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestResourceLocations)
#include "test_resource_locations.moc"
