/*
 * Exercises the settings file from its bytes up to its place on disk. A save turns the JSON object
 * into text, encrypts it under the current key and puts a marker in front; a load reverses this
 * and also accepts plain JSON, giving an empty object for whatever it cannot read. The key pair
 * comes from the environment, then from a deployment file among the resources, then from a
 * per-user file that is generated when missing. The last cases check which directory the settings
 * go to and when shipped settings are copied. The user's home is shared by the cases, so those
 * that leave files there remove them.
 */
#include "store/key_material.h"
#include "store/resource_path.h"
#include "store/settings_crypto.h"
#include "store/settings_json.h"

#include "protocol/platform.h"
#include "store_test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <functional>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Json = nlohmann::ordered_json;
using namespace varek;
using storetest::readAll;
using storetest::writeAll;

// One case uses fork(), chown() and setuid(), so the program needs a POSIX system.
class TestSettingsFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsEmpty_data();
    void loadsEmpty();
    void plainLegacyFileIsRewrittenEncrypted();
    void nonAsciiNamesAreEscapedInside();
    void twoSavesDiffer();
    void saveRefusesNonObject();
    void failedSaveKeepsPreviousFile();
    void saveIntoMissingDirectoryFails();
    void saveKeepsUnreadableFile_data();
    void saveKeepsUnreadableFile();
    void saveRefusesFileItCannotRead();

    void keyFromEnvironment();
    void keyFromDeploymentFile();
    void keyGeneratedPerUser();
    void keyFileParsing_data();
    void keyFileParsing();

    void settingsBesideWritableProgram();
    void readOnlyInstallUsesUserDataDir();
    void resourceDirWritability_data();
    void resourceDirWritability();
    void macBundleCopiesOnce();
    void appImageResourceDir();

private:
    QString dir() const { return m_dir->path(); }
    // Lives for the whole run, so per-user files made by one case are visible to the next unless
    // removed.
    std::unique_ptr<storetest::Env> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingsFile::initTestCase() {
    m_env = std::make_unique<storetest::Env>();
}

void TestSettingsFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    storetest::Env::setTestKey();
    // Makes the temporary root the program's folder, so a settings-key.conf or settings.json
    // written there is found as if it lay beside the executable.
    setExecutableDirForTests(dir());
    // -1 leaves the question of writability to the file system; 0 and 1 force the answer.
    setResourceDirWritableForTests(-1);
    setSettingsSaveFaultForTests(false);
}

// Also runs when a case stops at a failed check, so an override or the save fault cannot leak into
// the next case.
void TestSettingsFile::cleanup() {
    setExecutableDirForTests(QString());
    setResourceDirWritableForTests(-1);
    setSettingsSaveFaultForTests(false);
    qunsetenv("APPIMAGE");
    qunsetenv("APPDIR");
}

// Lists contents for which a load must give an empty object: missing, damaged, under a foreign
// key, or valid JSON that is not an object.
void TestSettingsFile::loadsEmpty_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");
    const auto fernet = settingsFernet();
    QVERIFY(fernet);
    // A valid token for a valid document, so that the altered copy fails because of the alteration
    // and nothing else.
    QByteArray good = fernet->encrypt("{\"A\": {}}");
    QByteArray altered = good;
    // Alter the last payload byte (before the padding).
    QByteArray raw = QByteArray::fromBase64(good, QByteArray::Base64UrlEncoding);
    // Done on the decoded bytes, since a change to the last base64 character might touch only bits
    // that decoding ignores. XOR with a nonzero value always changes the byte, and the end of a
    // Fernet token is its signature, so verification must fail.
    raw[raw.size() - 1] = char(raw[raw.size() - 1] ^ 0x40);
    altered = raw.toBase64(QByteArray::Base64UrlEncoding);
    // A proper key of the required 32 bytes, but not the current one: its tokens are well formed
    // and fail only at the signature.
    const auto other = Fernet::fromRawKey(QByteArray(32, 'k'));

    // "create" tells a missing file from an empty one, as the content is empty in both rows.
    QTest::newRow("missing file") << QByteArray() << false;
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("magic only") << SETTINGS_MAGIC << true;
    QTest::newRow("altered token") << SETTINGS_MAGIC + altered << true;
    QTest::newRow("token under another key") << SETTINGS_MAGIC + other->encrypt("{\"A\": {}}") << true;
    QTest::newRow("magic then garbage") << SETTINGS_MAGIC + "garbage" << true;
    // Decryption succeeds here; the document is turned down only because it is not an object.
    QTest::newRow("encrypted array") << SETTINGS_MAGIC + fernet->encrypt("[1]") << true;
    QTest::newRow("plain array") << QByteArray("[{\"A\": {}}]") << true;
    QTest::newRow("plain null") << QByteArray("null") << true;
    // The JSON after the byte order mark is valid, yet the file must still count as unreadable.
    QTest::newRow("plain with BOM") << QByteArray("\xEF\xBB\xBF{\"A\": {}}") << true;
    // The single byte E9 followed by a quote is not valid UTF-8.
    QTest::newRow("plain Latin-1") << QByteArray("{\"Caf\xe9\": {}}") << true;
    QTest::newRow("plain broken JSON") << QByteArray("{\"A\": ") << true;
    // The length is given because the constructor would otherwise stop at the NUL: 9 bytes of
    // JSON, the NUL and 7 bytes of garbage make 17. Text after the NUL must spoil the file and not
    // be dropped silently.
    QTest::newRow("plain, bytes after a NUL") << QByteArray("{\"A\": {}}\0garbage", 17) << true;
    // The same rule inside a token: 9 + 1 + 9 = 19 bytes, with a second object behind the NUL.
    QTest::newRow("encrypted, bytes after a NUL")
        << SETTINGS_MAGIC + fernet->encrypt(QByteArray("{\"A\": {}}\0{\"B\": {}}", 19)) << true;
}

