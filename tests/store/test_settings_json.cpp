/*
 * Pins down the exact bytes that dumpSettingsJson writes and the texts that parseJsonText takes or
 * refuses. Qt Test fills a table from a _data slot, then runs the slot of the same name once per
 * row, which fetches its columns and compares. Dump rows start from values built in memory, while
 * round-trip rows go text, value, text, so they tie the two functions together. The tests share no
 * state and may run in any order.
 */
#include "store/settings_json.h"

#include <QtTest>

using Json = nlohmann::ordered_json;
using varek::dumpSettingsJson;
using varek::parseJsonText;

// Table columns are carried in QVariant, so addColumn and QFETCH with Json need the type declared
// to Qt's meta-type system.
Q_DECLARE_METATYPE(Json)

class TestSettingsJson : public QObject {
    Q_OBJECT
private slots:
    // The pairing with the test is by name alone: a slot without its matching _data slot runs once
    // with no row.
    void dump_data();
    void dump();
    void numberText_data();
    void numberText();
    void parseKeepsTypesAndOrder();
    void roundTrip_data();
    void roundTrip();
    void parseRejects_data();
    void parseRejects();
    void wideObjects_data();
    void wideObjects();
    void nestingLimit_data();
    void nestingLimit();
};

// Inserts in list order, which ordered_json then keeps. Starting from Json::object() makes an
// empty list give {} and not null, and it avoids nlohmann's brace rule, under which a list may
// turn into an array or an object depending on its contents.
static Json obj(std::initializer_list<std::pair<const char*, Json>> members) {
    Json o = Json::object();
    for (const auto& [k, v] : members)
        o[k] = v;
    return o;
}

void TestSettingsJson::dump_data() {
    QTest::addColumn<Json>("doc");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty object") << Json::object() << QByteArray("{}");
    QTest::newRow("empty array") << Json::array() << QByteArray("[]");
    QTest::newRow("member order kept") << obj({{"z", 1}, {"a", 2}, {"m", 3}})
                                       << QByteArray("{\n    \"z\": 1,\n    \"a\": 2,\n    \"m\": 3\n}");
    // Covers four spaces per level and the exception to it: an empty object or array stays on one
    // line at any depth, as a member value or as an array element.
    QTest::newRow("nested, empty containers")
        << obj({{"Work",
                 obj({{"actionSwipeUp",
                       obj({{"selected", "radioMacro"},
                            {"macros", Json::array({obj({{"type", "Delay"}, {"delay", 50}}), Json::object()})}})},
                      {"actionTap", Json::object()}})},
                {"Empty", Json::array()}})
        << QByteArray("{\n"
                      "    \"Work\": {\n"
                      "        \"actionSwipeUp\": {\n"
                      "            \"selected\": \"radioMacro\",\n"
                      "            \"macros\": [\n"
                      "                {\n"
                      "                    \"type\": \"Delay\",\n"
                      "                    \"delay\": 50\n"
                      "                },\n"
                      "                {}\n"
                      "            ]\n"
                      "        },\n"
                      "        \"actionTap\": {}\n"
                      "    },\n"
                      "    \"Empty\": []\n"
                      "}");
    QTest::newRow("scalars in array")
        << Json::array({true, false, nullptr, 0, -7, 2.5, "s"})
        << QByteArray("[\n    true,\n    false,\n    null,\n    0,\n    -7,\n    2.5,\n    \"s\"\n]");
    QTest::newRow("escapes")
        << Json::array({"q\"b\\s/", "\n\r\t\b\f", std::string("\x01\x1f\x7f", 3)})
        << QByteArray("[\n    \"q\\\"b\\\\s/\",\n    \"\\n\\r\\t\\b\\f\",\n    \"\\u0001\\u001f\\u007f\"\n]");
    QTest::newRow("non-ASCII lower-case hex") << obj({{"Caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac"}})
                                              << QByteArray("{\n    \"Caf\\u00e9\": \"\\u65e5\\u672c\"\n}");
    // U+1F389 less 0x10000 is 0xF389. Its upper ten bits, 0x3C, give d83c and its lower ten,
    // 0x389, give df89. U+10000 is the first code point that needs a pair, so both halves sit at
    // their lowest value.
    QTest::newRow("beyond the BMP as surrogate pair")
        << Json::array({"\xf0\x9f\x8e\x89", "a\xf0\x90\x80\x80z"})
        << QByteArray("[\n    \"\\ud83c\\udf89\",\n    \"a\\ud800\\udc00z\"\n]");
    // The length 3 is needed, since a std::string made from the bare literal would end at the NUL.
    // The row also shows a scalar at the top level, written without any brackets.
    QTest::newRow("NUL inside a string") << Json(std::string("a\0b", 3)) << QByteArray("\"a\\u0000b\"");
}

