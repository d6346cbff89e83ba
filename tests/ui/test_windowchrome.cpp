// The embedded resources every window relies on (the Roboto faces read in
// place, the window icon at its prepared sizes) and the opt-in paint probe.

#include "ui/paintprobe.h"
#include "ui/windowchrome.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QTemporaryFile>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <unistd.h>

using namespace varek;

namespace {

long long steadyNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// Standard output of `work`, caught in a file.
template <typename Work> QByteArray captureStdout(Work work) {
    QTemporaryFile file;
    if (!file.open())
        return {};
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    work();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    file.seek(0);
    return file.readAll();
}

} // namespace

class TestWindowChrome : public QObject {
    Q_OBJECT
private slots:
    void embeddedFonts_data() {
        QTest::addColumn<int>("weight");
        QTest::newRow("regular") << int(QFont::Normal);
        QTest::newRow("medium") << int(QFont::Medium);
        QTest::newRow("bold") << int(QFont::Bold);
    }
    void embeddedFonts() {
        QFETCH(int, weight);
        registerEmbeddedFonts();
        registerEmbeddedFonts(); // once is enough; a second call adds nothing
        QFont font(QStringLiteral("Roboto"), 12, weight);
        const QFontInfo info(font);
        QCOMPARE(info.family(), QStringLiteral("Roboto"));
        QCOMPARE(info.weight(), weight);
        // The face is usable: text has a width.
        QVERIFY(QFontMetrics(font).horizontalAdvance(QStringLiteral("Varek")) > 0);
        // Ours, not a Roboto the system may have: the three faces are this
        // process's first application fonts, and there are no others.
        for (int id = 0; id < 3; ++id)
            QVERIFY(QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Roboto")));
        QVERIFY(QFontDatabase::applicationFontFamilies(3).isEmpty());
    }

    void applicationIconSizes() {
        const QIcon icon = applicationIcon();
        const QList<QSize> sizes = icon.availableSizes();
        QCOMPARE(sizes.size(), 7);
        for (int edge : {16, 24, 32, 48, 64, 128, 256}) {
            QVERIFY2(sizes.contains(QSize(edge, edge)), qPrintable(QString::number(edge)));
            // Drawn from its own image, not scaled from a larger one.
            const QPixmap pixmap = icon.pixmap(QSize(edge, edge));
            QCOMPARE(pixmap.size(), QSize(edge, edge));
            QVERIFY(pixmap.toImage().hasAlphaChannel());
        }
    }

    // The start-up worker leaves the faces registered and gives the same
    // icon as the one read on the GUI thread.
    void earlyAssets() {
        QIcon icon;
        {
            EarlyAssets assets;
            assets.waitForFonts();
            QCOMPARE(QFontInfo(QFont(QStringLiteral("Roboto"), 12)).family(), QStringLiteral("Roboto"));
            icon = assets.icon();
        }
        const QIcon reference = applicationIcon();
        QCOMPARE(icon.availableSizes(), reference.availableSizes());
        for (const QSize& size : reference.availableSizes())
            QCOMPARE(icon.pixmap(size).toImage(), reference.pixmap(size).toImage());
        // Never asked for its icon, the worker is still waited for.
        { EarlyAssets unused; }
    }

    // One line per first paint after each show of a listed widget; other
    // widgets and later paints say nothing.
    void paintProbe() {
        qputenv("VAREK_PAINT_PROBE", "probed,alsoProbed");
        QVERIFY(installPaintProbeFromEnvironment());
        qunsetenv("VAREK_PAINT_PROBE");

        QWidget window;
        window.resize(400, 200);
        auto* probed = new QWidget(&window);
        probed->setObjectName(QStringLiteral("probed"));
        probed->setGeometry(100, 50, 40, 20);
        auto* other = new QWidget(&window);
        other->setObjectName(QStringLiteral("other"));
        other->setGeometry(300, 50, 40, 20);

        const long long before = steadyNs();
        const QByteArray out = captureStdout([&] {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            probed->repaint(); // painted already, or now: one line
            probed->repaint();
            other->repaint();
            probed->hide();
            probed->show();
            probed->repaint(); // shown again: a second line
            probed->repaint();
        });
        const long long after = steadyNs();

        const QList<QByteArray> lines = out.trimmed().split('\n');
        QVERIFY2(lines.size() == 2, out.constData());
        for (const QByteArray& line : lines) {
            const QList<QByteArray> f = line.split(' ');
            QCOMPARE(f.size(), 5);
            QCOMPARE(f[0], QByteArray("painted"));
            QCOMPARE(f[1], QByteArray("probed"));
            const long long ns = f[2].toLongLong();
            QVERIFY(ns >= before && ns <= after);
            const QPoint centre = probed->mapToGlobal(probed->rect().center());
            QCOMPARE(f[3].toInt(), centre.x());
            QCOMPARE(f[4].toInt(), centre.y());
        }
    }

    // Work deferred until a window's first frame: once, after the paint,
    // from the event loop; never for a window gone before it was painted.
    void afterFirstPaintRunsOnceAfterThePaint() {
        QWidget window;
        window.resize(200, 100);
        int runs = 0;
        bool paintedBefore = false;
        struct PaintSeen : QObject {
            bool* seen;
            explicit PaintSeen(bool* s) : seen(s) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint)
                    *seen = true;
                return false;
            }
        } paints(&paintedBefore);
        window.installEventFilter(&paints);
        afterFirstPaint(&window, [&] {
            QVERIFY(paintedBefore);
            ++runs;
        });
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0); // not shown, not painted
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(runs, 1);
        window.repaint();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);

        int orphaned = 0;
        {
            QWidget gone;
            afterFirstPaint(
                &gone, [&] { ++orphaned; }, std::chrono::milliseconds(20));
        }
        QTest::qWait(60);
        QCOMPARE(orphaned, 0);

        // A window that is never painted has it run at the latest.
        QWidget hidden;
        int late = 0;
        afterFirstPaint(
            &hidden, [&] { ++late; }, std::chrono::milliseconds(30));
        QCoreApplication::processEvents();
        QCOMPARE(late, 0);
        QTRY_COMPARE(late, 1);
        hidden.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hidden));
        QTest::qWait(60);
        QCOMPARE(late, 1);
    }

    void noProbeWithoutTheVariable() {
        qunsetenv("VAREK_PAINT_PROBE");
        QVERIFY(!installPaintProbeFromEnvironment());
    }
};

QTEST_MAIN(TestWindowChrome)
#include "test_windowchrome.moc"