void TestSettingsFile::loadsEmpty() {
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
    const QString path = dir() + "/settings.json";
    if (create)
        QVERIFY(writeAll(path, content));
    // The caller gets the same empty object for a missing and for a damaged file; the return value
    // does not tell them apart.
    const Json doc = loadSettingsJson(path);
    QVERIFY(doc.is_object());
    QVERIFY(doc.empty());
}

void TestSettingsFile::plainLegacyFileIsRewrittenEncrypted() {
    const QString path = dir() + "/settings.json";
    // The file has no marker, so it is read as plain JSON.
    QVERIFY(writeAll(path, "{\"Work\": {\"actionTap\": {\"selected\": \"radioDisable\"}}, \"n\": 1.5}"));
    Json doc = loadSettingsJson(path);
    QCOMPARE(doc.size(), size_t(2));
    QCOMPARE(doc["Work"]["actionTap"]["selected"], "radioDisable");
    // The number must stay a floating-point value, so that saving writes it back as one.
    QVERIFY(doc["n"].is_number_float());
    QVERIFY(saveSettingsJson(doc, path));
    const QByteArray bytes = readAll(path);
    QVERIFY(bytes.startsWith(SETTINGS_MAGIC));
    // Profile names must not be readable in the stored bytes.
    QVERIFY(!bytes.contains("Work"));
    QVERIFY(!bytes.endsWith('\n'));
    QCOMPARE(loadSettingsJson(path), doc);
}

void TestSettingsFile::nonAsciiNamesAreEscapedInside() {
    const QString path = dir() + "/settings.json";
    Json doc = Json::object();
    // The key holds U+00E9 and U+1F389. The second lies beyond U+FFFF and needs a surrogate pair:
    // 1F389 - 10000 = F389, which splits into d83c and df89.
    doc["Caf\xc3\xa9 \xf0\x9f\x8e\x89"] = Json::object();
    doc["B"] = {{"actionTap", {{"selected", "radioOpenApp"}, {"filePath", "/tmp/\xc3\xbc.txt"}}}};
    QVERIFY(saveSettingsJson(doc, path));
    const QByteArray bytes = readAll(path);
    // The marker is not part of the token and has to be cut off before decrypting.
    const auto plain = settingsFernet()->decrypt(bytes.mid(SETTINGS_MAGIC.size()));
    QVERIFY(plain);
    // Exactly the dumped text is encrypted, with nothing added around it.
    QCOMPARE(*plain, dumpSettingsJson(doc));
    QVERIFY(plain->contains("\"Caf\\u00e9 \\ud83c\\udf89\": {}"));
    const Json back = loadSettingsJson(path);
    QCOMPARE(back, doc);
    QCOMPARE(back.begin().key(), std::string("Caf\xc3\xa9 \xf0\x9f\x8e\x89"));
}

