/*
 * Checks the in-memory settings document and how it stays in step with its encrypted file. One
 * part feeds records with old action labels through the migration, first directly and then through
 * load(), which rewrites the file when a label changed. The other part edits profiles and records
 * and compares both the document and the stored file, including the order of keys. setJson()
 * changes memory only, while the editing methods save as part of the call. A process-wide switch
 * makes saves fail, to show what remains in memory and on disk.
 */
#include "store/settings_crypto.h"
#include "store/settings_document.h"
#include "store/settings_json.h"

#include "store_test_env.h"

#include <QtTest>

using Json = nlohmann::ordered_json;
using namespace varek;
using storetest::readAll;
using storetest::writeAll;

// Lets Json values travel through QVariant, which addColumn() and QFETCH need. It has to stand at
// global scope and ahead of its first use.
Q_DECLARE_METATYPE(Json)

namespace {
// Lists the keys in stored order, which ordered_json keeps as insertion order, so a case can check
// where a profile ended up and not just that it exists.
QStringList keysOf(const Json& obj) {
    QStringList out;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}
// Dereferences the result unchecked, so the text must be valid JSON.
Json parse(const char* text) {
    return *parseJsonText(text);
}
} // namespace

class TestSettingsDocument : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void migration_data();
    void migration();
    void legacyPlainFileMigratedAndRewritten();
    void cleanDocumentIsNotWritten();
    void failedMigrationSaveIsIgnored();
    void profileList();
    void renameMovesToEnd();
    void renameEdgeCases();
    void duplicateIsDeepCopy();
    void deleteProfileAppJsonAlwaysSaves();
    void replaceKeepsPlace();
    void failedSaveKeepsChangeInMemory();

private:
    // Names a file that does not exist at the start of a case; several cases rely on that to show
    // that nothing was written.
    QString path() const { return m_dir->filePath("settings.json"); }
    std::unique_ptr<storetest::Env> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingsDocument::initTestCase() {
    m_env = std::make_unique<storetest::Env>();
}
void TestSettingsDocument::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // The fault switch is global. cleanup() clears it as well, for a case that fails while it is
    // on.
    setSettingsSaveFaultForTests(false);
}
void TestSettingsDocument::cleanup() {
    setSettingsSaveFaultForTests(false);
}

