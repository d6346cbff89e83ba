// Export and import of one profile through the plain exchange file: round
// trips (non-ASCII paths and records included), importing edited records
// into another profile, the reload's label migration, every refusal with
// the document left untouched, and export locations that cannot be written.

#include "pagesfixture.h"

#include "store/exchange_file.h"
#include "store/settings_crypto.h"

#include <QDir>
#include <QTableWidget>

#include <sys/stat.h>
#include <unistd.h>

using namespace varek;
using namespace varek::testing;

namespace {

using Json = nlohmann::ordered_json;

// Builds one key-sequence record. The ordered JSON type keeps members in the order they are
// listed, so "selected" comes before "keySequence" in any text written from it.
Json keyRecord(const char* keys) {
    return Json::object({{"selected", "radioKeyboard"}, {"keySequence", keys}});
}

// Returns a fresh document on each call, so a test can load one copy and later compare against
// another that the program has not touched. "Other" stands between "Work" and "Last" on purpose:
// an import that dropped the profile and added it again would move it to the end, and the order
// check would notice.
Json sampleDocument() {
    Json doc = Json::object();
    doc["Default"] = Json::object({{"actionSwipeUp", keyRecord("Ctrl+D")}});
    Json work = Json::object();
    work["actionSwipeUp"] = keyRecord("Ctrl+C");
    // The path mixes accented Latin and Chinese characters with plain ASCII, which gives the round
    // trip something to escape on export and restore on import.
    work["actionTap"] = Json::object({{"selected", "radioOpenApp"}, {"filePath", "/home/zoë/文档/Überblick.txt"}});
    work["actionSwipeDown"] = Json::object({{"selected", "radioMediaControls"}, {"action", "Play/Pause"}});
    doc["Work"] = work;
    doc["Other"] = Json::object({{"actionSwipeLeft", keyRecord("Alt+Tab")}});
    doc["Last"] = Json::object();
    return doc;
}

// A file that cannot be opened and an empty file both come back as an empty array, so a caller
// that needs the file to exist has to check for content.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates an existing file and writes into it in place. A short write
// counts as failure, because the byte count has to match the whole input.
bool writeAll(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The file dialogs answer with fixed paths and note their questions.
struct Files {
    // An empty path stands for a cancelled dialog. The callbacks read these members at the moment
    // of the click, so a test may change them after install().
    QString exportPath, importPath;
    // One entry for each dialog opened, in click order, with the parts joined by "|". An empty
    // list therefore proves that no dialog came up.
    QStringList asked;
    // Replaces both file prompts of the settings window. The callbacks hold a pointer to this
    // object, so it must stay alive and in place while the buttons are being clicked.
    void install(ShellFixture& f) {
        Prompts& p = f.settings().prompts();
        p.saveFileName = [this](QWidget*, const QString& title, const QString& proposed, const QString& filter) {
            asked << title + QLatin1Char('|') + proposed + QLatin1Char('|') + filter;
            return exportPath;
        };
        p.openFileName = [this](QWidget*, const QString& title, const QString& dir, const QString& filter) {
            asked << title + QLatin1Char('|') + dir + QLatin1Char('|') + filter;
            return importPath;
        };
    }
};

// Runs as another user for a while.  Root is not bound by permission bits,
// so a test running as root takes the rights of "nobody" to meet a folder
// that refuses new files; any other user meets it as it is.
struct EffectiveUser {
    // Set when the process runs as root and could not give up its rights. For an ordinary user
    // both flags stay false, and the test goes on with that user's own rights.
    bool failed = false;
    bool switched = false;
    EffectiveUser() {
        if (geteuid() != 0)
            return;
        // Changes the effective user id only. The real id stays root, which is what lets the
        // destructor switch back.
        switched = seteuid(65534) == 0;
        failed = !switched;
    }
    // Runs on every way out of the scope, including the early return inside a QVERIFY or QSKIP, so
    // later code gets the former rights back. It does nothing if the constructor did not switch.
    ~EffectiveUser() {
        if (switched)
            (void)seteuid(0);
    }
};

// Tells whether a file was replaced or rewritten: renaming another file over a path gives it a new
// inode, while writing into the file keeps the old one. A failed stat gives 0.
ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// Qt Test runs the private slots as separate tests. Those that drive the window build their own
// ShellFixture, so no document or toast text carries over from one to the next.
class TestImportExport : public QObject {
    Q_OBJECT
private slots:
    void roundTripWithNonAsciiPaths();
    void editedRecordsIntoAnotherProfile();
    void reloadMigratesLegacyLabels();
    void exportRingSnapshotAndAbsentProfile();
    // Qt Test pairs this slot with refusedFiles() by its name suffix and runs that test once for
    // each row added here.
    void refusedFiles_data();
    void refusedFiles();
    void withoutSettingsMember();
    void protectedProfilesRefused();
    void cancelledDialogs();
    void failedSaveKeepsTheImportInMemory();
    void unwritableExportLocation();
    void exportIntoAFolderThatRefusesNewFiles();
};

// Exports "Work" and imports the same file into "Other", then expects the two profiles to be equal
// in memory and in the settings file. The folder and file names are non-ASCII as well, so path
// handling is covered along with the content.
void TestImportExport::roundTripWithNonAsciiPaths() {
    ShellFixture f;
    setDocument(f, sampleDocument());
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("Sauvegardes été"));
    QVERIFY(QDir().mkpath(dir));
    Files files;
    files.exportPath = dir + QStringLiteral("/profil-ü.json");
    files.importPath = files.exportPath;
    files.install(f);

    selectProfileRow(f, QStringLiteral("Work"));
    f.profilesUi().btnExport->click();
    QCOMPARE(files.asked, QStringList({"Export|backup.json|JSON File (*.json)"}));
    QCOMPARE(f.settings().toast().text(), QStringLiteral("JSON exported successfully"));
    const QByteArray text = readAll(files.exportPath);
    QVERIFY(!text.isEmpty());
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and would
    // pass a plain comparison with 0x80.
    for (char c : text)
        QVERIFY2(uchar(c) < 0x80, "the export is ASCII only");
    QVERIFY(text.contains("zo\\u00eb/\\u6587\\u6863/\\u00dcberblick.txt"));
    // Fixes the layout of the file: four spaces per level, and the profile's first member first,
    // so the order of the records survives the export.
    QVERIFY(text.startsWith("{\n    \"settings\": {\n        \"actionSwipeUp\""));

    // The spies start after the export and before the row is selected, so the single signal
    // expected below has to cover both the selection and the import.
    QSignalSpy selectors(&f.settings(), &SettingsWindow::profilesChanged);
    QSignalSpy cancels(&f.settings(), &SettingsWindow::editorCancelRequested);
    selectProfileRow(f, QStringLiteral("Other"));
    f.profilesUi().btnImport->click();
    QCOMPARE(files.asked.last(), QStringLiteral("Import||JSON File (*.json)"));
    QCOMPARE(f.settings().toast().text(), QStringLiteral("JSON imported successfully"));
    SettingsDocument& d = f.settings().document();
    QCOMPARE_JSON(*d.profile(QStringLiteral("Other")), *d.profile(QStringLiteral("Work")));
    // The profile keeps its place; the file holds the same.
    QCOMPARE(d.getProfilesFromSettings(), QStringList({"Work", "Other", "Last"}));
    // A second document loaded from the same path shows what was really written to disk, apart
    // from what the window holds in memory.
    SettingsDocument reread(d.path());
    reread.load();
    QCOMPARE_JSON(reread.json(), d.json());
    QCOMPARE(selectors.count(), 1);
    QCOMPARE(cancels.count(), 1);
    // The table was rebuilt.
    QCOMPARE(f.profilesUi().tblProfile->rowCount(), 5);
}

// Treats the exchange file as something a user may edit by hand. The import has to replace the
// target profile as a whole, not merge the file into it, and must leave the exported profile
// alone.
void TestImportExport::editedRecordsIntoAnotherProfile() {
    ShellFixture f;
    setDocument(f, sampleDocument());
    QTemporaryDir tmp;
    Files files;
    files.exportPath = files.importPath = tmp.filePath(QStringLiteral("backup.json"));
    files.install(f);
    selectProfileRow(f, QStringLiteral("Work"));
    f.profilesUi().btnExport->click();
    QByteArray text = readAll(files.exportPath);
    // Replacing a pattern that is missing changes nothing and reports nothing, so the text is
    // first shown to contain the sequence.
    QVERIFY(text.contains("\"Ctrl+C\""));
    text.replace("\"Ctrl+C\"", "\"Ctrl+Shift+V\"");
    QVERIFY(writeAll(files.importPath, text));

    selectProfileRow(f, QStringLiteral("Other"));
    f.profilesUi().btnImport->click();
    QCOMPARE(f.settings().toast().text(), QStringLiteral("JSON imported successfully"));
    Json expected = sampleDocument()["Work"];
    // Assigning to an existing member keeps its place in the ordered object, so the expected value
    // has the same member order as the edited file.
    expected["actionSwipeUp"]["keySequence"] = "Ctrl+Shift+V";
    const SettingsDocument& d = f.settings().document();
    QCOMPARE_JSON(*d.profile(QStringLiteral("Other")), expected); // the old "actionSwipeLeft" is gone
    QCOMPARE_JSON(*d.profile(QStringLiteral("Work")), sampleDocument()["Work"]);
}

// Imports a record with the old label "Rewind" and expects "Back" in memory and in the saved file.
// The extra "comment" member next to "settings" must not find its way into the document.
void TestImportExport::reloadMigratesLegacyLabels() {
    ShellFixture f;
    setDocument(f, sampleDocument());
    QTemporaryDir tmp;
    Files files;
    files.importPath = tmp.filePath(QStringLiteral("legacy.json"));
    files.install(f);
    QVERIFY(writeAll(files.importPath,
                     R"({"settings": {"actionTap": {"selected": "radioMediaControls", "action": "Rewind"}},
                         "comment": "ignored"})"));
    selectProfileRow(f, QStringLiteral("Other"));
    f.profilesUi().btnImport->click();
    QCOMPARE(f.settings().toast().text(), QStringLiteral("JSON imported successfully"));
    const Json& other = *f.settings().document().profile(QStringLiteral("Other"));
    QCOMPARE_JSON(other, Json::parse(R"({"actionTap": {"selected": "radioMediaControls", "action": "Back"}})"));
    // Saved again after the migration.
    SettingsDocument reread(f.settings().document().path());
    reread.load();
    QCOMPARE((*reread.profile(QStringLiteral("Other")))["actionTap"]["action"].get<std::string>(), std::string("Back"));
    QVERIFY(!f.settings().document().contains(QStringLiteral("comment")));
}

// Covers the two protected profiles, which may be exported although they cannot be imported into.
// The snapshot needs a connected ring, and the status handler has to run before its profile is
// looked up.
void TestImportExport::exportRingSnapshotAndAbsentProfile() {
    ShellFixture f;
    connectAndSettle(f);
    f.registration().handleBluetoothStatus();
    // This points into the live document, so it holds only as long as the document is not changed.
    // Nothing but an export happens between here and its last use.
    const Json* snapshot = f.settings().document().profile(QStringLiteral("Ring Snapshot"));
    QVERIFY(snapshot);
    QVERIFY(!snapshot->empty()); // the factory image decoded
    QTemporaryDir tmp;
    Files files;
    files.exportPath = tmp.filePath(QStringLiteral("ring.json"));
    files.install(f);
    selectProfileRow(f, QStringLiteral("Ring Snapshot"));
    f.profilesUi().btnExport->click();
    QCOMPARE(f.settings().toast().text(), QStringLiteral("JSON exported successfully"));
    // Reads the file back with the program's own parser. Both the success flag and the presence of
    // the settings are checked before the value is dereferenced.
    const ImportResult back = parseImportJson(readAll(files.exportPath));
    QVERIFY(back.ok() && back.settings);
    QCOMPARE_JSON(*back.settings, *snapshot);

    // "Default" with no member: an empty "settings" object.
    files.exportPath = tmp.filePath(QStringLiteral("default.json"));
    selectProfileRow(f, QStringLiteral("Default"));
    f.profilesUi().btnExport->click();
    // Line endings are evened out first, so the comparison fixes the content alone: an empty
    // object on one line and no newline at the end.
    QCOMPARE(readAll(files.exportPath).replace("\r\n", "\n"), QByteArray("{\n    \"settings\": {}\n}"));
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

// The rows cover text that is not valid JSON, valid JSON with the wrong type at the top or under
// "settings", extreme nesting, excess size and an encrypted file.
void TestImportExport::refusedFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("{\"settings\": {");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("array") << QByteArray("[{\"settings\": {}}]");
    QTest::newRow("number") << QByteArray("12");
    QTest::newRow("settings is an array") << QByteArray("{\"settings\": []}");
    QTest::newRow("settings is a string") << QByteArray("{\"settings\": \"x\"}");
    // These 200,000 brackets stay far below 16 MiB, so the size cannot be the reason for the
    // refusal. The nesting must be turned down without exhausting the stack.
    QTest::newRow("deeply nested") << QByteArray("{\"settings\": ") + QByteArray(100000, '[') +
                                          QByteArray(100000, ']') + QByteArray("}");
    QByteArray huge = "{\"settings\": {\"actionTap\": {\"selected\": \"radioOpenApp\", \"filePath\": \"";
    // The value alone is 16 × 1024 × 1024 = 16,777,216 bytes, and the text around it takes the
    // file over that size. The JSON is well formed, so its size is the one thing wrong with it.
    huge += QByteArray(16 * 1024 * 1024, 'a');
    huge += "\"}}}";
    QTest::newRow("over 16 MiB") << huge;
    // A settings file written by the program (encrypted).
    QTest::newRow("encrypted settings file") << encodeSettingsBytes(Json::object({{"Work", Json::object()}}));
}

// A refused file must have no effect beyond the toast: the document, the bytes of the settings
// file and the profile list signal are all checked.
void TestImportExport::refusedFiles() {
    QFETCH(QByteArray, content);
    ShellFixture f;
    setDocument(f, sampleDocument());
    QTemporaryDir tmp;
    Files files;
    files.importPath = tmp.filePath(QStringLiteral("in.json"));
    QVERIFY(writeAll(files.importPath, content));
    files.install(f);
    const QByteArray fileBefore = readAll(f.settings().document().path());
    // A copy, not a reference, since a reference would follow any change the import made and the
    // comparison would prove nothing.
    const Json docBefore = f.settings().document().json();
    QSignalSpy selectors(&f.settings(), &SettingsWindow::profilesChanged);
    selectProfileRow(f, QStringLiteral("Other"));
    f.profilesUi().btnImport->click();
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Failed to import JSON"));
    QCOMPARE_JSON(f.settings().document().json(), docBefore);
    QCOMPARE(readAll(f.settings().document().path()), fileBefore); // not even saved
    QVERIFY(selectors.isEmpty());
}

// A missing "settings" member and a null one are both accepted as an import that brings nothing.
// "Other" keeps its records, yet the success message appears and the document is saved.
void TestImportExport::withoutSettingsMember() {
    for (const char* text : {"{\"other\": 1}", "{\"settings\": null}"}) {
        ShellFixture f;
        setDocument(f, sampleDocument());
        QTemporaryDir tmp;
        Files files;
        files.importPath = tmp.filePath(QStringLiteral("in.json"));
        QVERIFY(writeAll(files.importPath, text));
        files.install(f);
        QFile::remove(f.settings().document().path()); // shows that it is saved
        selectProfileRow(f, QStringLiteral("Other"));
        f.profilesUi().btnImport->click();
        QCOMPARE(f.settings().toast().text(), QStringLiteral("JSON imported successfully"));
        QCOMPARE_JSON(f.settings().document().json(), sampleDocument());
        QVERIFY(QFile::exists(f.settings().document().path()));
    }
}

void TestImportExport::protectedProfilesRefused() {
    ShellFixture f;
    setDocument(f, sampleDocument());
    Files files;
    files.install(f);
    for (const char* name : {"Default", "Ring Snapshot"}) {
        selectProfileRow(f, QString::fromLatin1(name));
        f.profilesUi().btnImport->click();
        QCOMPARE(f.settings().toast().text(),
                 QStringLiteral("Import not allowed: Protected profiles cannot be imported"));
    }
    // The refusal comes before the file dialog, so the user is not asked for a file that could not
    // be used.
    QVERIFY(files.asked.isEmpty());
}

void TestImportExport::cancelledDialogs() {
    ShellFixture f;
    setDocument(f, sampleDocument());
    Files files; // both dialogs cancelled (empty paths)
    files.install(f);
    selectProfileRow(f, QStringLiteral("Work"));
    f.profilesUi().btnExport->click();
    f.profilesUi().btnImport->click();
    // Shows that both clicks did reach their dialogs, so the missing message comes from the empty
    // answers and not from buttons that did nothing.
    QCOMPARE(files.asked.size(), 2);
    QCOMPARE(f.settings().toast().text(), QString());
    // A file that cannot be opened for reading: silent, nothing changed.
    files.importPath = QStringLiteral("/nonexistent/in.json");
    f.profilesUi().btnImport->click();
    QCOMPARE(f.settings().toast().text(), QString());
    QCOMPARE_JSON(f.settings().document().json(), sampleDocument());
}

// When the save after an import fails, the imported records stay in the document, the toast
// reports the save, and the editor is not told to cancel.
void TestImportExport::failedSaveKeepsTheImportInMemory() {
    ShellFixture f;
    setDocument(f, sampleDocument());
    QTemporaryDir tmp;
    Files files;
    files.importPath = tmp.filePath(QStringLiteral("in.json"));
    QVERIFY(writeAll(files.importPath,
                     R"({"settings": {"actionTap": {"selected": "radioKeyboard", "keySequence": "F5"}}})"));
    files.install(f);
    const QString path = f.settings().document().path();
    QFile::remove(path);
    // A folder that is not empty now stands at the settings path, so the file can neither be
    // opened for writing there nor be put in place by a rename.
    QVERIFY(QDir().mkpath(path + QStringLiteral("/blocker")));
    QSignalSpy cancels(&f.settings(), &SettingsWindow::editorCancelRequested);
    selectProfileRow(f, QStringLiteral("Other"));
    f.profilesUi().btnImport->click();
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Failed to save settings"));
    QCOMPARE((*f.settings().document().profile(QStringLiteral("Other")))["actionTap"]["keySequence"].get<std::string>(),
             std::string("F5"));
    QVERIFY(cancels.isEmpty());
}

void TestImportExport::unwritableExportLocation() {
    ShellFixture f;
    setDocument(f, sampleDocument());
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("a folder.json"));
    QVERIFY(QDir().mkpath(folder));
    Files files;
    files.install(f);
    selectProfileRow(f, QStringLiteral("Work"));
    // Two different failures: the parent folder does not exist, and the target name is already
    // taken by a folder.
    for (const QString& target : {QStringLiteral("/nonexistent-folder/backup.json"), folder}) {
        files.exportPath = target;
        // Clears the toast, so the message found after the click must come from this pass and not
        // from the one before.
        f.settings().toast().showMessage(QString());
        f.profilesUi().btnExport->click();
        QCOMPARE(f.settings().toast().text(), QStringLiteral("Failed to export JSON"));
    }
    QVERIFY(QFileInfo(folder).isDir());
}