// A Fernet token contains a random initialisation vector, so equal documents give different files
// that both load. Other cases use this to tell whether a file was written again.
void TestSettingsFile::twoSavesDiffer() {
    const QString a = dir() + "/a.json", b = dir() + "/b.json";
    const Json doc = {{"P", {{"k", 1}}}};
    QVERIFY(saveSettingsJson(doc, a));
    QVERIFY(saveSettingsJson(doc, b));
    QVERIFY(readAll(a) != readAll(b));
    QCOMPARE(loadSettingsJson(a), doc);
    QCOMPARE(loadSettingsJson(b), doc);
}

// An array and a null are refused before anything is written, so no file appears.
void TestSettingsFile::saveRefusesNonObject() {
    const QString path = dir() + "/settings.json";
    QVERIFY(!saveSettingsJson(Json::array(), path));
    QVERIFY(!saveSettingsJson(Json(), path));
    QVERIFY(!QFileInfo::exists(path));
}

void TestSettingsFile::failedSaveKeepsPreviousFile() {
    const QString path = dir() + "/settings.json";
    const Json before = {{"A", {{"actionTap", {{"selected", "radioDisable"}}}}}};
    QVERIFY(saveSettingsJson(before, path));
    const QByteArray oldBytes = readAll(path);

    Json after = before;
    after["B"] = Json::object();
    setSettingsSaveFaultForTests(true);
    // Only the reported failure is checked here; what matters is the state of the folder
    // afterwards.
    QVERIFY(!saveSettingsJson(after, path));
    setSettingsSaveFaultForTests(false);

    // Byte equality is stricter than equal content: a rewrite of the old document would already
    // differ.
    QCOMPARE(readAll(path), oldBytes);
    QCOMPARE(loadSettingsJson(path), before);
    // No temporary files are left behind.
    QCOMPARE(QDir(dir()).entryList(QDir::Files), QStringList{"settings.json"});
}

// The save does not create missing parent folders, so the caller has to provide them.
void TestSettingsFile::saveIntoMissingDirectoryFails() {
    QVERIFY(!saveSettingsJson(Json::object(), dir() + "/no/such/dir/settings.json"));
}

// Gives the content found at save time and whether a copy of it must be kept. What cannot be read
// may still hold the user's profiles, so it is put aside; what can be read is simply replaced.
void TestSettingsFile::saveKeepsUnreadableFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("kept");
    const auto other = Fernet::fromRawKey(QByteArray(32, 'k'));
    const auto fernet = settingsFernet();
    QVERIFY(fernet);
    QTest::newRow("token under another key") << SETTINGS_MAGIC + other->encrypt("{\"A\": {}}") << true;
    // The comma before the last brace breaks the JSON, as a slip in hand editing would.
    QTest::newRow("broken plain JSON") << QByteArray("{\"Work\": {\"actionTap\": {}},}") << true;
    QTest::newRow("plain array") << QByteArray("[{\"A\": {}}]") << true;
    // Kept although no token follows the marker: the test is whether the file can be read, not
    // whether it seems worth keeping.
    QTest::newRow("magic only") << SETTINGS_MAGIC << true;
    QTest::newRow("readable encrypted") << SETTINGS_MAGIC + fernet->encrypt("{\"A\": {}}") << false;
    QTest::newRow("readable plain") << QByteArray("{\"A\": {}}") << false;
    // An empty file holds nothing to lose, so no copy is made.
    QTest::newRow("empty file") << QByteArray() << false;
}

void TestSettingsFile::saveKeepsUnreadableFile() {
    QFETCH(QByteArray, content);
    QFETCH(bool, kept);
    const QString path = dir() + "/settings.json";
    QVERIFY(writeAll(path, content));
    const Json doc = {{"New", Json::object()}};
    // The save succeeds in each row; an unreadable predecessor is moved out of the way and does
    // not block it.
    QVERIFY(saveSettingsJson(doc, path));
    QCOMPARE(loadSettingsJson(path), doc);
    // The end of the copy's name is not fixed, so it is found by pattern.
    const QStringList others = QDir(dir()).entryList({"settings.json.unreadable-*"}, QDir::Files);
    QCOMPARE(others.size(), kept ? 1 : 0);
    if (kept) {
        // The copy must be byte for byte the old file, so that it can still be opened once the
        // right key is back.
        QCOMPARE(readAll(dir() + "/" + others.first()), content);
        // The next save finds a readable file: no further copy.
        QVERIFY(saveSettingsJson(doc, path));
        QCOMPARE(QDir(dir()).entryList({"settings.json.unreadable-*"}, QDir::Files), others);
    }
}