// Each row gives a record, the record expected after migration, and whether a change must be
// reported. The last value matters because load() saves only when something changed.
void TestSettingsDocument::migration_data() {
    QTest::addColumn<Json>("record");
    QTest::addColumn<Json>("expected");
    QTest::addColumn<bool>("changed");

    auto row = [](const char* name, const char* rec, const char* exp, bool changed) {
        QTest::newRow(name) << parse(rec) << parse(exp) << changed;
    };
    row("media Rewind", R"J({"selected":"radioMediaControls","action":"Rewind"})J",
        R"J({"selected":"radioMediaControls","action":"Back"})J", true);
    // Labels are matched by exact case: "BACK" is an old label, while "back" in a later row is
    // unknown and stays.
    row("media BACK", R"J({"selected":"radioMediaControls","action":"BACK"})J",
        R"J({"selected":"radioMediaControls","action":"Back"})J", true);
    row("media Forward", R"J({"selected":"radioMediaControls","action":"Forward"})J",
        R"J({"selected":"radioMediaControls","action":"Fast Fwd"})J", true);
    row("media current name", R"J({"selected":"radioMediaControls","action":"Play/Pause"})J",
        R"J({"selected":"radioMediaControls","action":"Play/Pause"})J", false);
    row("media back lower-case stays", R"J({"selected":"radioMediaControls","action":"back"})J",
        R"J({"selected":"radioMediaControls","action":"back"})J", false);
    row("mouse legacy press", R"J({"selected":"radioMouse","mouseAction":"Mouse Left Press","x":0,"y":0})J",
        R"J({"selected":"radioMouse","mouseAction":"Left Button Down (Hold)","x":0,"y":0})J", true);
    // Removing the blanks counts as a change, although the label itself is a current one.
    row("mouse label trimmed", R"J({"selected":"radioMouse","mouseAction":"  Mouse Left Click "})J",
        R"J({"selected":"radioMouse","mouseAction":"Mouse Left Click"})J", true);
    // A missing label is not filled in, and in the next row a number in its place is left alone.
    row("mouse without label", R"J({"selected":"radioMouse","x":3})J", R"J({"selected":"radioMouse","x":3})J", false);
    row("mouse label not a string", R"J({"selected":"radioMouse","mouseAction":7})J",
        R"J({"selected":"radioMouse","mouseAction":7})J", false);
    // "selected" decides which field is looked at: this record holds two old labels, but a
    // keyboard record uses neither.
    row("wrong kind untouched", R"J({"selected":"radioKeyboard","action":"Rewind","mouseAction":"Mouse Release"})J",
        R"J({"selected":"radioKeyboard","action":"Rewind","mouseAction":"Mouse Release"})J", false);
    // A mouse step ends with the same label in "type" and "mouseAction", whether the latter was
    // missing, empty or old. Where the two disagree the label wins: "Mouse Move" with "Mouse Right
    // Press" becomes "Right Button Down (Hold)" in both. The string among the steps and the delay
    // step pass through unchanged.
    row("macro steps",
        R"J({"selected":"radioMacro","macros":[
             {"type":"Mouse Release"},
             {"type":"Mouse Middle Press","mouseAction":""},
             {"type":"Media Controls","action":"Forward"},
             {"type":"Key Input","keySequence":"Ctrl+A"},
             {"type":"Mouse Move","mouseAction":"Mouse Right Press","x":1,"y":2},
             "not a step",
             {"type":"Delay","delay":5000}]})J",
        R"J({"selected":"radioMacro","macros":[
             {"type":"Release All Mouse Buttons","mouseAction":"Release All Mouse Buttons"},
             {"type":"Middle Button Down (Hold)","mouseAction":"Middle Button Down (Hold)"},
             {"type":"Media Controls","action":"Fast Fwd"},
             {"type":"Key Input","keySequence":"Ctrl+A"},
             {"type":"Right Button Down (Hold)","mouseAction":"Right Button Down (Hold)","x":1,"y":2},
             "not a step",
             {"type":"Delay","delay":5000}]})J",
        true);
    // Both fields already hold the same current label, so no change is reported and no save would
    // follow.
    row("macro already current",
        R"J({"selected":"radioMacro","macros":[{"type":"Mouse Left Click","mouseAction":"Mouse Left Click","x":0,"y":0}]})J",
        R"J({"selected":"radioMacro","macros":[{"type":"Mouse Left Click","mouseAction":"Mouse Left Click","x":0,"y":0}]})J",
        false);
    // An object in place of the array is left as it is, although it looks like a single old step.
    row("macros not an array", R"J({"selected":"radioMacro","macros":{"type":"Mouse Release"}})J",
        R"J({"selected":"radioMacro","macros":{"type":"Mouse Release"}})J", false);
}

void TestSettingsDocument::migration() {
    QFETCH(Json, record);
    QFETCH(Json, expected);
    QFETCH(bool, changed);
    // The record sits among values of the wrong kind, a string for a profile and a number for a
    // record, which the migration must step over without changing them.
    Json doc = {{"Skipped", "not a profile"}, {"P", {{"rec", record}, {"odd", 5}}}};
    QCOMPARE(migrateLegacyLabels(doc), changed);
    QCOMPARE(doc["P"]["rec"], expected);
    QCOMPARE(doc["Skipped"], "not a profile");
    QCOMPARE(doc["P"]["odd"], 5);
    QVERIFY(!migrateLegacyLabels(doc)); // idempotent
}

