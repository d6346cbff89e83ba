#pragma once
// The one BLE connection to the registered ring: finding rings, connecting
// with the firmware check, the keepalive, disconnecting, and the exchange
// (write a command, wait for the first notification a predicate accepts).
// It also holds the two reply slots that the notification router fills:
// the exchange wait slot and the flash response slot of the transfer.
//
// No widgets here: the link reports its state (connected, lost, busy, the
// Connect button's run) and the texts to show; the windows decide cursors,
// styles and views.

#include "link/asyncevent.h"
#include "link/blecentral.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace varek {

class MouseButtonReleaser;

// Time values of the link.  The defaults are the product's; tests shorten
// them.
struct LinkTimings {
    int keepaliveIntervalMs = 30000;
    double exchangeTimeout = 3.0;       // default wait of an exchange
    double darwinExchangeMinWait = 8.0; // macOS waits at least this long
    double darwinExchangeDelay = 0.2;   // pause after the write, macOS
    double exchangeDelay = 0.05;        // pause after the write, elsewhere
    double getInfoPause = 0.1;          // pauses of the settings read
};

// Outcome of connecting.
struct ConnectResult {
    enum class Kind {
        Connected, // true
        Failed,    // failure text in `error`
        Rejected,  // firmware rejected: no value, the warning is already out
        NoAddress, // reconnect without a stored address: false
    };
    Kind kind = Kind::Failed;
    QString error;

    bool connected() const { return kind == Kind::Connected; }
};

// The flash response slot of the profile transfer: armed for one expected
// opcode while a transfer step waits.
struct FlashResponseSlot {
    std::optional<uint8_t> flash_expected_opcode;
    QByteArray flash_response_data;
    std::shared_ptr<AsyncEvent> flash_response_event;

    void clear() {
        flash_expected_opcode.reset();
        flash_response_data.clear();
        flash_response_event.reset();
    }
};

using ExchangePredicate = std::function<bool(const QByteArray&)>;

class RingLink;

// Marks the link busy for the lifetime of the scope.
class LinkBusyScope {
public:
    explicit LinkBusyScope(RingLink& link);
    ~LinkBusyScope();
    LinkBusyScope(const LinkBusyScope&) = delete;
    LinkBusyScope& operator=(const LinkBusyScope&) = delete;

private:
    RingLink& m_link;
};

class RingLink : public QObject {
    Q_OBJECT
public:
    // `central` must outlive the link.  `mouse` (may be null) is released
    // on every disconnect.
    explicit RingLink(BleCentral& central, MouseButtonReleaser* mouse = nullptr, QObject* parent = nullptr);
    ~RingLink() override;

    LinkTimings& timings() { return m_timings; }
    void setTimings(const LinkTimings& t);
    void setMouseButtonReleaser(MouseButtonReleaser* mouse) { m_mouse = mouse; }

    // Who receives every notification after subscription (the router).
    // Without one, notifications are only offered to the two reply slots.
    using NotificationHandler = std::function<void(const QByteArray&)>;
    void setNotificationHandler(NotificationHandler handler) { m_handler = std::move(handler); }

    // --- state ----------------------------------------------------------------
    bool isConnected() const;
    // A long operation on the ring runs (connecting, flash, readback,
    // advanced save): automatic reconnection waits until it ends.
    bool isBusy() const { return m_busy > 0; }
    void beginBusy();
    void endBusy();
    std::shared_ptr<BleClient> client() const { return m_client; }
    const QList<BleDeviceInfo>& devices() const { return m_devices; }
    QTimer& batTimer() { return m_batTimer; }
    FlashResponseSlot& flashSlot() { return m_flash; }

    // --- operations -------------------------------------------------------------
    QCoro::Task<QList<BleDeviceInfo>> handleFindDevice();
    QCoro::Task<ConnectResult> handleConnectDevice(QString address);
    QCoro::Task<void> handlePingKeepAlive();
    // Empty text: disconnected.  Otherwise "No device connected" or the
    // failure's description.
    QCoro::Task<Result<void>> handleRemoveDevice();
    // The matching notification's bytes, or nothing.  A negative timeout
    // takes the default wait (timings().exchangeTimeout).
    QCoro::Task<std::optional<QByteArray>> bleExchangeNotify(QByteArray packet, ExchangePredicate predicate,
                                                             double timeout = -1);
    QCoro::Task<ConnectResult> handleReconnect();
    QCoro::Task<void> handleAutoConnect();
    QCoro::Task<void> handleToolConnect();

    // Runs the settings read after a connection (the device commands
    // install it).  Without one, connecting skips that step.
    using GetInfoHook = std::function<QCoro::Task<void>()>;
    void setGetInfoHook(GetInfoHook hook) { m_getInfo = std::move(hook); }

    // First check of the router: completes the waiting exchange when its
    // predicate accepts the bytes.  True when claimed.
    bool offerToExchange(const QByteArray& data);
    // Transfer branch of the router: stores the reply when the flash slot
    // waits for its opcode.  True when stored.
    bool offerToFlashSlot(const QByteArray& data);

signals:
    // Texts for the windows, exactly as shown.
    void toast(const QString& text);
    void firmwareWarning(const QString& text); // non-modal warning box
    // Firmware rejected: the settings window empties the device labels,
    // shows the disconnected page, clears the device table and disables Add.
    void registrationCleared();
    void firmwareUnverified(); // hide the auto-sleep settings for the run
    void statusLabelsVisible(bool visible);
    // The link was closed on request (Disconnect, Forget, a rejected
    // firmware, the Connect button's fresh start).
    void removed();
    // The Connect button's reconnection runs; it ended, connected or not.
    void toolConnectStarted();
    void toolConnectFinished(bool connected);
    void flashButtonUpdateRequested();
    void settingsReloadRequested(); // loadSettingToUi
    void connectionChanged(bool connected);
    // The link went down without being asked to: the ring dropped it, the
    // central reported the disconnection, or a keepalive write failed.
    void linkLost();
    void busyChanged(bool busy);

private:
    struct PendingExchange {
        ExchangePredicate predicate;
        std::optional<QByteArray> result;
        AsyncEvent ready;
    };

    void onNotification(const QByteArray& data);
    void onClientLost(const std::shared_ptr<BleClient>& client);
    QCoro::Task<void> closeQuietly(std::shared_ptr<BleClient> client);
    QCoro::Task<void> acquireExchangeTurn();
    void releaseExchangeTurn();

    BleCentral& m_central;
    MouseButtonReleaser* m_mouse = nullptr;
    LinkTimings m_timings;
    NotificationHandler m_handler;
    GetInfoHook m_getInfo;

    std::shared_ptr<BleClient> m_client;
    std::weak_ptr<BleClient> m_lostClient; // the dropped client already reported
    int m_busy = 0;
    QList<BleDeviceInfo> m_devices;
    QTimer m_batTimer;

    std::shared_ptr<PendingExchange> m_exchangeSlot;
    bool m_exchangeBusy = false;
    std::vector<std::shared_ptr<AsyncEvent>> m_exchangeQueue;

    FlashResponseSlot m_flash;
};

// Lower-case hex, two digits a byte, no separators.
QString hexOf(const QByteArray& data);

} // namespace varek
