#pragma once
// The ring's connection as the windows show it, kept for the whole run
// whether or not a settings window exists: the one-second status tick and
// the reloads the link and the router ask for drive the main window's
// indicator; windows that exist follow ticked() and reloadRequested().

#include <QObject>
#include <QTimer>

namespace varek {

class NotificationRouter;
class Reconnector;
class RingIndicator;
class RingLink;

class LinkStatus : public QObject {
    Q_OBJECT
public:
    static constexpr int TICK_MS = 1000;

    // `router` and `reconnector` may be null.
    LinkStatus(RingLink& link, NotificationRouter* router, Reconnector* reconnector, QObject* parent = nullptr);

    // The indicator the status drives (the main window); null for none.
    void setIndicator(RingIndicator* indicator) { m_indicator = indicator; }
    // Shows the indicator once, starts the tick and runs it once.
    void start();
    QTimer& timer() { return m_timer; }

    // A ring is registered (it has a name).
    bool registered() const;
    // A ring is registered and its client reports a live link.
    bool connected() const;
    // Not connected, and automatic reconnection is trying.
    bool reconnecting() const;

    // The status tick: the indicator follows the link, then ticked().
    void tick();
    // The indicator from the registration and the link (the windows'
    // reload), without ticked().
    void showIndicator();

signals:
    // After each tick: pages that exist refresh their connection state.
    void ticked(bool connected);
    // The link or the router asked for a reload of what the windows show;
    // the indicator is already updated.
    void reloadRequested();

private:
    void reload();

    RingLink& m_link;
    Reconnector* m_reconnector = nullptr;
    RingIndicator* m_indicator = nullptr;
    QTimer m_timer;
};

} // namespace varek