// Covers the whole path of an old file: load() reads plain JSON, migrates a media, a mouse and a
// macro record, and writes the result back encrypted without a call to save().
void TestSettingsDocument::legacyPlainFileMigratedAndRewritten() {
    QVERIFY(writeAll(path(), R"J({
        "Work": {
            "actionSwipeUp": {"selected": "radioMediaControls", "action": "Rewind"},
            "actionTap": {"selected": "radioMouse", "mouseAction": "Mouse Left Press", "x": 0, "y": 0},
            "actionHold": {"selected": "radioMacro", "macros": [{"type": "Mouse Release", "x": 0, "y": 0}]}
        }})J"));
    SettingsDocument doc(path());
    doc.load();
    // A reference into the document, valid only until the document is changed or loaded again.
    const Json& w = doc.json()["Work"];
    QCOMPARE(w["actionSwipeUp"]["action"], "Back");
    QCOMPARE(w["actionTap"]["mouseAction"], "Left Button Down (Hold)");
    QCOMPARE(w["actionHold"]["macros"][0]["type"], "Release All Mouse Buttons");
    QCOMPARE(w["actionHold"]["macros"][0]["mouseAction"], "Release All Mouse Buttons");
    // Changing labels must not reorder the records.
    QCOMPARE(keysOf(w), QStringList({"actionSwipeUp", "actionTap", "actionHold"}));
    // Rewritten at once, encrypted.
    QVERIFY(readAll(path()).startsWith(SETTINGS_MAGIC));
    // Reads the file independently of the document, so memory and disk are shown to agree.
    QCOMPARE(loadSettingsJson(path()), doc.json());
}

// load() must not write when there was nothing to migrate, neither for an encrypted file nor for a
// plain one.
void TestSettingsDocument::cleanDocumentIsNotWritten() {
    const Json clean = parse(R"J({"A": {"actionTap": {"selected": "radioMediaControls", "action": "Back"}}})J");
    QVERIFY(saveSettingsJson(clean, path()));
    const QByteArray before = readAll(path()); // every save gives new bytes
    SettingsDocument doc(path());
    doc.load();
    QCOMPARE(doc.json(), clean);
    // Since a save never repeats its bytes, equal bytes prove that no save took place.
    QCOMPARE(readAll(path()), before);

    // A plain file without legacy labels stays plain until the next save.
    QVERIFY(writeAll(path(), "{\"A\": {}}"));
    doc.load();
    QCOMPARE(readAll(path()), QByteArray("{\"A\": {}}"));
}

void TestSettingsDocument::failedMigrationSaveIsIgnored() {
    QVERIFY(writeAll(path(), R"J({"A": {"t": {"selected": "radioMediaControls", "action": "BACK"}}})J"));
    SettingsDocument doc(path());
    // Set before load(), because the save to be broken happens inside it.
    setSettingsSaveFaultForTests(true);
    doc.load();
    setSettingsSaveFaultForTests(false);
    // The labels in memory are migrated even though writing them failed, so the program can go on
    // with current names.
    QCOMPARE(doc.json()["A"]["t"]["action"], "Back");
    QVERIFY(!readAll(path()).startsWith(SETTINGS_MAGIC)); // retried at the next load
    // The file still holds the old label, so this load migrates it again, and now the save goes
    // through.
    doc.load();
    QVERIFY(readAll(path()).startsWith(SETTINGS_MAGIC));
}

void TestSettingsDocument::profileList() {
    SettingsDocument doc(path());
    doc.setJson(
        parse(R"J({"Default": {}, "A": {}, "Ring Snapshot": {}, "ring snapshot": {}, "B": {}, "notepad": {}})J"));
    // "Default" and "Ring Snapshot" are left out by exact spelling: "ring snapshot" in lower case
    // is an ordinary profile. The rest keep document order and are not sorted.
    QCOMPARE(doc.getProfilesFromSettings(), QStringList({"A", "ring snapshot", "B", "notepad"}));
    QVERIFY(doc.profile("A"));
    QVERIFY(!doc.profile("a"));
    // Left out of the list, yet still reachable by its key.
    QVERIFY(doc.profile(RING_SNAPSHOT_KEY));
    // Never loaded or filled: a new document must already be an empty object and not null.
    SettingsDocument empty(path());
    QVERIFY(empty.json().is_object());
    QVERIFY(empty.getProfilesFromSettings().isEmpty());
}

