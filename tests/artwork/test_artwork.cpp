// The shipped artwork: the gesture and mode animations under assets/ and the
// images embedded under :/Resources/.  Checked in the source tree, and the
// animations also where the build copies them beside the executables.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QSet>
#include <QTest>

#include <optional>

namespace {

// Every animation file the mode pages and the gesture menu load.
const QStringList& animationFiles() {
    static const QStringList files = {
        // mode pages
        "ModeSystem.gif",
        "ModeCursorStandard.gif",
        "ModeTouchStandard.gif",
        "ModeTouchModTouch.gif",
        "ModeAirStandard.gif",
        "ModeAirAirTouch.gif",
        // gestures
        "GestureSoloSingleTap.gif",
        "GestureSoloDoubleTap.gif",
        "GestureSoloTripleTap.gif",
        "GestureSoloSwipeUp.gif",
        "GestureSoloSwipeDown.gif",
        "GestureSoloSwipeRight.gif",
        "GestureSoloSwipeLeft.gif",
        "GestureSoloTrackMove.gif",
        "GestureSoloTrackpadMoveModHold.gif",
        "GestureSoloLongHoldBottmLeft.gif",
        "GestureSoloLongHoldBottomRight.gif",
        "GestureCursorEdgeScroll.gif",
        "GestureCursorBLDoubleTaps.gif",
        "GestureCursorBRDoubleTaps.gif",
        "GestureDualTapTT.gif",
        "GestureDualTap.gif",
        "GestureDualPinchIn.gif",
        "GestureDualPinchOut.gif",
        "GestureDualPalmLock.gif",
        "GestureModHoldTrackMove.gif",
        "GestureModHoldScroll.gif",
        "GestureModOnlySwipeLeft.gif",
        "GestureModOnlySwipeRight.gif",
        "GestureModOnlySwipeRightHold.gif",
        "GestureModOnlySwipeLeftHold.gif",
        "GestureModOnlySingleTap.gif",
        "GestureModOnlyDoubleTap.gif",
        "GestureModOnlyTripleTap.gif",
        "GestureModOnlyQuadTap.gif",
        "GestureModOnlyFiveTap.gif",
        "GestureModOnlySixTap.gif",
        "GestureModOnlySevenTap.gif",
        "GestureModtouchSwipeUp.gif",
        "GestureModtouchSwipeDown.gif",
        "GestureModtouchSwipeLeft.gif",
        "GestureModtouchSwipeRight.gif",
        "GestureModtouchSingleTap.gif",
        "GestureModtouchDoubleTap.gif",
        "GestureModtouchTripleTap.gif",
        "GestureAirSwipeLeft.gif",
        "GestureAirSwipeRight.gif",
        "GestureAirSingleTap.gif",
        "GestureAirDoubleTap.gif",
        "GestureAirtouchSwipeLeft.gif",
        "GestureAirtouchSwipeRight.gif",
        "GestureAirtouchSingleTap.gif",
        "GestureAirtouchDoubleTap.gif",
    };
    return files;
}

struct ExpectedImage {
    const char* name;
    int width;
    int height;
};

const ExpectedImage IMAGES[] = {
    {"app.png", 512, 512},
    {"app-16.png", 16, 16},
    {"app-24.png", 24, 24},
    {"app-32.png", 32, 32},
    {"app-48.png", 48, 48},
    {"app-64.png", 64, 64},
    {"app-128.png", 128, 128},
    {"app-256.png", 256, 256},
    {"varek.png", 190, 43},
    {"device.png", 310, 310},
    {"global.png", 64, 64},
    {"edit.png", 96, 96},
    {"refresh.png", 96, 96},
    {"settings.png", 46, 48},
    {"trash.png", 25, 25},
    {"up-arrow.png", 30, 31},
    {"down-arrow.png", 30, 31},
    {"checkbox-normal.png", 216, 119},
    {"checkbox-selected.png", 216, 119},
    {"checkbox-normal-disabled.png", 216, 119},
    {"checkbox-selected-disabled.png", 216, 119},
    {"radio-normal.png", 124, 124},
    {"radio-selected.png", 124, 124},
    {"radio-normal-disabled.png", 124, 124},
    {"radio-selected-disabled.png", 124, 124},
};

constexpr QRgb BACKGROUND = 0xff181618; // the window background the animations are drawn on

// How many pixels of two frames differ.
int differingPixels(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            n += x.pixel(col, row) != y.pixel(col, row);
    return n;
}

// The row filters of an 8-bit RGBA PNG file (one byte per row, 0 = none),
// or nothing when the file is not one.
std::optional<QSet<int>> pngRowFilters(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    auto be32 = [&](qsizetype at) {
        return quint32(uchar(data[at])) << 24 | quint32(uchar(data[at + 1])) << 16 | quint32(uchar(data[at + 2])) << 8 |
               quint32(uchar(data[at + 3]));
    };
    quint32 width = 0, height = 0;
    QByteArray idat;
    for (qsizetype at = 8; at + 8 <= data.size();) {
        const quint32 length = be32(at);
        const QByteArray kind = data.mid(at + 4, 4);
        if (at + 12 + qsizetype(length) > data.size())
            return std::nullopt;
        if (kind == "IHDR") {
            if (length < 13 || data[at + 16] != 8 || data[at + 17] != 6)
                return std::nullopt; // not 8-bit RGBA
            width = be32(at + 8);
            height = be32(at + 12);
        } else if (kind == "IDAT") {
            idat += data.mid(at + 8, length);
        }
        at += 12 + length;
    }
    const quint32 stride = 1 + width * 4;
    const quint32 rawSize = stride * height;
    if (width == 0 || height == 0)
        return std::nullopt;
    // qUncompress takes the expected size in front of the zlib stream.
    QByteArray framed(4, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i)
        framed[i] = char(rawSize >> (24 - 8 * i));
    const QByteArray raw = qUncompress(framed + idat);
    if (quint32(raw.size()) != rawSize)
        return std::nullopt;
    QSet<int> filters;
    for (quint32 row = 0; row < height; ++row)
        filters.insert(uchar(raw[row * stride]));
    return filters;
}

} // namespace

