// Result<T>: a value or the text of a failure; Result<void> without a value.

#include "protocol/result.h"

#include <QTest>

#include <memory>
#include <string>

using namespace varek;

namespace {

// Sample operation with two ways to fail: toInt() reports text that is no number through ok, and
// zero or less is refused by the range check.
Result<int> parsePositive(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n <= 0)
        return Result<int>::failure(QStringLiteral("not a positive number: %1").arg(text));
    return Result<int>::success(n);
}

// A failure carried into an operation of another value type.
Result<void> checkPositive(const QString& text) {
    // Result<int> can't be returned as Result<void>, so the error text is copied into a new
    // failure.
    const Result<int> n = parsePositive(text);
    if (!n)
        return Result<void>::failure(n.error());
    return Result<void>::success();
}

} // namespace

class TestResult : public QObject {
    Q_OBJECT
private slots:
    void valueAndError_data();
    void valueAndError();
    void voidResult();
    void emptyTextIsStillAFailure();
    void moveOnlyValue();
    void plainTextResult();
};

// The value column holds -1 for failures because the test reads the result through valueOr(-1).
void TestResult::valueAndError_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("error");
    QTest::newRow("value") << "42" << true << 42 << QString();
    QTest::newRow("zero") << "0" << false << -1 << "not a positive number: 0";
    QTest::newRow("text") << "x" << false << -1 << "not a positive number: x";
}

void TestResult::valueAndError() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    QFETCH(QString, error);
    const Result<int> r = parsePositive(text);
    QCOMPARE(r.ok(), ok);
    QCOMPARE(bool(r), ok);
    // Holds for success too, where error() must be empty.
    QCOMPARE(r.error(), error);
    QCOMPARE(r.valueOr(-1), value);
    // value() and the dereference are tried only on a success, as a failure holds no value to
    // read.
    if (ok) {
        QCOMPARE(r.value(), value);
        QCOMPARE(*r, value);
    }
    // The text must arrive unchanged after passing through a second result type.
    const Result<void> checked = checkPositive(text);
    QCOMPARE(checked.ok(), ok);
    QCOMPARE(checked.error(), error);
}

void TestResult::voidResult() {
    const Result<void> done = Result<void>::success();
    QVERIFY(done.ok());
    QVERIFY(done.error().isEmpty());
    const Result<void> failed = Result<void>::failure(QStringLiteral("Not connected"));
    QVERIFY(!failed);
    QCOMPARE(failed.error(), QStringLiteral("Not connected"));
}

// Success is a state of its own and isn't deduced from an empty error text. A default-constructed
// result counts as a failure, so a forgotten assignment can't pass for success.
void TestResult::emptyTextIsStillAFailure() {
    QVERIFY(!Result<void>::failure(QString()).ok());
    QVERIFY(!Result<QString>::failure(QString()).ok());
    QVERIFY(!Result<void>().ok());
    QVERIFY(!Result<int>().ok());
    // A value that happens to be empty text is still a success.
    const Result<QString> empty = Result<QString>::success(QString());
    QVERIFY(empty.ok());
    QVERIFY(empty->isEmpty());
}

void TestResult::moveOnlyValue() {
    Result<std::unique_ptr<int>> r = Result<std::unique_ptr<int>>::success(std::make_unique<int>(7));
    QVERIFY(r.ok());
    // A unique_ptr can't be copied, so value() has to be called on an rvalue to move the pointer
    // out of the result.
    const std::unique_ptr<int> taken = std::move(r).value();
    QCOMPARE(*taken, 7);
}

// Uses std::string for the error, showing that the template isn't tied to QString.
void TestResult::plainTextResult() {
    // The Qt-free form the native backends use.
    using HostStep = BasicResult<void, std::string>;
    const HostStep failed = HostStep::failure("XTest is not available");
    QVERIFY(!failed.ok());
    QCOMPARE(failed.error(), std::string("XTest is not available"));
    QVERIFY(HostStep::success().ok());
}

QTEST_GUILESS_MAIN(TestResult)
#include "test_result.moc"