void TestSettingsDocument::renameMovesToEnd() {
    SettingsDocument doc(path());
    // "k2" stands before "k1" on purpose, so that sorting the records on the way would be noticed.
    doc.setJson(parse(R"J({"A": {"k2": {"selected": "radioDisable"}, "k1": {"selected": "radioDisable"}}, "B": {}})J"));
    QVERIFY(doc.renameProfile("A", "Z"));
    // The renamed profile is taken out and added at the end: A, B becomes B, Z.
    QCOMPARE(keysOf(doc.json()), QStringList({"B", "Z"}));
    QCOMPARE(keysOf(doc.json()["Z"]), QStringList({"k2", "k1"}));
    const Json stored = loadSettingsJson(path());
    QCOMPARE(keysOf(stored), QStringList({"B", "Z"}));
    QCOMPARE(keysOf(stored["Z"]), QStringList({"k2", "k1"}));
}

void TestSettingsDocument::renameEdgeCases() {
    SettingsDocument doc(path());
    // setJson() writes nothing, which is why a missing file further down proves that the rename
    // did not save.
    doc.setJson(parse(R"J({"A": {"x": 1}, "B": {"y": 2}})J"));
    // Onto another existing profile: refused, nothing lost, nothing written.
    QVERIFY(!doc.renameProfile("A", "B"));
    QCOMPARE(doc.json(), parse(R"J({"A": {"x": 1}, "B": {"y": 2}})J"));
    QVERIFY(!QFileInfo::exists(path()));
    // Absent source: nothing to do in the document.
    QVERIFY(doc.renameProfile("Nope", "C"));
    QVERIFY(!QFileInfo::exists(path()));
    // The same name keeps the place and saves.
    QVERIFY(doc.renameProfile("A", "A"));
    QCOMPARE(keysOf(doc.json()), QStringList({"A", "B"}));
    // The first rename in this case that writes, so the file exists only from here on.
    QCOMPARE(loadSettingsJson(path()), doc.json());
}

void TestSettingsDocument::duplicateIsDeepCopy() {
    SettingsDocument doc(path());
    doc.setJson(parse(
        R"J({"Default": {}, "W": {"t": {"selected": "radioMacro", "macros": [{"type": "Delay", "delay": 5}]}}})J"));
    QVERIFY(doc.duplicateProfile("W", "W Copy"));
    (*doc.profile("W Copy"))["t"]["macros"][0]["delay"] = 9;
    // The copy's delay was set to 9 through the pointer from profile(); the original keeps 5
    // because nested arrays and objects are copied too.
    QCOMPARE(doc.json()["W"]["t"]["macros"][0]["delay"], 5);
    // An absent source is no error: it gives a new, empty profile.
    QVERIFY(doc.duplicateProfile("Ghost", "From nothing"));
    QCOMPARE(doc.json()["From nothing"], Json::object());
    // An existing target is refused, and "Default" counts as one although it is not listed as a
    // profile.
    QVERIFY(!doc.duplicateProfile("W", "Default"));
    QCOMPARE(keysOf(doc.json()), QStringList({"Default", "W", "W Copy", "From nothing"}));
    QCOMPARE(keysOf(loadSettingsJson(path())), QStringList({"Default", "W", "W Copy", "From nothing"}));
}

