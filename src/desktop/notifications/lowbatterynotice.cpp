/*
 * Turns a stream of battery levels into single notices, using an armed flag with a gap between the
 * level that fires and the level that arms again.
 */
#include "desktop/notifications/lowbatterynotice.h"

namespace varek {

LowBatteryNotice::LowBatteryNotice(Show show, QObject* parent) : QObject(parent), m_show(std::move(show)) {}

void LowBatteryNotice::setThreshold(int percent) {
    m_threshold = percent;
}

QString LowBatteryNotice::summary() {
    return QStringLiteral("Varek Ring battery low");
}

QString LowBatteryNotice::body(int percent) {
    return QStringLiteral("The ring's battery is at %1 %. Charge it soon.").arg(percent);
}

void LowBatteryNotice::onBatteryLevel(int percent) {
    if (m_threshold <= 0 || percent < 0 || percent > 100)
        return;
    // With a threshold of 20: 20 notifies, 18 and 24 then do nothing, 25 arms again, and the next
    // 20 notifies.
    if (percent >= m_threshold + REARM_MARGIN) {
        m_armed = true;
        return;
    }
    if (percent <= m_threshold && m_armed) {
        m_armed = false;
        if (m_show)
            m_show(summary(), body(percent));
    }
}

} // namespace varek
