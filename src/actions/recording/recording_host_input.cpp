#include "actions/recording/recording_host_input.h"

namespace varek {

QString RecordingHostInput::strokeText(const KeyStroke& stroke) {
    if (stroke.named)
        return QString::fromLatin1(host_key_name(*stroke.named));
    return QLatin1Char('\'') + QString::fromStdString(stroke.character) + QLatin1Char('\'');
}

HostResult RecordingHostInput::record(const QString& event) {
    if (!m_failPrefix.isEmpty() && event.startsWith(m_failPrefix))
        return m_failError.toStdString();
    m_events.append(event);
    ++m_unflushed;
    return std::nullopt;
}

HostResult RecordingHostInput::flush() {
    ++m_flushes;
    m_unflushed = 0;
    if (m_failPrefix == QLatin1String("flush"))
        return m_failError.toStdString();
    return std::nullopt;
}

HostResult RecordingHostInput::checkKey(const KeyStroke& stroke) {
    if (stroke.named) {
        if (m_missing.contains(*stroke.named))
            return std::string("Key '") + host_key_name(*stroke.named) + "' is not available";
        return std::nullopt;
    }
    char32_t cp = 0;
    if (!decode_single_code_point(stroke.character, cp))
        return std::string("Cannot type '") + stroke.character + "': not a single character";
    return std::nullopt;
}

HostResult RecordingHostInput::pressKey(const KeyStroke& stroke) {
    if (auto err = checkKey(stroke))
        return err;
    return record(QStringLiteral("press ") + strokeText(stroke));
}

HostResult RecordingHostInput::releaseKey(const KeyStroke& stroke) {
    if (auto err = checkKey(stroke))
        return err;
    return record(QStringLiteral("release ") + strokeText(stroke));
}

HostResult RecordingHostInput::moveBy(int dx, int dy) {
    return record(QStringLiteral("move %1,%2").arg(dx).arg(dy));
}

HostResult RecordingHostInput::pressButton(MouseButton button) {
    return record(QStringLiteral("button-down ") + QLatin1String(mouse_button_name(button)));
}

HostResult RecordingHostInput::releaseButton(MouseButton button) {
    return record(QStringLiteral("button-up ") + QLatin1String(mouse_button_name(button)));
}

HostResult RecordingHostInput::clickButton(MouseButton button) {
    return record(QStringLiteral("click ") + QLatin1String(mouse_button_name(button)));
}

HostResult RecordingHostInput::scrollVertical(int steps) {
    return record(QStringLiteral("vscroll %1").arg(steps));
}

HostResult RecordingHostInput::scrollHorizontal(int steps) {
    return record(QStringLiteral("hscroll %1").arg(steps));
}

void RecordingHostInput::keybdEvent(std::uint8_t virtualKey, std::uint8_t scanCode, std::uint32_t flags) {
    m_events.append(QStringLiteral("keybd_event %1 %2 %3").arg(virtualKey).arg(scanCode).arg(flags));
}

HostResult FakeEndpointVolume::masterScalar(float& value) {
    if (failReads)
        return std::string("read failed");
    value = scalar;
    return std::nullopt;
}

HostResult FakeEndpointVolume::setMasterScalar(float value) {
    if (failWrites)
        return std::string("write failed");
    scalar = value;
    calls.append(QStringLiteral("set-scalar %1").arg(double(value), 0, 'f', 2));
    return std::nullopt;
}

HostResult FakeEndpointVolume::mute(bool& m) {
    if (failReads)
        return std::string("read failed");
    m = muted;
    return std::nullopt;
}

HostResult FakeEndpointVolume::setMute(bool m) {
    if (failWrites)
        return std::string("write failed");
    muted = m;
    calls.append(QStringLiteral("set-mute %1").arg(m ? 1 : 0));
    return std::nullopt;
}

} // namespace varek