void TestSettingsDocument::deleteProfileAppJsonAlwaysSaves() {
    SettingsDocument doc(path());
    doc.setJson(parse(R"J({"A": {}, "notepad": {}})J"));
    // Nothing is removed, yet the call creates the file: it saves whether or not the key was
    // found.
    QVERIFY(doc.deleteProfileAppJson("absent"));
    const QByteArray first = readAll(path());
    QVERIFY(first.startsWith(SETTINGS_MAGIC));
    QVERIFY(doc.deleteProfileAppJson("absent"));
    // Different bytes show a second write, since saving the same document twice gives different
    // tokens.
    QVERIFY(readAll(path()) != first);
    QVERIFY(doc.deleteProfileAppJson("notepad"));
    QCOMPARE(loadSettingsJson(path()), parse(R"J({"A": {}})J"));
    // Plain delete: absent keys change nothing.
    QVERIFY(doc.deleteProfile("A"));
    // deleteProfile() saves as well: the stored document is empty without a separate save().
    QCOMPARE(loadSettingsJson(path()), Json::object());
}

void TestSettingsDocument::replaceKeepsPlace() {
    SettingsDocument doc(path());
    doc.setJson(parse(R"J({"Ring Snapshot": {"old": 1}, "A": {"r1": 1, "r2": 2}, "B": {}})J"));
    // An existing record is replaced where it stands, while the unknown "r3" is appended, giving
    // r1, r2, r3.
    QVERIFY(doc.replaceRecord("A", "r1", parse(R"J({"selected": "radioDisable"})J")));
    QVERIFY(doc.replaceRecord("A", "r3", Json::object()));
    QCOMPARE(keysOf(doc.json()["A"]), QStringList({"r1", "r2", "r3"}));
    // Replaces the whole profile, so its earlier records are gone, but it stays ahead of "B".
    QVERIFY(doc.setProfile("A", parse(R"J({"imported": {}})J")));
    QVERIFY(doc.replaceRingSnapshot(parse(R"J({"new": 2})J")));
    // setProfile() creates a missing profile, whereas addProfile() refuses a name already in use
    // and leaves the existing profile alone.
    QVERIFY(doc.setProfile("C", Json::object()));
    QCOMPARE(doc.addProfile("C", Json::object()).error(), QStringLiteral("A profile named 'C' exists already"));
    QVERIFY(doc.addProfile("D", Json::object()));
    const Json expected = parse(R"J({"Ring Snapshot": {"new": 2}, "A": {"imported": {}}, "B": {}, "C": {}, "D": {}})J");
    QCOMPARE(doc.json(), expected);
    QCOMPARE(loadSettingsJson(path()), expected);
}

void TestSettingsDocument::failedSaveKeepsChangeInMemory() {
    SettingsDocument doc(path());
    doc.setJson(parse(R"J({"A": {}, "B": {}})J"));
    // Puts a known state, A and B, on disk for the failed save to be compared with.
    QVERIFY(doc.save());
    setSettingsSaveFaultForTests(true);
    // The result is stored so that the switch can be turned off before any check that may end the
    // case.
    const Result<void> renamed = doc.renameProfile("A", "Z");
    setSettingsSaveFaultForTests(false);
    QVERIFY(!renamed);
    QVERIFY(!renamed.error().isEmpty()); // the save's reason
    // The rename is not undone when saving fails: memory has B, Z while the file still has A, B.
    // The caller learns of the difference only through the returned error.
    QCOMPARE(keysOf(doc.json()), QStringList({"B", "Z"}));
    QCOMPARE(keysOf(loadSettingsJson(path())), QStringList({"A", "B"}));
    // The next successful save of any writer persists it.
    QVERIFY(doc.save());
    QCOMPARE(keysOf(loadSettingsJson(path())), QStringList({"B", "Z"}));
    // A reload drops unsaved changes.
    doc.json()["Unsaved"] = Json::object();
    // Reads the file again and replaces the whole document, so the key added through json()
    // without a save is lost.
    doc.load();
    QVERIFY(!doc.contains("Unsaved"));
}

// The cases need no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSettingsDocument)
#include "test_settings_document.moc"