// The safe save writes a temporary file beside the target and renames it
// over the target.  Only where the folder refuses that temporary file is an
// existing target that can be written replaced in place.
void TestImportExport::exportIntoAFolderThatRefusesNewFiles() {
    ShellFixture f;
    setDocument(f, sampleDocument());
    Files files;
    files.install(f);
    selectProfileRow(f, QStringLiteral("Work"));
    // Made by the same function that builds the exchange text, so the checks below compare whole
    // files byte for byte.
    const QByteArray expected = buildExportJson(sampleDocument()["Work"]);
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                          QFileDevice::ExeOther;
    QTemporaryDir tmp;
    // QTemporaryDir creates its folder with rights for the owner only. Without this, the switched
    // user could not even reach the folders inside.
    QVERIFY(QFile::setPermissions(tmp.path(), everyone));

    // A folder that takes new files: replaced through the temporary file.
    const QString open = tmp.filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkpath(open));
    files.exportPath = open + QStringLiteral("/backup.json");
    QVERIFY(writeAll(files.exportPath, "old"));
    const ino_t before = inodeOf(files.exportPath);
    f.profilesUi().btnExport->click();
    QCOMPARE(f.settings().toast().text(), QStringLiteral("JSON exported successfully"));
    QCOMPARE(readAll(files.exportPath), expected);
    // The old file still exists while the temporary one is written, so the two cannot share an
    // inode. A changed number therefore proves the rename.
    QVERIFY(inodeOf(files.exportPath) != before);

    // A folder that refuses new files, over a file that can be written.
    const QString locked = tmp.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(locked));
    const QString target = locked + QStringLiteral("/backup.json");
    QVERIFY(writeAll(target, "old"));
    // Writable by everybody, so that the switched user, who does not own the file, can still write
    // into it.
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                              QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                              QFileDevice::WriteOther));
    // Has to come after the target was created. Without write permission the folder refuses new
    // names and renames, but the contents of a file already in it can still be changed.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const ino_t lockedBefore = inodeOf(target);
    const QString fresh = locked + QStringLiteral("/fresh.json");
    // The toast texts are kept here and compared after the scope, when the former rights are back.
    QString exported, refused;
    {
        EffectiveUser user;
        if (user.failed)
            QSKIP("cannot give up root's rights here, so no folder refuses a new file");
        // Confirms that the folder really refuses new files. Otherwise the export could go through
        // a temporary file and the fallback would not be tested at all.
        QFile probe(locked + QStringLiteral("/probe"));
        QVERIFY2(!probe.open(QIODevice::WriteOnly), "the folder still takes new files");
        files.exportPath = target;
        // The success message of the first half is still showing, and it is the same text that is
        // expected here.
        f.settings().toast().showMessage(QString());
        f.profilesUi().btnExport->click();
        exported = f.settings().toast().text();
        // Without a file to write into there is nothing to fall back to.
        files.exportPath = fresh;
        f.settings().toast().showMessage(QString());
        f.profilesUi().btnExport->click();
        refused = f.settings().toast().text();
    }
    QCOMPARE(exported, QStringLiteral("JSON exported successfully"));
    QCOMPARE(readAll(target), expected);
    // The same inode with new content proves that the file was written in place.
    QCOMPARE(inodeOf(target), lockedBefore);
    QCOMPARE(refused, QStringLiteral("Failed to export JSON"));
    QVERIFY(!QFile::exists(fresh));
    // Neither the probe nor a temporary file may be left beside the target.
    QCOMPARE(QDir(locked).entryList(QDir::Files), QStringList({QStringLiteral("backup.json")}));
    QVERIFY(QFile::setPermissions(locked, everyone)); // so the temporary folder can go
}

// Creates the application object that widgets need and runs the slots. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestImportExport)
#include "test_importexport.moc"
