/*
 * Checks the plain JSON text that carries a profile out of the program and back. buildExportJson
 * wraps the profile in a "settings" object and parseImportJson takes the wrapper off, giving an
 * error kind or a result whose settings may still be absent. The tests pin the exact export text,
 * run a table of accepted and refused inputs, and follow one profile through export, an outside
 * edit and import.
 */
#include "store/exchange_file.h"
#include "store/settings_crypto.h"
#include "store/settings_json.h"

#include "store_test_env.h"

#include <QtTest>

using Json = nlohmann::ordered_json;
using namespace varek;

// QTest columns keep their values through Qt's meta-type system, so the enum is declared to it for
// the error column.
Q_DECLARE_METATYPE(varek::ImportError)

class TestExchangeFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void exportText();
    void import_data();
    void import();
    void encryptedSettingsFileIsRefused();
    void exportImportRoundTrip();

private:
    std::unique_ptr<storetest::Env> m_env;
};

void TestExchangeFile::initTestCase() {
    m_env = std::make_unique<storetest::Env>();
}

void TestExchangeFile::exportText() {
    QCOMPARE(buildExportJson(Json::object()), QByteArray("{\n    \"settings\": {}\n}"));
    // A null profile exports just like an empty object, not as a null "settings" value.
    QCOMPARE(buildExportJson(Json()), QByteArray("{\n    \"settings\": {}\n}"));
    Json profile = Json::object();
    profile["actionTap"] = {{"selected", "radioOpenApp"}, {"filePath", "C:/M\xc3\xbcsik/\xe2\x99\xab.exe"}};
    QCOMPARE(buildExportJson(profile), QByteArray("{\n    \"settings\": {\n        \"actionTap\": {\n"
                                                  "            \"selected\": \"radioOpenApp\",\n"
                                                  "            \"filePath\": \"C:/M\\u00fcsik/\\u266b.exe\"\n"
                                                  "        }\n    }\n}"));
}

void TestExchangeFile::import_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<varek::ImportError>("error");
    QTest::addColumn<bool>("hasSettings");
    QTest::newRow("settings object") << QByteArray(R"({"settings": {"a": {}}, "other": 1})") << ImportError::None
                                     << true;
    QTest::newRow("empty settings") << QByteArray(R"({"settings": {}})") << ImportError::None << true;
    QTest::newRow("no settings") << QByteArray(R"({"profile": {}})") << ImportError::None << false;
    // Null counts as absent: there is no error, yet no settings either, so a caller has to test
    // settings as well as ok().
    QTest::newRow("null settings") << QByteArray(R"({"settings": null})") << ImportError::None << false;
    QTest::newRow("settings array") << QByteArray(R"({"settings": []})") << ImportError::SettingsNotObject << false;
    QTest::newRow("settings string") << QByteArray(R"({"settings": "x"})") << ImportError::SettingsNotObject << false;
    QTest::newRow("top-level array") << QByteArray(R"([{"settings": {}}])") << ImportError::TopLevelNotObject << false;
    QTest::newRow("top-level number") << QByteArray("3") << ImportError::TopLevelNotObject << false;
    QTest::newRow("not JSON") << QByteArray("settings: {}") << ImportError::NotJson << false;
    QTest::newRow("empty file") << QByteArray() << ImportError::NotJson << false;
    // The bytes EF BB BF ahead of valid JSON make it count as not JSON, although nlohmann's parser
    // on its own skips such a mark.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"settings\": {}}") << ImportError::NotJson << false;
}

void TestExchangeFile::import() {
    QFETCH(QByteArray, text);
    QFETCH(varek::ImportError, error);
    QFETCH(bool, hasSettings);
    const ImportResult r = parseImportJson(text);
    QCOMPARE(r.error, error);
    QCOMPARE(r.ok(), error == ImportError::None);
    QCOMPARE(r.settings.has_value(), hasSettings);
}

void TestExchangeFile::encryptedSettingsFileIsRefused() {
    // Encoding takes its key from the values that initTestCase() put into the environment.
    const QByteArray bytes = encodeSettingsBytes(Json{{"settings", Json::object()}});
    QVERIFY(bytes.startsWith(SETTINGS_MAGIC));
    QCOMPARE(parseImportJson(bytes).error, ImportError::NotJson);
}

void TestExchangeFile::exportImportRoundTrip() {
    Json profile = *parseJsonText(R"({
        "actionSwipeUp": {"selected": "radioKeyboard", "keySequence": "Ctrl+C", "gestureAlias": "Copy"},
        "actionTap": {"selected": "radioOpenApp", "filePath": "/home/\u00fcser/\u65e5\u672c.txt"},
        "actionHold": {"selected": "radioMacro", "macros": [{"type": "Delay", "delay": 20}]}})");
    const QByteArray text = buildExportJson(profile);
    // Edit the file outside the program.
    QByteArray edited = text;
    edited.replace("Ctrl+C", "Ctrl+V");
    const ImportResult r = parseImportJson(edited);
    QVERIFY(r.ok());
    QVERIFY(r.settings);
    Json expected = profile;
    expected["actionSwipeUp"]["keySequence"] = "Ctrl+V";
    QCOMPARE(*r.settings, expected);
    // Key order must survive the trip; with sorted keys, actionHold would come first.
    QCOMPARE(r.settings->begin().key(), std::string("actionSwipeUp"));
    QCOMPARE((*r.settings)["actionTap"]["filePath"], "/home/\xc3\xbcser/\xe6\x97\xa5\xe6\x9c\xac.txt");
}

QTEST_GUILESS_MAIN(TestExchangeFile)
#include "test_exchange_file.moc"
