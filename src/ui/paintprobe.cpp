/*
 * Watches every event delivered through the application object and reports when a named widget
 * first paints after being shown. Show puts the widget in a waiting set, and the next Paint takes
 * it out and prints the line; Hide takes it out silently. Later repaints find it gone and print
 * nothing until it is shown again.
 */
#include "ui/paintprobe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSet>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace varek {

namespace {

// The steady clock is CLOCK_MONOTONIC on Linux, shared with other processes.
long long monotonicNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

class PaintProbe : public QObject {
public:
    PaintProbe(const QStringList& names, QObject* parent) : QObject(parent), m_names(names.begin(), names.end()) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::Paint) && watched->isWidgetType() &&
            m_names.contains(watched->objectName())) {
            if (type == QEvent::Show) {
                m_shown.insert(watched);
            } else if (type == QEvent::Hide) {
                m_shown.remove(watched);
            } else if (m_shown.remove(watched)) {
                auto* widget = static_cast<QWidget*>(watched);
                const QPoint centre = widget->mapToGlobal(widget->rect().center());
                // The time is taken when the paint event arrives, before the widget has handled
                // it.
                std::printf("painted %s %lld %d %d\n", qPrintable(watched->objectName()), monotonicNs(), centre.x(),
                            centre.y());
                // Output to a pipe is buffered, so without the flush a reader would get the line
                // late.
                std::fflush(stdout);
            }
        }
        // Events are only observed and go on to their widget.
        return QObject::eventFilter(watched, event);
    }

private:
    QSet<QString> m_names;
    QSet<QObject*> m_shown; // shown, not painted since
};

} // namespace

bool installPaintProbeFromEnvironment() {
    const QString names = qEnvironmentVariable("VAREK_PAINT_PROBE");
    QCoreApplication* app = QCoreApplication::instance();
    if (names.isEmpty() || !app)
        return false;
    // The application owns the probe and deletes it on exit.
    app->installEventFilter(new PaintProbe(names.split(QLatin1Char(','), Qt::SkipEmptyParts), app));
    return true;
}

} // namespace varek
