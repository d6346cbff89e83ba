#pragma once
// A host input that sends nothing and writes down every event in order, for
// tests and dry runs: "press Control", "press 'C'", "release 'C'",
// "release Control", "move 10,-5", "button-down left", "button-up left",
// "click left", "vscroll -1", "hscroll 3", "wait 50",
// "keybd_event 179 0 1".

#include "actions/hostinput.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace varek {

class RecordingHostInput final : public HostInput, public VirtualKeySender {
public:
    RecordingHostInput() = default;

    const QStringList& events() const { return m_events; }
    void clear() {
        m_events.clear();
        m_flushes = 0;
        m_unflushed = 0;
    }
    // Appends a marker to the log (tests use it for waits and steps).
    void note(const QString& event) { m_events.append(event); }
    // A sleeper that records "wait <ms>" instead of waiting.
    std::function<void(int)> sleeper() {
        return [this](int ms) { m_events.append(QStringLiteral("wait %1").arg(ms)); };
    }

    // Keys this host does not offer (hasKey() false, pressing them fails).
    void setMissingKeys(QSet<HostKey> keys) { m_missing = std::move(keys); }
    // Every event whose text starts with this prefix fails with `error`
    // (and is not recorded).
    void failOn(const QString& eventPrefix, const QString& error = QStringLiteral("injected failure")) {
        m_failPrefix = eventPrefix;
        m_failError = error;
    }

    bool hasKey(HostKey key) const override { return !m_missing.contains(key); }
    HostResult checkKey(const KeyStroke& stroke) override;
    HostResult pressKey(const KeyStroke& stroke) override;
    HostResult releaseKey(const KeyStroke& stroke) override;
    HostResult moveBy(int dx, int dy) override;
    HostResult pressButton(MouseButton button) override;
    HostResult releaseButton(MouseButton button) override;
    HostResult clickButton(MouseButton button) override;
    HostResult scrollVertical(int steps) override;
    HostResult scrollHorizontal(int steps) override;

    // Not an event: counts the flushes and how many input events were
    // recorded since the last one.  A failure set up with failOn("flush")
    // is returned by every flush.
    HostResult flush() override;
    int flushes() const { return m_flushes; }
    int unflushed() const { return m_unflushed; }

    void keybdEvent(std::uint8_t virtualKey, std::uint8_t scanCode, std::uint32_t flags) override;

private:
    HostResult record(const QString& event);
    static QString strokeText(const KeyStroke& stroke);

    QStringList m_events;
    QSet<HostKey> m_missing;
    QString m_failPrefix;
    QString m_failError;
    int m_flushes = 0;
    int m_unflushed = 0;
};

// An endpoint volume held in memory.
class FakeEndpointVolume final : public EndpointVolume {
public:
    float scalar = 0.5f;
    bool muted = false;
    bool failReads = false;
    bool failWrites = false;
    QStringList calls; // "set-scalar 0.55", "set-mute 1"

    HostValue<float> masterScalar() override;
    HostResult setMasterScalar(float value) override;
    HostValue<bool> mute() override;
    HostResult setMute(bool m) override;
};

} // namespace varek
