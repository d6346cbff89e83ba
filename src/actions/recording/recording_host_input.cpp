/*
 * Stands in for real input and volume devices by turning calls into lines of text. Key, button,
 * move and scroll calls build their line and pass it through record(), which either injects the
 * configured failure or appends the line and counts it as unflushed. flush() resets that count.
 * The fake volume keeps its own state and log, with separate switches for failing reads and
 * writes.
 */
#include "actions/recording/recording_host_input.h"

namespace varek {

// A named key appears bare and a typed character in quotes, so the two cannot be confused in the
// log.
QString RecordingHostInput::strokeText(const KeyStroke& stroke) {
    if (stroke.named)
        return QString::fromLatin1(hostKeyName(*stroke.named));
    return QLatin1Char('\'') + QString::fromStdString(stroke.character) + QLatin1Char('\'');
}

HostResult RecordingHostInput::record(const QString& event) {
    // The empty test is needed because every string starts with an empty prefix, which would make
    // each event fail.
    if (!m_failPrefix.isEmpty() && event.startsWith(m_failPrefix))
        return HostResult::failure(m_failError.toStdString());
    m_events.append(event);
    ++m_unflushed;
    return HostResult::success();
}

HostResult RecordingHostInput::flush() {
    // Counted and reset before the failure test, so a failing flush still shows in both counters.
    // The prefix must equal "flush" exactly here.
    ++m_flushes;
    m_unflushed = 0;
    if (m_failPrefix == QLatin1String("flush"))
        return HostResult::failure(m_failError.toStdString());
    return HostResult::success();
}

HostResult RecordingHostInput::checkKey(const KeyStroke& stroke) {
    if (stroke.named) {
        if (m_missing.contains(*stroke.named))
            return HostResult::failure(std::string("Key '") + hostKeyName(*stroke.named) + "' is not available");
        return HostResult::success();
    }
    char32_t cp = 0;
    if (!decodeSingleCodePoint(stroke.character, cp))
        return HostResult::failure(std::string("Cannot type '") + stroke.character + "': not a single character");
    return HostResult::success();
}

HostResult RecordingHostInput::pressKey(const KeyStroke& stroke) {
    // Checking first means a missing key fails without leaving a line in the log.
    if (auto checked = checkKey(stroke); !checked)
        return checked;
    return record(QStringLiteral("press ") + strokeText(stroke));
}

HostResult RecordingHostInput::releaseKey(const KeyStroke& stroke) {
    if (auto checked = checkKey(stroke); !checked)
        return checked;
    return record(QStringLiteral("release ") + strokeText(stroke));
}

HostResult RecordingHostInput::moveBy(int dx, int dy) {
    return record(QStringLiteral("move %1,%2").arg(dx).arg(dy));
}

HostResult RecordingHostInput::pressButton(MouseButton button) {
    return record(QStringLiteral("button-down ") + QLatin1String(mouseButtonName(button)));
}

HostResult RecordingHostInput::releaseButton(MouseButton button) {
    return record(QStringLiteral("button-up ") + QLatin1String(mouseButtonName(button)));
}

HostResult RecordingHostInput::clickButton(MouseButton button) {
    return record(QStringLiteral("click ") + QLatin1String(mouseButtonName(button)));
}

HostResult RecordingHostInput::scrollVertical(int steps) {
    return record(QStringLiteral("vscroll %1").arg(steps));
}

HostResult RecordingHostInput::scrollHorizontal(int steps) {
    return record(QStringLiteral("hscroll %1").arg(steps));
}

void RecordingHostInput::keybdEvent(std::uint8_t virtualKey, std::uint8_t scanCode, std::uint32_t flags) {
    // Appended directly, not through record(): this call returns nothing, so it cannot report an
    // injected failure, and it does not add to the unflushed count.
    m_events.append(QStringLiteral("keybd_event %1 %2 %3").arg(virtualKey).arg(scanCode).arg(flags));
}

HostValue<float> FakeEndpointVolume::masterScalar() {
    if (failReads)
        return HostValue<float>::failure("read failed");
    return HostValue<float>::success(scalar);
}

HostResult FakeEndpointVolume::setMasterScalar(float value) {
    // A failed write leaves both the stored value and the call log as they were.
    if (failWrites)
        return HostResult::failure(std::string("write failed"));
    scalar = value;
    // Only the log text is rounded to two decimals; the stored scalar keeps its precision.
    calls.append(QStringLiteral("set-scalar %1").arg(double(value), 0, 'f', 2));
    return HostResult::success();
}

HostValue<bool> FakeEndpointVolume::mute() {
    if (failReads)
        return HostValue<bool>::failure("read failed");
    return HostValue<bool>::success(muted);
}

HostResult FakeEndpointVolume::setMute(bool m) {
    if (failWrites)
        return HostResult::failure(std::string("write failed"));
    muted = m;
    calls.append(QStringLiteral("set-mute %1").arg(m ? 1 : 0));
    return HostResult::success();
}

} // namespace varek