// Runs `save` as a process that cannot read `file`: the file gets mode 0200
// (write only).  Root reads any file, so as root the save runs in a child
// process that has given up root for the "nobody" user owning the file.
// Returns the save's result and its reason.
static std::pair<bool, QString> saveWithoutReadAccess(const QString& dir, const QString& file,
                                                      const std::function<bool(QString*)>& save) {
    // With only the owner's write bit set, opening for reading fails even for the owner, unless
    // that is root.
    QFile::setPermissions(file, QFileDevice::WriteOwner);
    // An ordinary user is already bound by the file mode, so no child process is needed.
    if (geteuid() != 0) {
        QString reason;
        const bool saved = save(&reason);
        return {saved, reason};
    }
    constexpr uid_t nobody = 65534;
    // The child must own the file, or it would meet another obstacle than the missing read bit,
    // and it must be able to create files in the folder. If the preparation fails, true is
    // returned: the caller expects a failed save, so its check then fails instead of passing by
    // accident.
    if (chown(QFile::encodeName(file).constData(), nobody, nobody) != 0 ||
        chmod(QFile::encodeName(dir).constData(), 0777) != 0)
        return {true, QStringLiteral("cannot prepare the file")};
    // The child works on its own copy of memory, so the reason text has to come back through a
    // pipe and the result through the exit code.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {true, QStringLiteral("no pipe")};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        // The group goes first, because after setuid() the process may no longer change it. Exit
        // code 3 reads as "not saved" with an empty reason, which the caller's comparison of the
        // text then rejects.
        if (setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(3);
        QString reason;
        const bool saved = save(&reason);
        const QByteArray text = reason.toUtf8();
        (void)!write(pipeFds[1], text.constData(), size_t(text.size()));
        // _exit() skips the exit handlers and buffered output inherited from the test run, which
        // would otherwise run or appear twice.
        _exit(saved ? 0 : 1);
    }
    // The parent must close its writing end, or read() below would never see the end of the data
    // and would wait forever.
    close(pipeFds[1]);
    QByteArray text;
    char buf[512];
    // Reads to the end before waiting for the child; the other way round, a child blocked on a
    // full pipe would never finish.
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
        text.append(buf, n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal counts as not saved too, as WIFEXITED is false then.
    const bool saved = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return {saved, QString::fromUtf8(text)};
}

// A settings file the program cannot read (mode 0200) may hold profiles
// under another key; nothing can be checked or kept, so the save fails with
// a reason and the file stays as it was.
void TestSettingsFile::saveRefusesFileItCannotRead() {
    const QString path = dir() + "/settings.json";
    // Under a foreign key, so the content could not be recovered from a load if it were lost.
    const auto other = Fernet::fromRawKey(QByteArray(32, 'k'));
    const QByteArray content = SETTINGS_MAGIC + other->encrypt("{\"Work\": {}}");
    QVERIFY(writeAll(path, content));
    const Json doc = {{"New", Json::object()}};
    // The function may run in a forked child, so it reports only through its return value and the
    // text; other changes it made would be lost with the child.
    const auto [saved, reason] = saveWithoutReadAccess(dir(), path, [&](QString* why) {
        const auto saved = saveSettingsJson(doc, path);
        *why = saved.error();
        return saved.ok();
    });
    QVERIFY(!saved);
    QCOMPARE(reason, QStringLiteral("the file exists but cannot be read (Permission denied), so it was not replaced"));
    // Read access is given back so that the content can be compared.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(readAll(path), content);
    // Neither a temporary file nor an "unreadable" copy may remain: what cannot be read cannot be
    // copied either.
    QCOMPARE(QDir(dir()).entryList(QDir::Files), QStringList{"settings.json"});
}

// init() sets both variables, and the environment is asked first, so no key file is involved here.
void TestSettingsFile::keyFromEnvironment() {
    const auto m = settingsKeyMaterial();
    QVERIFY(m);
    QCOMPARE(m->source, SettingsKeyMaterial::Source::Environment);
    QCOMPARE(m->passphrase, QByteArray(storetest::TEST_PASSPHRASE));
    QCOMPARE(m->salt, QByteArray(storetest::TEST_SALT));
}

void TestSettingsFile::keyFromDeploymentFile() {
    // The passphrase line ends in CR LF and the salt line in LF alone; the CR must not become part
    // of the passphrase.
    QVERIFY(writeAll(dir() + "/settings-key.conf",
                     "# test-only deployment key\npassphrase=deploy-test-passphrase-0001\r\nsalt=deploy-test-salt1\n"));
    // Only one of the two variables set: the environment does not count.
    storetest::Env::clearKey();
    qputenv("VAREK_SETTINGS_SALT", "half-set");
    auto m = settingsKeyMaterial();
    QVERIFY(m);
    QCOMPARE(m->source, SettingsKeyMaterial::Source::DeploymentFile);
    QCOMPARE(m->passphrase, QByteArray("deploy-test-passphrase-0001"));
    QCOMPARE(m->salt, QByteArray("deploy-test-salt1"));

    // Files written under the deployment pair read back, and not under another pair.
    const QString path = dir() + "/settings.json";
    QVERIFY(saveSettingsJson(Json{{"D", Json::object()}}, path));
    QCOMPARE(loadSettingsJson(path), (Json{{"D", Json::object()}}));
    // The deployment file is still there, but the full pair in the environment goes before it. The
    // file was written under the other key, so it loads as empty.
    storetest::Env::setTestKey();
    QVERIFY(loadSettingsJson(path).empty());
}

// Walks the per-user key file through its states: absent, filled, empty and old, empty and fresh,
// and not understood. The parts build on one another and share one path, so their order matters.
void TestSettingsFile::keyGeneratedPerUser() {
    storetest::Env::clearKey();
    const QString keyPath = userSettingsKeyPath();
    // The home outlives the cases, so a key from an earlier one might still lie here.
    QFile::remove(keyPath);
    const auto first = settingsKeyMaterial();
    QVERIFY(first);
    QCOMPARE(first->source, SettingsKeyMaterial::Source::UserFile);
    QCOMPARE(first->passphrase.size(), 27);
    QCOMPARE(first->salt.size(), 17);
    QVERIFY(QFileInfo::exists(keyPath));
    // Masks the read and write bits of group and others; none may be set, since the file holds the
    // passphrase in plain text.
    QCOMPARE(QFile::permissions(keyPath) &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    // Kept: the next use reads the same pair.
    const auto second = settingsKeyMaterial();
    QVERIFY(second);
    QCOMPARE(second->passphrase, first->passphrase);
    QCOMPARE(second->salt, first->salt);

    const QString path = dir() + "/settings.json";
    QVERIFY(saveSettingsJson(Json{{"U", 1}}, path));
    QCOMPARE(loadSettingsJson(path), (Json{{"U", 1}}));

    // An empty key file left long ago (interrupted first run of an earlier
    // version) is replaced by a new pair.
    QVERIFY(writeAll(keyPath, ""));
    {
        // The inner block closes the file before the key is asked for again.
        QFile f(keyPath);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Age is what tells an abandoned empty file from one being filled right now, so the time
        // is set back 60 seconds.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
    const auto third = settingsKeyMaterial();
    QVERIFY(third);
    QCOMPARE(third->passphrase.size(), 27);
    // Read straight from the file, to show that the new pair was stored and not merely returned.
    QCOMPARE(readSettingsKeyFile(keyPath)->passphrase, third->passphrase);
    // A fresh empty key file is another process writing it: it is reread
    // until filled, and that pair is used, not replaced.
    QVERIFY(writeAll(keyPath, ""));
    // The thread plays the other process: it fills the empty file 300 ms after the start, while
    // the call below is already waiting for content.
    std::thread writer([&] {
        QThread::msleep(300);
        QFile f(keyPath);
        // Appending keeps whatever the waiting side might have written, so a wrongly generated
        // pair would show in the comparison below.
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write("passphrase=written-by-the-other-process\nsalt=other-salt\n");
    });
    const auto fourth = settingsKeyMaterial();
    // Joined before the next check: a failing QVERIFY returns, and destroying a thread that was
    // not joined ends the whole program.
    writer.join();
    QVERIFY(fourth);
    QCOMPARE(fourth->passphrase, QByteArray("written-by-the-other-process"));
    // The file holds the other process's text and nothing else, so the waiting side did not write.
    QCOMPARE(readAll(keyPath), QByteArray("passphrase=written-by-the-other-process\nsalt=other-salt\n"));
    // A file we do not understand is never overwritten.
    QVERIFY(writeAll(keyPath, "something else\n"));
    // No pair is returned, and the text stays as it was, because it might be a key in a damaged
    // form.
    QVERIFY(!settingsKeyMaterial());
    QCOMPARE(readAll(keyPath), QByteArray("something else\n"));
    // Without a key the save is refused; it does not fall back to plain text.
    QVERIFY(!saveSettingsJson(Json::object(), path));
    // Left in place, the odd file would leave later cases that use the per-user key without one.
    QFile::remove(keyPath);
    storetest::Env::setTestKey();
}

void TestSettingsFile::keyFileParsing_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("passphrase");
    QTest::addColumn<QByteArray>("salt");
    QTest::newRow("plain") << QByteArray("passphrase=p1\nsalt=s1\n") << true << QByteArray("p1") << QByteArray("s1");
    // A line is split at its first "=", so "salt=s=2" gives "s=2". Blanks in a value are kept, the
    // CR is dropped, and the two lines may come in either order.
    QTest::newRow("CRLF, comments, blanks")
        << QByteArray("# c\r\n\r\nsalt=s=2\r\npassphrase= p 2\r\n") << true << QByteArray(" p 2") << QByteArray("s=2");
    // Both values are needed, and an empty one, as in the next row, counts as missing.
    QTest::newRow("missing salt") << QByteArray("passphrase=p\n") << false << QByteArray() << QByteArray();
    QTest::newRow("empty value") << QByteArray("passphrase=\nsalt=s\n") << false << QByteArray() << QByteArray();
}

void TestSettingsFile::keyFileParsing() {
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, passphrase);
    QFETCH(QByteArray, salt);
    const QString path = dir() + "/k.conf";
    QVERIFY(writeAll(path, text));
    const auto m = readSettingsKeyFile(path);
    // Invalid text gives no result at all, never half a pair.
    QCOMPARE(bool(m), valid);
    if (m) {
        QCOMPARE(m->passphrase, passphrase);
        QCOMPARE(m->salt, salt);
    }
}

void TestSettingsFile::settingsBesideWritableProgram() {
    QCOMPARE(resourceDir(), dir());
    // The file does not exist; the path is only put together.
    QCOMPARE(resourcePath("assets/tap.gif"), dir() + "/assets/tap.gif");
    setResourceDirWritableForTests(1);
    QCOMPARE(getSettingsPath(), dir() + "/settings.json");
}

// A program folder that cannot be written sends the settings to the user's directory, starting
// from a copy of the shipped file.
void TestSettingsFile::readOnlyInstallUsesUserDataDir() {
    const QString bin = dir() + "/bin";
    QVERIFY(QDir().mkpath(bin));
    const QString shipped = bin + "/settings.json";
    QVERIFY(writeAll(shipped, "{\"Shipped\": {}}"));
    // The copy must not take over the missing write bit, or the user's first save would fail.
    QFile::setPermissions(shipped, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // An age of 30 days cannot be confused with the time of copying.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-30);
    {
        // Opened for reading because the file was just made read-only; on Unix its owner may set
        // the times all the same.
        QFile f(shipped);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    setExecutableDirForTests(bin);
    setResourceDirWritableForTests(0);

    // The call itself makes the copy, so the content can be loaded two lines further down.
    const QString path = getSettingsPath();
    QCOMPARE(path, userDataDir() + "/settings.json");
    // The path has to lie in the test's home, so that a run never touches the real user's
    // settings.
    QVERIFY(path.startsWith(m_env->home.path()));
    QCOMPARE(loadSettingsJson(path), (Json{{"Shipped", Json::object()}}));
    // Compared in whole seconds, as file systems differ in how finely they store times.
    QCOMPARE(QFileInfo(path).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    // Saves land in the user's copy, which is writable even though the
    // shipped file is not; the shipped file stays as it was.
    QVERIFY(saveSettingsJson(Json{{"Mine", Json::object()}}, getSettingsPath()));
    QCOMPARE(loadSettingsJson(getSettingsPath()), (Json{{"Mine", Json::object()}}));
    QCOMPARE(readAll(shipped), QByteArray("{\"Shipped\": {}}"));
    QFile::setPermissions(shipped, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // init() does not clear the user's directory here, so a later case would find this copy.
    QFile::remove(path);
}

// Without the test override: the file system is asked.
void TestSettingsFile::resourceDirWritability_data() {
    QTest::addColumn<QString>("exeDir");
    QTest::addColumn<bool>("besideProgram");
    // An empty name keeps the temporary root set by init().
    QTest::newRow("writable directory") << QString() << true;
    QTest::newRow("missing directory") << QString("/no/such/varek/dir") << false;
    // Writable by its permission bits, yet no file can be created in it
    // (as "C:/Program Files" looks to permission bits on Windows).
    if (QFileInfo(QStringLiteral("/proc")).isDir())
        QTest::newRow("bits allow, file system refuses") << QString("/proc") << false;
}

// init() left the override at -1, so the answer comes from really trying the directory. Where that
// fails, the path must lead to the user's directory.
void TestSettingsFile::resourceDirWritability() {
    QFETCH(QString, exeDir);
    QFETCH(bool, besideProgram);
    if (!exeDir.isEmpty())
        setExecutableDirForTests(exeDir);
    const QString resDir = resourceDir();
    const QString expected = besideProgram ? QDir(resDir).filePath("settings.json") : userDataDir() + "/settings.json";
    QCOMPARE(getSettingsPath(), expected);
    // The probe leaves nothing behind.
    if (besideProgram)
        QCOMPARE(QDir(resDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Goes through a bundle's life: first use copies the shipped settings into the user's Library,
// later uses keep the user's file, and without Resources the executable's folder takes over.
void TestSettingsFile::macBundleCopiesOnce() {
    ScopedPlatform mac("Darwin");
    const QString contents = dir() + "/Varek Studio.app/Contents";
    QVERIFY(QDir().mkpath(contents + "/MacOS"));
    QVERIFY(QDir().mkpath(contents + "/Resources"));
    setExecutableDirForTests(contents + "/MacOS");
    QCOMPARE(resourceDir(), contents + "/Resources");
    const QString shipped = contents + "/Resources/settings.json";
    QVERIFY(writeAll(shipped, "{\"FromBundle\": {}}"));

    const QString expected = m_env->home.path() + "/Library/Application Support/VarekStudio/settings.json";
    // The expected file lies in the shared home; a leftover would prevent the copy this case is
    // about.
    QFile::remove(expected);
    QCOMPARE(getSettingsPath(), expected);
    QCOMPARE(loadSettingsJson(expected), (Json{{"FromBundle", Json::object()}}));

    QVERIFY(saveSettingsJson(Json{{"Later", Json::object()}}, getSettingsPath()));
    // The save went to the user's file, so the bundle is unchanged.
    QCOMPARE(readAll(shipped), QByteArray("{\"FromBundle\": {}}"));
    // Not copied again once the user's file exists.
    QVERIFY(writeAll(shipped, "{\"Changed\": {}}"));
    QCOMPARE(loadSettingsJson(getSettingsPath()), (Json{{"Later", Json::object()}}));
    QFile::remove(expected);

    // Without a Resources folder the executable's directory serves.
    QVERIFY(QDir(contents + "/Resources").removeRecursively());
    // The folder is looked for on each call: the answer changes as soon as Resources is gone,
    // without setting the executable's folder again.
    QCOMPARE(resourceDir(), contents + "/MacOS");
    // Other platforms never take the bundle rule.
    ScopedPlatform linux("Linux");
    // Forced to writable, so that only the platform decides: off macOS the settings then lie
    // beside the program.
    setResourceDirWritableForTests(1);
    QCOMPARE(getSettingsPath(), contents + "/MacOS/settings.json");
}

// The mount has no share/varek-studio, so the executable's folder inside the image holds the
// resources.
void TestSettingsFile::appImageResourceDir() {
    const QString mount = dir() + "/.mount_Varek";
    QVERIFY(QDir().mkpath(mount + "/usr/bin"));
    setExecutableDirForTests(mount + "/usr/bin");
    // Only the variables matter; no image file is created at this path.
    qputenv("APPIMAGE", (dir() + "/Varek.AppImage").toUtf8());
    qputenv("APPDIR", mount.toUtf8());
    QCOMPARE(resourceDir(), mount + "/usr/bin");
    setResourceDirWritableForTests(0); // the image is mounted read-only
    QCOMPARE(getSettingsPath(), userDataDir() + "/settings.json");
}

// No window system is needed, so the cases run on a QCoreApplication.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
