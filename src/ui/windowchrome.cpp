/*
 * Supplies what the windows need around their content: placement, dragging by a header, rounded
 * outlines, style sheets, wait cursors, fonts and icons. Two parts deal with startup time.
 * EarlyAssets registers fonts and decodes icon images on a worker thread while the caller goes on,
 * and afterFirstPaint() puts work off until a widget has been drawn. Widgets, pixmaps and cursors
 * belong to the GUI thread, so the worker handles only fonts and QImage data.
 */
#include "ui/windowchrome.h"

#include "protocol/platform.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QResource>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <mutex>
#include <utility>

namespace varek {

QPoint centeredPosition(const QRect& available, const QSize& window) {
    int x = available.left() + floorDiv(available.width() - window.width(), 2);
    int y = available.top() + floorDiv(available.height() - window.height(), 2);
    // A window larger than the screen keeps its header (top-left) visible.
    x = std::max(x, available.left());
    // For a screen 1920 wide starting at 0 and a window of 2000, centring gives x = -40, which is
    // raised to 0.
    y = std::max(y, available.top());
    return {x, y};
}

void centerOnPrimaryScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->move(centeredPosition(screen->availableGeometry(), window->size()));
}

HeaderDrag::HeaderDrag(QWidget* window, QObject* parent) : QObject(parent ? parent : window), m_window(window) {}

void HeaderDrag::watch(QWidget* header) {
    if (header)
        header->installEventFilter(this);
}

bool HeaderDrag::eventFilter(QObject* watched, QEvent* event) {
    if (!m_window)
        return QObject::eventFilter(watched, event);
    // The press stores the distance from the frame's corner to the cursor, and moves keep it
    // constant. Pressing at (510, 320) on a window at (500, 300) stores (10, 20); moving to (610,
    // 420) puts the window at (600, 400).
    if (event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton)
            m_offset = e->globalPosition().toPoint() - m_window->frameGeometry().topLeft();
    } else if (event->type() == QEvent::MouseMove) {
        auto* e = static_cast<QMouseEvent*>(event);
        // An exact comparison: holding a second button as well suspends the drag.
        if (e->buttons() == Qt::LeftButton)
            m_window->move(e->globalPosition().toPoint() - m_offset);
    }
    // The header still gets its mouse events.
    return QObject::eventFilter(watched, event);
}

namespace {
// Runs a callback once, after the widget's first paint or when the time limit expires. It is a
// child of the widget, so if the widget is destroyed first, the callback never runs.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* widget, std::function<void()> then, std::chrono::milliseconds latest)
        : QObject(widget), m_then(std::move(then)) {
        widget->installEventFilter(this);
        m_latest.setSingleShot(true);
        connect(&m_latest, &QTimer::timeout, this, [this] { run(); });
        m_latest.start(latest);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Paint && m_then) {
            // After the paint event has been handled and the frame flushed.
            m_latest.stop();
            // A filter sees the event before the widget does, so the callback is queued for the
            // next turn of the event loop.
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return false;
    }

private:
    void run() {
        // Taking the function out of m_then makes further calls do nothing, since several paints
        // may have queued run(). The local copy also stays valid if the callback destroys the
        // widget and this object with it.
        if (auto then = std::exchange(m_then, nullptr)) {
            deleteLater();
            then();
        }
    }

    std::function<void()> m_then;
    QTimer m_latest;
};
} // namespace

void afterFirstPaint(QWidget* widget, std::function<void()> then, std::chrono::milliseconds latest) {
    // The new object is owned by the widget and deletes itself after running. Without a widget or
    // a function, nothing happens.
    if (widget && then)
        new FirstPaintWatch(widget, std::move(then), latest);
}

void applyRoundedMask(QWidget* window, int radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(window->rect()), radius, radius);
    // The mask is made for the current size, so it has to be applied again after a resize.
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

QString readStyleSheet(const QString& resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool applyStyleSheet(QWidget* widget, const QString& resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    widget->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}

// Qt keeps override cursors on a stack, so each call with true needs one with false.
void setWaitCursor(bool on) {
    if (isDarwin())
        return;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// m_on remembers whether a cursor was pushed, so the destructor restores only what this object
// set.
WaitCursor::WaitCursor(bool on) : m_on(on && !isDarwin()) {
    if (m_on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
    if (m_on)
        QApplication::restoreOverrideCursor();
}

void registerEmbeddedFonts() {
    static std::once_flag done;
    // Safe to call from several threads: a second caller waits until the first has registered all
    // the faces.
    std::call_once(done, [] {
        for (const char* face : {"Roboto-Regular", "Roboto-Medium", "Roboto-Bold"}) {
            // The faces are stored uncompressed: the font database and FreeType
            // read the program's own copy, never one made on the heap.
            const QResource font(QStringLiteral(":/Resources/fonts/%1.ttf").arg(QLatin1String(face)));
            // fromRawData() does not copy, so the bytes must stay in place while the font is in
            // use; compressed data has to be unpacked into an array of its own.
            const QByteArray data = font.compressionAlgorithm() == QResource::NoCompression
                                        ? QByteArray::fromRawData(reinterpret_cast<const char*>(font.data()),
                                                                  static_cast<qsizetype>(font.size()))
                                        : font.uncompressedData();
            QFontDatabase::addApplicationFontFromData(data);
        }
    });
}

namespace {
constexpr int ICON_SIZES[] = {16, 24, 32, 48, 64, 128, 256};
}

QIcon applicationIcon() {
    return applicationIcon(applicationIconImages());
}

QList<QImage> applicationIconImages() {
    QList<QImage> images;
    for (int size : ICON_SIZES) {
        QImage image(QStringLiteral(":/Resources/app-%1.png").arg(size), "png");
        // An image that cannot be loaded is skipped, leaving the icon with the remaining sizes.
        if (!image.isNull())
            images.append(image);
    }
    return images;
}

QIcon applicationIcon(const QList<QImage>& images) {
    QIcon icon;
    // QPixmap needs the GUI thread, which is why decoding to QImage is a separate step.
    for (const QImage& image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

namespace {
// Registering a font makes the font database be read again at its next
// use, and the families to fall back on for a family that is not installed
// (the desktop's default, when it is a generic name) are looked up once for
// every thread.  Asking for the windows' family and the default font here
// does both on the worker.
void prepareFontDatabase() {
    for (const QFont& font : {QFont(QStringLiteral("Roboto")), QGuiApplication::font()})
        (void)QFontMetrics(font).height();
}
} // namespace

EarlyAssets::EarlyAssets()
    : m_fonts(m_fontsRegistered.get_future().share()), m_work(std::async(std::launch::async, [this] {
          registerEmbeddedFonts();
          // Signalled before the slower remainder, so waitForFonts() does not wait for the font
          // lookups or the icons.
          m_fontsRegistered.set_value();
          prepareFontDatabase();
          return applicationIconImages();
      })) {}

EarlyAssets::~EarlyAssets() {
    // The task uses members of this object, so they must not be destroyed until it has finished.
    if (m_work.valid())
        m_work.wait();
}

void EarlyAssets::waitForFonts() {
    m_fonts.wait();
}

QIcon EarlyAssets::icon() {
    // The first call waits for the worker and takes its images. That empties the future, so later
    // calls decode the images again on the calling thread.
    return applicationIcon(m_work.valid() ? m_work.get() : applicationIconImages());
}

} // namespace varek
