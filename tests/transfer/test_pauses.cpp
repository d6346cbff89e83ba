// The pauses the ring needs, checked from the ring's side: with the
// product's time values, every gap between two writes the virtual ring
// receives (the moment each write arrived, as the ring records it) is at
// least the pause the host must make there.  Only minimums are checked, so
// the test holds on a slow or busy machine; it also runs with every core
// and the event loop kept busy.
#include "link/linkfixture.h"

#include "protocol/log.h"
#include "protocol/platform.h"
#include "transfer/transfer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace varek;
using namespace varek::testing;

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the machine busy while alive: a spinning thread per core and more,
// and an event loop whose every turn burns 2 ms.
class Load {
public:
    explicit Load(bool on) {
        if (!on)
            return;
        const int threads = std::max(2, QThread::idealThreadCount()) * 2;
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] {
                unsigned long long x = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
                m_sink.store(x);
            });
        m_busyLoop.setInterval(0);
        QObject::connect(&m_busyLoop, &QTimer::timeout, [] {
            const auto until = Clock::now() + std::chrono::milliseconds(2);
            while (Clock::now() < until) {
            }
        });
        m_busyLoop.start();
    }
    ~Load() {
        m_busyLoop.stop();
        m_stop = true;
        for (auto& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned long long> m_sink{0};
    std::vector<std::thread> m_threads;
    QTimer m_busyLoop;
};

// A valid image: header + `entries` one-step key entries.
QByteArray keyImage(int entries) {
    QByteArray out = bytes({1, 0, entries, 0});
    for (int i = 0; i < entries; ++i)
        out += bytes({21 + (i % 5), 1, 3, 0, 1, 1, 4 + i});
    return out;
}

uint8_t opcodeOf(const VirtualRingFirmware::Write& w) {
    return w.data.isEmpty() ? 0 : uint8_t(w.data.at(0));
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The link with the product's time values, the settings read followed by
// the full readback, as after every connection.
struct ProductRig : LinkFixture {
    ProfileTransfer transfer{link};
    ProductRig() {
        LinkTimings t;
        t.exchangeTimeout = 1.0; // only a limit for a missing reply
        link.setTimings(t);
        link.batTimer().stop();
        commands.setProfileReader([this]() { return transfer.flashProfileReadFull(); });
    }
};

// The minimum gap the host owes between two writes (by their opcodes), or
// nothing where no pause is required.
using Rule = std::function<std::optional<double>(uint8_t from, uint8_t to)>;

// Checks every gap between successive writes; returns "" or a description
// of each gap that came out shorter than its pause.
QString shortGaps(const QList<VirtualRingFirmware::Write>& writes, const Rule& rule, int& checked) {
    QStringList problems;
    checked = 0;
    double longestExtra = 0; // reported, never checked: this is no timing test

    for (qsizetype i = 1; i < writes.size(); ++i) {
        const uint8_t from = opcodeOf(writes[i - 1]);
        const uint8_t to = opcodeOf(writes[i]);
        const std::optional<double> minimum = rule(from, to);
        if (!minimum)
            continue;
        ++checked;
        const double gap = ms(writes[i].at - writes[i - 1].at);
        longestExtra = std::max(longestExtra, gap - *minimum);
        if (gap < *minimum)
            problems << QStringLiteral("write %1 (%2 -> %3): %4 ms < %5 ms")
                            .arg(i)
                            .arg(from)
                            .arg(to)
                            .arg(gap, 0, 'f', 3)
                            .arg(*minimum);
    }
    qInfo("%d gaps, the longest %.2f ms over its pause", checked, longestExtra);
    return problems.join(QStringLiteral("; "));
}

} // namespace

class TestPauses : public QObject {
    Q_OBJECT
    IsolatedPreferences m_prefs;
    ScopedPlatform m_platform{QStringLiteral("Linux")};

    static void addLoadRows() {
        QTest::addColumn<bool>("loaded");
        QTest::newRow("idle") << false;
        QTest::newRow("loaded") << true;
    }

private slots:
    void pauseHelperWaitsAtLeast_data() {
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<bool>("loaded");
        for (int d : {0, 1, 2, 7, 50, 100}) {
            QTest::addRow("%d ms idle", d) << d << false;
            QTest::addRow("%d ms loaded", d) << d << true;
        }
    }
    void pauseHelperWaitsAtLeast() {
        QFETCH(int, milliseconds);
        QFETCH(bool, loaded);
        Load load(loaded);
        for (int round = 0; round < 5; ++round) {
            const auto start = Clock::now();
            QCoro::waitFor(pauseAtLeast(std::chrono::milliseconds(milliseconds)));
            const double waited = ms(Clock::now() - start);
            QVERIFY2(waited >= milliseconds, qPrintable(QStringLiteral("waited %1 ms").arg(waited)));
        }
    }

    // Keepalive, the seven GETs and the readback of the stored profile.
    void settingsReadGaps_data() { addLoadRows(); }
    void settingsReadGaps() {
        QFETCH(bool, loaded);
        ProductRig rig;
        rig.ring().setStoredImage(keyImage(8)); // 60 bytes: four READBACKs
        LogCapture log;
        Load load(loaded);
        QVERIFY(rig.connect());
        const auto writes = rig.ring().writes();
        const QList<int> expected{120, 104, 114, 106, 108, 112, 110, 102, 133, 133, 133, 133};
        QList<int> opcodes;
        for (const auto& w : writes)
            opcodes << int(opcodeOf(w));
        QCOMPARE(opcodes, expected);

        const LinkTimings link;
        const TransferTimings transfer;
        const Rule rule = [&](uint8_t from, uint8_t to) -> std::optional<double> {
            if (from == OPCODE_FLASH_PROFILE_READBACK && to == OPCODE_FLASH_PROFILE_READBACK)
                return 1000 * (transfer.postWrite + transfer.chunkPause);
            return 1000 * link.getInfoPause; // after the keepalive and after each GET
        };
        int checked = 0;
        const QString problems = shortGaps(writes, rule, checked);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(checked, int(writes.size()) - 1);
    }

    // BEGIN, every DATA chunk and COMMIT.
    void flashGaps_data() { addLoadRows(); }
    void flashGaps() {
        QFETCH(bool, loaded);
        ProductRig rig;
        {
            LogCapture quiet;
            QVERIFY(rig.connect());
        }
        rig.ring().clearWrites();
        const QByteArray image = keyImage(12); // 88 bytes: six chunks
        LogCapture log;
        Load load(loaded);
        QVERIFY(QCoro::waitFor(rig.transfer.flashImage(image)));
        QCOMPARE(rig.ring().storedImage(), image);
        const auto writes = rig.ring().writes();
        QCOMPARE(writes.size(), 1 + 6 + 1);

        const TransferTimings t;
        const Rule rule = [&](uint8_t from, uint8_t) -> std::optional<double> {
            if (from == OPCODE_FLASH_PROFILE_BEGIN)
                return 1000 * t.postWrite;
            return 1000 * (t.postWrite + t.chunkPause); // after each chunk
        };
        int checked = 0;
        const QString problems = shortGaps(writes, rule, checked);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(checked, 7);
    }

    // Exchanges one after another, as the advanced page reads its groups.
    void exchangeGaps_data() { addLoadRows(); }
    void exchangeGaps() {
        QFETCH(bool, loaded);
        ProductRig rig;
        {
            LogCapture quiet;
            QVERIFY(rig.connect());
        }
        rig.ring().clearWrites();
        LogCapture log;
        Load load(loaded);
        for (unsigned group = 1; group <= 5; ++group)
            QVERIFY(QCoro::waitFor(rig.commands.advancedGetFlagGroup(group)).has_value());
        const auto writes = rig.ring().writes();
        QCOMPARE(writes.size(), 5);
        const LinkTimings t;
        const Rule rule = [&](uint8_t, uint8_t) -> std::optional<double> { return 1000 * t.exchangeDelay; };
        int checked = 0;
        const QString problems = shortGaps(writes, rule, checked);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(checked, 4);
    }
};

QTEST_GUILESS_MAIN(TestPauses)
#include "test_pauses.moc"