class TestArtwork : public QObject {
    Q_OBJECT

private slots:
    void gifReaderAvailable() {
        QVERIFY2(QImageReader::supportedImageFormats().contains("gif"),
                 "Qt's GIF image plugin is missing; animations cannot play");
    }

    void animation_data() {
        QTest::addColumn<QString>("file");
        for (const QString& f : animationFiles())
            QTest::newRow(qPrintable(f)) << f;
    }

    // Decodes, has several distinct frames of the size the logo shows,
    // loops forever, and is drawn on the dark window background.
    void animation() {
        QFETCH(QString, file);
        const QString path = QDir(QStringLiteral(VAREK_ASSETS_DIR)).filePath(file);
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path + " is missing"));

        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("gif"));
        QVERIFY(reader.supportsAnimation());
        QCOMPARE(reader.size(), QSize(310, 310));
        QCOMPARE(reader.loopCount(), -1); // forever

        QList<QImage> frames;
        QImage frame;
        while (reader.read(&frame))
            frames.append(frame);
        QVERIFY2(frames.size() > 1, qPrintable(QStringLiteral("%1 frame(s)").arg(frames.size())));
        int moving = 0;
        for (int i = 1; i < frames.size(); ++i)
            moving += differingPixels(frames.at(i - 1), frames.at(i)) > 0;
        QVERIFY2(moving >= frames.size() / 2, "most frames repeat the one before");
        QCOMPARE(frames.first().pixel(0, 0), BACKGROUND);
        QCOMPARE(frames.first().pixel(309, 309), BACKGROUND);

        // The way the window plays it: a movie scaled to the logo, stepping
        // through every frame and starting over after the last.
        QMovie movie(path);
        QVERIFY(movie.isValid());
        const int count = movie.frameCount();
        QCOMPARE(count, frames.size());
        movie.setScaledSize(QSize(310, 310));
        for (int i = 0; i < count; ++i) {
            QVERIFY2(movie.jumpToNextFrame(), qPrintable(QStringLiteral("frame %1").arg(i)));
            QCOMPARE(movie.currentFrameNumber(), i);
            QCOMPARE(movie.currentImage().size(), QSize(310, 310));
        }
        QVERIFY(movie.jumpToNextFrame());
        QCOMPARE(movie.currentFrameNumber(), 0);
    }

    // No stray files: every GIF in assets/ is one the application loads.
    void noUnusedAnimations() {
        const QStringList present = QDir(QStringLiteral(VAREK_ASSETS_DIR)).entryList({"*.gif"}, QDir::Files);
        const QSet<QString> wanted(animationFiles().cbegin(), animationFiles().cend());
        for (const QString& f : present)
            QVERIFY2(wanted.contains(f), qPrintable(f + " is not loaded by any page or gesture"));
    }

    // The build puts a copy of assets/ where the executables look for it.
    void copiedBesideExecutables_data() {
        QTest::addColumn<QString>("dir");
        // The build tree's top (tools) and the application's folder.
        const QDir build(QStringLiteral(VAREK_BUILD_DIR));
        for (const char* d : {"assets", "bin/assets"})
            QTest::newRow(d) << build.filePath(QString::fromLatin1(d));
    }

    void copiedBesideExecutables() {
        QFETCH(QString, dir);
        for (const QString& f : animationFiles()) {
            const QFileInfo copy(QDir(dir).filePath(f));
            const QFileInfo source(QDir(QStringLiteral(VAREK_ASSETS_DIR)).filePath(f));
            QVERIFY2(copy.isFile(), qPrintable(copy.filePath() + " is missing"));
            QCOMPARE(copy.size(), source.size());
        }
    }

    void image_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        for (const ExpectedImage& img : IMAGES)
            QTest::newRow(img.name) << QString::fromLatin1(img.name) << QSize(img.width, img.height);
    }

    // Loads at its listed size, with transparency around the drawing and
    // something drawn.
    void image() {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        const QString path = QDir(QStringLiteral(VAREK_RESOURCES_DIR)).filePath(file);
        QImage img(path);
        QVERIFY2(!img.isNull(), qPrintable(path + " does not load"));
        QCOMPARE(img.size(), size);
        QVERIFY(img.hasAlphaChannel());
        img = img.convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                opaque += qAlpha(img.pixel(x, y)) > 128;
        const int area = img.width() * img.height();
        QVERIFY2(opaque > area / 20, "hardly anything is drawn");
        QVERIFY2(opaque < area, "no transparent surroundings");
        // Stored without row filters, which makes decoding (on the thread
        // that draws, some before the first window shows) about twice as
        // quick; tools/artwork writes them so.
        const auto filters = pngRowFilters(path);
        QVERIFY2(filters, "not an 8-bit RGBA PNG file");
        QCOMPARE(*filters, QSet<int>{0});
    }
};

QTEST_MAIN(TestArtwork)
#include "test_artwork.moc"
