/*
 * Turns a ring status into text, a colour and a painted dot. showConnectionDot() takes the
 * diameter from the font and the pixel ratio from the label, while connectionDotHtml() embeds the
 * same drawing as a PNG for rich text. No state is kept, so callers must call again when the
 * status, font or screen scale changes.
 */
#include "ui/connectiondot.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace varek {

QString ringStatusText(RingStatus status) {
    switch (status) {
    case RingStatus::Connected:
        return QStringLiteral("Connected");
    case RingStatus::Disconnected:
        return QStringLiteral("Disconnected");
    case RingStatus::Reconnecting:
        return QStringLiteral("Reconnecting\u2026");
    case RingStatus::None:
        break;
    }
    return QString();
}

QColor connectionDotColor(bool connected) {
    return QColor(QString::fromLatin1(connected ? CONNECTED_DOT_COLOR : DISCONNECTED_DOT_COLOR));
}

int connectionDotDiameter(const QFont& font) {
    const QFontMetricsF metrics(font);
    // An x-height of 8 gives 10.4, so 10; one of 4 gives 5, which is raised to the minimum of 6.
    return std::max(6, int(std::lround(metrics.xHeight() * 1.3)));
}

QPixmap connectionDotPixmap(bool connected, int diameter, qreal devicePixelRatio) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Rounded up to whole device pixels: 11 at a ratio of 1.5 is 16.5, so 17.
    const int side = int(std::ceil(diameter * ratio));
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(connectionDotColor(connected));
    // The half-pixel inset keeps the smoothed edge inside the pixmap.
    painter.drawEllipse(QRectF(0.5, 0.5, side - 1.0, side - 1.0));
    painter.end();
    // Set after painting, because the coordinates above are device pixels and would otherwise be
    // scaled again.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QString connectionDotHtml(bool connected, int diameter) {
    // Drawn at twice the size so it stays round on a scaled screen.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    connectionDotPixmap(connected, diameter * 2).save(&buffer, "PNG");
    return QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%2\">")
        .arg(QString::fromLatin1(png.toBase64()))
        .arg(diameter);
}

void showConnectionDot(QLabel* label, RingStatus status, const QFont& textFont) {
    if (status == RingStatus::None) {
        label->clear();
        label->setAccessibleName(QString());
        return;
    }
    const bool connected = status == RingStatus::Connected;
    label->setPixmap(connectionDotPixmap(connected, connectionDotDiameter(textFont), label->devicePixelRatioF()));
    label->setAccessibleName(QStringLiteral("Connection status: ") + ringStatusText(status));
}

} // namespace varek