void TestSettingsJson::dump() {
    QFETCH(Json, doc);
    QFETCH(QByteArray, expected);
    const QByteArray got = dumpSettingsJson(doc);
    QCOMPARE(got, expected);
    // Plain char may be signed, and then a byte such as 0xC3 would be negative and pass the
    // comparison; the cast prevents that.
    for (char c : got)
        QVERIFY(static_cast<unsigned char>(c) < 0x80);
}

void TestSettingsJson::numberText_data() {
    QTest::addColumn<Json>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("int") << Json(42) << QByteArray("42");
    QTest::newRow("negative int") << Json(-99999) << QByteArray("-99999");
    QTest::newRow("large int") << Json(std::int64_t(123456789012345678)) << QByteArray("123456789012345678");
    QTest::newRow("uint64 max") << Json(std::uint64_t(18446744073709551615ULL)) << QByteArray("18446744073709551615");
    // The ".0" keeps a float a float: written as "1" it would be read back as an integer.
    QTest::newRow("integral float") << Json(1.0) << QByteArray("1.0");
    QTest::newRow("zero float") << Json(0.0) << QByteArray("0.0");
    QTest::newRow("negative zero") << Json(-0.0) << QByteArray("-0.0");
    QTest::newRow("fraction") << Json(0.1) << QByteArray("0.1");
    // The sixteen digits are the fewest that read back as the same double.
    QTest::newRow("shortest digits") << Json(1.0 / 3.0) << QByteArray("0.3333333333333333");
    // This row and the next three fix where the notation changes: 0.0001 is still fixed and
    // 0.00001 is not, 1e15 is still fixed and 1e16 is not. Exponents carry a sign and at least two
    // digits.
    QTest::newRow("small fixed") << Json(0.0001) << QByteArray("0.0001");
    QTest::newRow("small exponent") << Json(0.00001) << QByteArray("1e-05");
    QTest::newRow("1e15 fixed") << Json(1e15) << QByteArray("1000000000000000.0");
    QTest::newRow("1e16 exponent") << Json(1e16) << QByteArray("1e+16");
    QTest::newRow("mantissa with exponent") << Json(-1.5e300) << QByteArray("-1.5e+300");
    QTest::newRow("123.456") << Json(123.456) << QByteArray("123.456");
}

