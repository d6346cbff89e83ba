#pragma once
// The connection indicator's dot: a filled circle painted at run time, green
// while a ring is connected and red while it is not, sized to the text beside
// it.  It needs no emoji font, so it looks the same on every machine.

#include "link/ringindicator.h"

#include <QColor>
#include <QPixmap>
#include <QString>

class QFont;
class QLabel;

namespace varek {

inline constexpr const char* CONNECTED_DOT_COLOR = "#28a745";
inline constexpr const char* DISCONNECTED_DOT_COLOR = "#dc3545";

// "Connected", "Disconnected", "Reconnecting…", or empty for None.
QString ringStatusText(RingStatus status);
QColor connectionDotColor(bool connected);
// The dot's diameter for text set in `font`: a little above its x-height.
int connectionDotDiameter(const QFont& font);
// A dot `diameter` logical pixels wide, drawn for `devicePixelRatio`.
QPixmap connectionDotPixmap(bool connected, int diameter, qreal devicePixelRatio = 1.0);
// The dot as a rich-text image (a PNG in a data URL), `diameter` pixels wide.
QString connectionDotHtml(bool connected, int diameter);
// Shows the dot in `label` (sized to `textFont`) with an accessible name
// that says what it means, or clears it for None.
void showConnectionDot(QLabel* label, RingStatus status, const QFont& textFont);

} // namespace varek