void TestSettingsJson::numberText() {
    QFETCH(Json, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(dumpSettingsJson(value), expected);
}

void TestSettingsJson::parseKeepsTypesAndOrder() {
    // The spelling decides the type: a fraction or an exponent makes a float, so 2e2 is one
    // although its value is whole. Because doc is const, the lookups below cannot insert a member
    // and disturb the order checked afterwards.
    const auto doc = parseJsonText(R"({"b": 1, "a": 1.0, "c": 2e2, "d": -3, "e": [1, 1.5]})");
    QVERIFY(doc);
    QVERIFY((*doc)["b"].is_number_integer());
    QVERIFY((*doc)["a"].is_number_float());
    QVERIFY((*doc)["c"].is_number_float());
    QVERIFY((*doc)["d"].is_number_integer());
    QStringList keys;
    for (auto it = doc->begin(); it != doc->end(); ++it)
        keys << QString::fromStdString(it.key());
    QCOMPARE(keys, QStringList({"b", "a", "c", "d", "e"}));
    QCOMPARE(dumpSettingsJson((*doc)["c"]), QByteArray("200.0"));

    // A repeated key keeps its first place and takes the last value.
    const auto dup = parseJsonText(R"({"x": 1, "y": 2, "x": 3})");
    QVERIFY(dup);
    QCOMPARE(dumpSettingsJson(*dup), QByteArray("{\n    \"x\": 3,\n    \"y\": 2\n}"));
}

void TestSettingsJson::roundTrip_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("canonical");
    QTest::newRow("compact to canonical")
        << QByteArray(R"({"P":{"k":{"selected":"radioKeyboard","keySequence":"Ctrl+C"}},"Q":{}})")
        << QByteArray("{\n    \"P\": {\n        \"k\": {\n            \"selected\": \"radioKeyboard\",\n"
                      "            \"keySequence\": \"Ctrl+C\"\n        }\n    },\n    \"Q\": {}\n}");
    QTest::newRow("raw UTF-8 becomes escapes") << QByteArray("{\"n\": \"\xc3\xa9\xf0\x9f\x8e\x89\"}")
                                               << QByteArray("{\n    \"n\": \"\\u00e9\\ud83c\\udf89\"\n}");
    // In a raw literal the backslashes reach the parser, so this input is pure ASCII with JSON
    // escapes, unlike the row above, which holds real UTF-8 bytes.
    QTest::newRow("upper-case escapes read back lower-case")
        << QByteArray(R"(["\u00E9\uD83C\uDF89"])") << QByteArray("[\n    \"\\u00e9\\ud83c\\udf89\"\n]");
}

void TestSettingsJson::roundTrip() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, canonical);
    const auto doc = parseJsonText(input);
    QVERIFY(doc);
    QCOMPARE(dumpSettingsJson(*doc), canonical);
    // Reading the canonical text and dumping it again must change nothing, so saving an unchanged
    // document gives the same bytes.
    const auto again = parseJsonText(canonical);
    QVERIFY(again);
    QCOMPARE(dumpSettingsJson(*again), canonical);
}

void TestSettingsJson::parseRejects_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}");
    QTest::newRow("invalid UTF-8 in string") << QByteArray("{\"a\": \"\xff\"}");
    // C0 AF spells "/" in two bytes where one is enough, and ED A0 80 in the next row encodes the
    // lone surrogate U+D800. UTF-8 forbids both.
    QTest::newRow("overlong UTF-8") << QByteArray("{\"a\": \"\xc0\xaf\"}");
    QTest::newRow("UTF-8 encoded surrogate") << QByteArray("{\"a\": \"\xed\xa0\x80\"}");
    QTest::newRow("Latin-1 text") << QByteArray("{\"caf\xe9\": 1}");
    QTest::newRow("trailing garbage") << QByteArray("{} x");
    QTest::newRow("two documents") << QByteArray("{}{}");
    QTest::newRow("comment") << QByteArray("{/* c */}");
    QTest::newRow("trailing comma") << QByteArray("{\"a\": 1,}");
    QTest::newRow("too deep") << QByteArray(2000, '[') + QByteArray(2000, ']');
    // The explicit sizes in these rows count the NUL and what follows it: 7 bytes of JSON, 1 NUL
    // and 7 of "garbage" make 15. Without them QByteArray would stop at the NUL and the row would
    // hold a valid document.
    QTest::newRow("text after a NUL") << QByteArray("{\"a\":1}\0garbage", 15);
    QTest::newRow("NUL after the value") << QByteArray("{\"a\":1}\0", 8);
    QTest::newRow("NUL then white space") << QByteArray("[1]\0 \n", 6);
    QTest::newRow("NUL before the value") << QByteArray("\0{}", 3);
    QTest::newRow("raw NUL in a string") << QByteArray("[\"a\0b\"]", 7);
}

void TestSettingsJson::parseRejects() {
    QFETCH(QByteArray, input);
    QVERIFY(!parseJsonText(input));
}

// Objects with very many members, as a hostile exchange or settings file
// could hold.  Reading used to compare each new member name with all earlier
// ones (300,000 members: tens of minutes in a debug build, past the test's
// time limit); it must take time in proportion to the text.  Repeated names
// keep their first place and take the last value, also past the first few
// members.
void TestSettingsJson::wideObjects_data() {
    QTest::addColumn<int>("members");
    QTest::addColumn<bool>("nested");
    QTest::addColumn<int>("repeats");
    // Repeated names are members / repeats apart: 5 / 3 gives 1, so action0 to action2 recur, and
    // 300000 / 1000 gives 300, so the last is action299700. Keep repeats no larger than members,
    // or the step becomes 0 and the same name recurs.
    QTest::newRow("a few members, repeated") << 5 << false << 3;
    QTest::newRow("just past the direct search") << 17 << false << 17;
    QTest::newRow("300,000 members at the top") << 300000 << false << 1000;
    QTest::newRow("300,000 members in a profile") << 300000 << true << 0;
}

void TestSettingsJson::wideObjects() {
    QFETCH(int, members);
    QFETCH(bool, nested);
    QFETCH(int, repeats);
    QByteArray text = nested ? "{\"P\": [{\"x\": 0}, {" : "{";
    // The longest entry, a repeat such as ,"action299700": "again", takes 24 bytes, so the buffer
    // need not grow while the text is built.
    text.reserve(members * 24 + repeats * 24 + 32);
    for (int i = 0; i < members; ++i) {
        if (i > 0)
            text += ',';
        text += "\"action" + QByteArray::number(i) + "\": " + QByteArray::number(i);
    }
    // Repeats of the first names, spread out, with new values.
    for (int r = 0; r < repeats; ++r)
        text += ",\"action" + QByteArray::number(r * (members / std::max(repeats, 1))) + "\": \"again\"";
    text += nested ? "}]}" : "}";

    const auto doc = parseJsonText(text);
    QVERIFY(doc);
    // The nested form puts the wide object second in an array, after a small one. Both branches
    // are const lvalues, so the reference binds without copying 300,000 members.
    const Json& wide = nested ? (*doc)["P"][1] : *doc;
    QVERIFY(wide.is_object());
    QCOMPARE(int(wide.size()), members);
    int i = 0;
    int again = 0;
    for (auto it = wide.begin(); it != wide.end(); ++it, ++i) {
        QCOMPARE(it.key(), "action" + std::to_string(i));
        // Original values are integers and repeats are strings, so the type tells which members
        // were overwritten. The key check above shows that they did not move.
        if (it.value().is_string())
            ++again;
        else
            QCOMPARE(it.value().get<int>(), i);
    }
    QCOMPARE(again, repeats);
}

void TestSettingsJson::nestingLimit_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("accepted");
    // The limit is inclusive: 512 open levels are read and 513 are refused. The 50,000 row asks
    // for an ordinary refusal at a depth where unbounded recursion could exhaust the stack.
    QTest::newRow("512 arrays") << 512 << true;
    QTest::newRow("513 arrays") << 513 << false;
    QTest::newRow("50,000 arrays") << 50000 << false;
}

void TestSettingsJson::nestingLimit() {
    QFETCH(int, depth);
    QFETCH(bool, accepted);
    QCOMPARE(bool(parseJsonText(QByteArray(depth, '[') + QByteArray(depth, ']'))), accepted);
    // Objects count the same, strings do not.
    QByteArray objects;
    // Depth 2 gives {"[":{"[":"{["}}. The brackets inside names and in the innermost string would
    // push a count that ignored quoting past the limit, so the 512 row would fail.
    for (int i = 0; i < depth; ++i)
        objects += "{\"[\":";
    objects += "\"{[\"" + QByteArray(depth, '}');
    QCOMPARE(bool(parseJsonText(objects)), accepted);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettingsJson)
#include "test_settings_json.moc"
