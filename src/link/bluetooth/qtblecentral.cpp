/*
 * Turns QtBluetooth's signals into coroutines for scanning and for talking to one device. Each
 * operation starts a request and suspends on a Latch, which a stack signal or the latch's own
 * timer fires. A client first builds its controller and services in attemptConnect(); after that,
 * reads, acknowledged writes and descriptor writes wait in m_pending until a service signal is
 * matched to them. Notifications take another path, through m_notes to the registered callbacks on
 * a later turn of the event loop. resetLink() takes the link down and fails whatever still waits.
 */
#include "link/bluetooth/qtblecentral.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QBluetoothUuid>
#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QTimer>

namespace varek {

namespace {

// A one-shot event a coroutine can wait for, with an outcome and its own
// time-out (QCoro's signal time-out would destroy its timer inside the
// timer's own signal).
class Latch : public QObject {
    Q_OBJECT
public:
    // Set by the first of fire() and the time-out; whatever comes later is ignored, so the first
    // outcome stands.
    bool fired = false;
    bool timedOut = false;
    // Empty on success and also after a time-out, so a waiter has to check the result of
    // waitLatch() before this text.
    QString error;
    // The stack's own error number, for callers that must tell one error from another;
    // attemptConnect() uses it to recognise an unknown device.
    int code = 0;

    // The outcome is stored before done() is emitted, because the waiting coroutine resumes inside
    // that emit and reads it at once.
    void fire(const QString& err = {}, int errCode = 0) {
        if (fired)
            return;
        fired = true;
        m_timer.stop();
        error = err;
        code = errCode;
        emit done();
    }

    // Called by waitLatch() for a latch that has not fired yet; the timer runs until it or fire()
    // ends the wait.
    void armTimeout(std::chrono::milliseconds timeout) {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (fired)
                return;
            fired = true;
            timedOut = true;
            emit done();
        });
        m_timer.start(timeout);
    }

signals:
    void done();

private:
    QTimer m_timer;
};

// A waiting coroutine resumes inside the latch's signal, and may end and
// drop the latch right there; the object itself therefore goes only once
// control is back in the event loop.
std::shared_ptr<Latch> makeLatch() {
    return std::shared_ptr<Latch>(new Latch, [](Latch* l) { l->deleteLater(); });
}

// True when the latch fired (not timed out) within `timeout`.
QCoro::Task<bool> waitLatch(std::shared_ptr<Latch> latch, std::chrono::milliseconds timeout) {
    // A latch may fire before anyone waits, when the stack answers inside the request itself.
    // done() would not come again, so the outcome is taken directly. With no time left the wait
    // fails without suspending.
    if (!latch->fired) {
        if (timeout.count() <= 0)
            co_return false;
        latch->armTimeout(timeout);
        co_await qCoro(latch.get(), &Latch::done);
    }
    co_return !latch->timedOut;
}

// A spent deadline gives 0, which waitLatch() treats as a time-out unless the latch has already
// fired.
std::chrono::milliseconds remaining(const QDeadlineTimer& deadline) {
    return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
}

// The one spelling used as a key for callbacks and pending requests: lower case, no braces. The
// 16-bit UUID 0x2902 becomes "00002902-0000-1000-8000-00805f9b34fb".
QString uuidKey(const QBluetoothUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toLower();
}

// Brings a caller's text to the same spelling, so upper case or braces make no difference. Text
// that is no UUID is only lowered; findCharacteristic() rejects it later.
QString uuidKey(const QString& text) {
    QBluetoothUuid uuid(text);
    return uuid.isNull() ? text.toLower() : uuidKey(uuid);
}

QString controllerErrorText(QLowEnergyController* c, QLowEnergyController::Error e) {
    switch (e) {
    case QLowEnergyController::UnknownRemoteDeviceError:
        return QStringLiteral("Device %1 is not known to the Bluetooth stack").arg(c->remoteAddress().toString());
    case QLowEnergyController::InvalidBluetoothAdapterError:
        return QStringLiteral("No usable Bluetooth adapter");
    case QLowEnergyController::ConnectionError:
    case QLowEnergyController::UnknownError:
        // The stack reports a switched-off adapter as one of these general errors, so the adapter
        // is asked in order to give the user the real reason.
        if (QBluetoothLocalDevice().hostMode() == QBluetoothLocalDevice::HostPoweredOff)
            return QStringLiteral("Bluetooth adapter is powered off");
        return QStringLiteral("Could not connect to %1").arg(c->remoteAddress().toString());
    case QLowEnergyController::RemoteHostClosedError:
        return QStringLiteral("The device closed the connection");
    case QLowEnergyController::AuthorizationError:
        return QStringLiteral("The device refused the connection (authorization)");
    default:
        break;
    }
    // Other errors use the stack's own text, or the bare number when it has none, so the result is
    // not empty.
    const QString text = c->errorString();
    return text.isEmpty() ? QStringLiteral("Bluetooth error %1").arg(int(e)) : text;
}

} // namespace

// --- scan -------------------------------------------------------------------

std::optional<QString> advertisedName(const QBluetoothDeviceInfo& info) {
    const QString name = info.name().trimmed();
    if (name.isEmpty())
        return std::nullopt;
    const QString address = info.address().toString();
    if (!info.address().isNull()) {
        // A name that only repeats the address counts as no name, with colons or dashes and in
        // either case: for C4:AA:12:34:56:78 both that text and "c4-aa-12-34-56-78" give nullopt.
        QString dashed = address;
        dashed.replace(QLatin1Char(':'), QLatin1Char('-'));
        if (name.compare(address, Qt::CaseInsensitive) == 0 || name.compare(dashed, Qt::CaseInsensitive) == 0)
            return std::nullopt;
    }
    return name;
}

// Some platforms hide the hardware address and give a UUID instead. attemptConnect() reads the
// text back the same way, first as an address and then as a UUID.
static QString deviceId(const QBluetoothDeviceInfo& info) {
    return info.address().isNull() ? info.deviceUuid().toString(QUuid::WithoutBraces) : info.address().toString();
}

QCoro::Task<Result<QList<BleDeviceInfo>>> qtBleScan(std::chrono::milliseconds duration,
                                                    std::optional<QBluetoothAddress> stopAt) {
    auto* agent = new QBluetoothDeviceDiscoveryAgent();
    // At least 1 ms, because the agent takes 0 as a scan without an end.
    agent->setLowEnergyDiscoveryTimeout(int(std::max<qint64>(1, duration.count())));
    auto latch = makeLatch();
    // Shared between this coroutine and the discovery handler, which adds to it while the
    // coroutine is suspended.
    auto found = std::make_shared<QList<BleDeviceInfo>>();
    Latch* l = latch.get();

    // The latch is the context object of these connections, so they end with it.
    QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, l,
                     [found, agent, stopAt](const QBluetoothDeviceInfo& info) {
                         if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
                             return;
                         const QString id = deviceId(info);
                         const std::optional<QString> name = advertisedName(info);
                         // A device can be reported more than once. It keeps its first place in
                         // the list; a later name replaces the earlier one, while a later report
                         // without a name leaves it as it was.
                         bool known = false;
                         for (auto& d : *found) {
                             if (d.address == id) {
                                 known = true;
                                 if (name)
                                     d.name = name;
                             }
                         }
                         if (!known)
                             found->append(BleDeviceInfo{name, id});
                         // Stopping makes the agent emit canceled(), which fires the latch and
                         // ends the wait early.
                         if (stopAt && info.address() == *stopAt)
                             agent->stop();
                     });
    QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::finished, l, [l] { l->fire(); });
    QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::canceled, l, [l] { l->fire(); });
    QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, l,
                     [l, agent](QBluetoothDeviceDiscoveryAgent::Error e) {
                         QString text = agent->errorString();
                         if (e == QBluetoothDeviceDiscoveryAgent::PoweredOffError)
                             text = QStringLiteral("Bluetooth adapter is powered off");
                         else if (text.isEmpty())
                             text = QStringLiteral("Bluetooth scan error %1").arg(int(e));
                         l->fire(text, int(e));
                     });
    agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);

    // The agent ends the scan itself; the margin only guards against a
    // stack that never reports back.
    const std::chrono::milliseconds limit = duration + std::chrono::milliseconds(3000);
    // A scan of 5000 ms, for example, is given 8000 ms to report its end.
    const bool ended = co_await waitLatch(latch, limit);
    if (!ended || agent->isActive())
        agent->stop();
    agent->disconnect(l);
    agent->deleteLater();
    // Only an error from the stack fails the scan. When the wait just ran out, the devices found
    // so far are returned.
    if (!latch->error.isEmpty())
        co_return Result<QList<BleDeviceInfo>>::failure(bleError(latch->error));
    co_return Result<QList<BleDeviceInfo>>::success(*found);
}

QtBleCentral::QtBleCentral(QtBleTimings timings) : m_timings(timings) {}
QtBleCentral::~QtBleCentral() = default;

QCoro::Task<Result<QList<BleDeviceInfo>>> QtBleCentral::scan() {
    return qtBleScan(m_timings.scan);
}

// Nothing is sent to the device here; the link is made in connectToDevice().
std::shared_ptr<BleClient> QtBleCentral::createClient(const QString& address) {
    return std::make_shared<QtBleClient>(address, m_timings);
}

// --- client -----------------------------------------------------------------

struct QtBleClient::Pending {
    // One request sent to the stack and not yet answered. An answer is matched by kind and key,
    // the key being the UUID text of the characteristic or descriptor.
    OpKind kind;
    QString key;
    // Set when the caller's wait timed out. The entry then only holds its place in the queue, and
    // its answer is swallowed without firing the latch.
    bool abandoned = false;
    QByteArray value;
    std::shared_ptr<Latch> latch = makeLatch();
};

QtBleClient::QtBleClient(const QString& address, QtBleTimings timings) : m_address(address), m_timings(timings) {}

QtBleClient::~QtBleClient() {
    resetLink();
}

// m_ready is set only after all discovery stages, so a link still being built counts as not
// connected. The controller's state is checked as well, for a link that is closing or gone while
// m_ready is still set.
bool QtBleClient::isConnected() const {
    if (!m_ready || !m_controller)
        return false;
    const auto s = m_controller->state();
    return s != QLowEnergyController::UnconnectedState && s != QLowEnergyController::ClosingState &&
           s != QLowEnergyController::ConnectingState;
}

// m_ready is cleared first because failAll() resumes waiting coroutines inside the call, and they
// must already see the client as not connected.
void QtBleClient::resetLink() {
    m_ready = false;
    failAll(QStringLiteral("Not connected"));
    // Signals are cut before the deferred deletion, so a service that lives until the next turn of
    // the event loop cannot report into a newer link. Deletion is deferred because this may run
    // inside one of its signals.
    for (QLowEnergyService* s : std::as_const(m_services)) {
        s->disconnect(this);
        s->deleteLater();
    }
    m_services.clear();
    if (m_controller) {
        m_controller->disconnect(this);
        m_controller->deleteLater();
    }
    m_controller = nullptr;
}

void QtBleClient::onDisconnected() {
    // Read before it is cleared: connectionLost() is only for a link that was fully usable. A drop
    // during connecting is reported by the result of attemptConnect() instead.
    const bool wasReady = m_ready;
    m_ready = false;
    failAll(QStringLiteral("Disconnected"));
    if (wasReady && !m_closingByUs)
        emit connectionLost();
}

// Must be called before the request goes to the stack, so that an answer or error raised inside
// the request finds its entry.
std::shared_ptr<QtBleClient::Pending> QtBleClient::enqueue(OpKind kind, const QString& key) {
    auto op = std::make_shared<Pending>();
    op->kind = kind;
    op->key = key;
    m_pending.push_back(op);
    return op;
}

// Finds the oldest entry of this kind and key: with two reads of one characteristic queued, the
// first answer goes to the first read. An answer that matches nothing is ignored.
void QtBleClient::complete(OpKind kind, const QString& key, const QByteArray& value) {
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if ((*it)->kind == kind && (*it)->key == key) {
            auto op = *it;
            // Removed before the latch fires, since firing resumes a coroutine that may queue its
            // next request and so invalidate the iterator.
            m_pending.erase(it);
            op->value = value;
            if (!op->abandoned)
                op->latch->fire();
            return;
        }
    }
}

// The stack's error signal names the kind of operation but no characteristic, so the oldest
// request of that kind is taken, whatever its key.
void QtBleClient::failOldest(OpKind kind, const QString& error) {
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if ((*it)->kind == kind) {
            auto op = *it;
            m_pending.erase(it);
            if (!op->abandoned)
                op->latch->fire(error);
            return;
        }
    }
}

void QtBleClient::failAll(const QString& error) {
    // Moved out first: a resumed coroutine may queue a new request, which must neither disturb
    // this loop nor be failed with the old ones.
    auto all = std::move(m_pending);
    m_pending.clear();
    for (auto& op : all) {
        if (!op->abandoned)
            op->latch->fire(error);
    }
}

// Owns the entry by shared pointer, so the outcome can still be read after complete() or a failure
// has taken it out of the queue. `what` opens the error text, as in "Reading <uuid> failed: the
// device refused the read".
QCoro::Task<Result<QByteArray>> QtBleClient::waitFor(std::shared_ptr<Pending> op, QString what) {
    const bool done = co_await waitLatch(op->latch, m_timings.operation);
    if (!done) {
        // Keep it queued: its late answer must not complete a newer request.
        op->abandoned = true;
        co_return Result<QByteArray>::failure(QStringLiteral("%1 timed out").arg(what));
    }
    if (!op->latch->error.isEmpty())
        co_return Result<QByteArray>::failure(QStringLiteral("%1 failed: %2").arg(what, op->latch->error));
    co_return Result<QByteArray>::success(op->value);
}

void QtBleClient::onServiceError(QLowEnergyService::ServiceError error) {
    switch (error) {
    case QLowEnergyService::CharacteristicReadError:
        failOldest(OpKind::Read, QStringLiteral("the device refused the read"));
        break;
    case QLowEnergyService::CharacteristicWriteError:
        failOldest(OpKind::Write, QStringLiteral("the device refused the write"));
        break;
    case QLowEnergyService::DescriptorWriteError:
        failOldest(OpKind::Descriptor, QStringLiteral("the device refused the descriptor write"));
        break;
    case QLowEnergyService::OperationError:
        // Raised at once by the request just made (service not usable).
        if (!m_pending.empty()) {
            // The request that caused this is the newest entry, so it is taken from the back and
            // older ones go on waiting.
            auto op = m_pending.back();
            m_pending.pop_back();
            if (!op->abandoned)
                op->latch->fire(QStringLiteral("the service is not available"));
        }
        break;
    // Other errors touch no queued request; it ends by its answer, a disconnect or its time-out.
    default:
        break;
    }
}

// Only stores the notification, so that no callback runs inside a call to the stack. Several
// arriving before the flush share one queued call: three notes, one flush, three callbacks in
// order of arrival.
void QtBleClient::onCharacteristicChanged(const QLowEnergyCharacteristic& c, const QByteArray& value) {
    m_notes.emplace_back(uuidKey(c.uuid()), value);
    if (!m_flushScheduled) {
        m_flushScheduled = true;
        QMetaObject::invokeMethod(this, &QtBleClient::flushNotifications, Qt::QueuedConnection);
    }
}

void QtBleClient::flushNotifications() {
    // Cleared before the callbacks run, so a notification arriving during one can schedule a flush
    // again. If this loop has already taken it, that flush finds the queue empty.
    m_flushScheduled = false;
    QPointer<QtBleClient> self(this);
    // A callback may drop the last reference to the client, so `self` is tested before any member
    // is touched again.
    while (self && !m_notes.empty()) {
        auto [uuid, data] = std::move(m_notes.front());
        m_notes.pop_front();
        const auto it = m_callbacks.constFind(uuid);
        // Notifications still queued after stopNotify() removed the callback are dropped here.
        if (it == m_callbacks.cend())
            continue;
        // A copy, because the callback may call stopNotify() or startNotify() on the same
        // characteristic, which removes or replaces the stored function while it runs.
        const NotifyCallback callback = it.value();
        if (callback)
            callback(uuid, data);
    }
}

// Takes the first service that has the characteristic. `service` and `ch` are set only when it
// returns true, `error` only when it returns false.
bool QtBleClient::findCharacteristic(const QString& uuid, QLowEnergyService** service, QLowEnergyCharacteristic* ch,
                                     QString* error) const {
    const QBluetoothUuid wanted(uuid);
    if (wanted.isNull()) {
        *error = QStringLiteral("Invalid characteristic UUID %1").arg(uuid);
        return false;
    }
    for (QLowEnergyService* s : m_services) {
        // A service whose details were not discovered gives an invalid characteristic here and is
        // passed over.
        const QLowEnergyCharacteristic c = s->characteristic(wanted);
        if (c.isValid()) {
            *service = s;
            *ch = c;
            return true;
        }
    }
    *error = QStringLiteral("Characteristic %1 was not found").arg(uuid);
    return false;
}

QCoro::Task<QtBleClient::Attempt> QtBleClient::attemptConnect() {
    resetLink();
    // Numbers this attempt. After each wait the number is compared with m_linkId, which shows
    // whether another attempt began meanwhile.
    const quint64 link = ++m_linkId;
    // One deadline for all three stages. With 10 s in total, a link that takes 4 s leaves 6 s for
    // the services and characteristics together.
    const QDeadlineTimer deadline(m_timings.connect);

    QBluetoothDeviceInfo info;
    const QBluetoothAddress address(m_address);
    if (!address.isNull()) {
        info = QBluetoothDeviceInfo(address, QString(), 0);
    } else {
        const QBluetoothUuid id(m_address);
        if (id.isNull())
            co_return Attempt{Result<void>::failure(QStringLiteral("Invalid device address %1").arg(m_address))};
        info = QBluetoothDeviceInfo(id, QString(), 0);
    }
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    QLowEnergyController* ctrl = QLowEnergyController::createCentral(info, this);
    if (!ctrl)
        co_return Attempt{Result<void>::failure(QStringLiteral("Bluetooth LE is not available"))};
    m_controller = ctrl;
    connect(ctrl, &QLowEnergyController::disconnected, this, [this, link] {
        if (link == m_linkId)
            onDisconnected();
    });

    // 1. the link
    {
        // Each stage has a latch of its own, since a latch fires only once; the handlers of a
        // finished stage disappear with its latch.
        auto latch = makeLatch();
        Latch* l = latch.get();
        connect(ctrl, &QLowEnergyController::connected, l, [l] { l->fire(); });
        connect(ctrl, &QLowEnergyController::errorOccurred, l,
                [l, ctrl](QLowEnergyController::Error e) { l->fire(controllerErrorText(ctrl, e), int(e)); });
        connect(ctrl, &QLowEnergyController::disconnected, l,
                [l] { l->fire(QStringLiteral("The device closed the connection")); });
        ctrl->connectToDevice();
        const std::chrono::milliseconds left = remaining(deadline);
        const bool done = co_await waitLatch(latch, left);
        // The newer attempt has already reset the link, so `ctrl` may be deleted and must not be
        // touched from here on.
        if (link != m_linkId)
            co_return Attempt{Result<void>::failure(QStringLiteral("Connection attempt was superseded"))};
        if (!done) {
            ctrl->disconnectFromDevice();
            co_return Attempt{Result<void>::failure(QStringLiteral("Connection to %1 timed out").arg(m_address))};
        }
        if (!latch->error.isEmpty()) {
            // Passed on to connectToDevice(), which answers this one error with a scan and a
            // second attempt. There is no link to close in that case.
            const bool unknown = latch->code == int(QLowEnergyController::UnknownRemoteDeviceError);
            if (!unknown)
                ctrl->disconnectFromDevice();
            co_return Attempt{Result<void>::failure(bleError(latch->error)), unknown};
        }
    }

    // 2. the services
    {
        auto latch = makeLatch();
        Latch* l = latch.get();
        connect(ctrl, &QLowEnergyController::discoveryFinished, l, [l] { l->fire(); });
        connect(ctrl, &QLowEnergyController::errorOccurred, l,
                [l, ctrl](QLowEnergyController::Error e) { l->fire(controllerErrorText(ctrl, e), int(e)); });
        connect(ctrl, &QLowEnergyController::disconnected, l,
                [l] { l->fire(QStringLiteral("The device closed the connection")); });
        ctrl->discoverServices();
        // Covers a discovery that was complete before the wait began. If the signal has fired the
        // latch too, the second call does nothing.
        if (ctrl->state() == QLowEnergyController::DiscoveredState)
            l->fire();
        const std::chrono::milliseconds left = remaining(deadline);
        const bool done = co_await waitLatch(latch, left);
        if (link != m_linkId)
            co_return Attempt{Result<void>::failure(QStringLiteral("Connection attempt was superseded"))};
        if (!done || !latch->error.isEmpty()) {
            ctrl->disconnectFromDevice();
            co_return Attempt{Result<void>::failure(
                done ? latch->error : QStringLiteral("Service discovery on %1 timed out").arg(m_address))};
        }
    }

    // 3. the characteristics of every service, without reading values: a
    // failing read during discovery can leave a service stuck half-way.
    const QList<QBluetoothUuid> serviceUuids = ctrl->services();
    // One service after the other, each awaited before the next begins, all within the same
    // deadline.
    for (const QBluetoothUuid& uuid : serviceUuids) {
        QLowEnergyService* svc = ctrl->createServiceObject(uuid, this);
        if (!svc)
            continue;
        // Listed before its discovery starts, so that resetLink() also releases it when this
        // attempt fails.
        m_services.append(svc);
        // These handlers serve the client for as long as the link lasts; those bound to the latch
        // below matter only during discovery.
        connect(svc, &QLowEnergyService::characteristicChanged, this, &QtBleClient::onCharacteristicChanged);
        connect(svc, &QLowEnergyService::characteristicRead, this,
                [this](const QLowEnergyCharacteristic& c, const QByteArray& v) {
                    complete(OpKind::Read, uuidKey(c.uuid()), v);
                });
        connect(svc, &QLowEnergyService::characteristicWritten, this,
                [this](const QLowEnergyCharacteristic& c, const QByteArray& v) {
                    complete(OpKind::Write, uuidKey(c.uuid()), v);
                });
        connect(svc, &QLowEnergyService::descriptorWritten, this,
                [this](const QLowEnergyDescriptor& d, const QByteArray& v) {
                    complete(OpKind::Descriptor, uuidKey(d.uuid()), v);
                });
        connect(svc, &QLowEnergyService::errorOccurred, this, &QtBleClient::onServiceError);

        auto latch = makeLatch();
        Latch* l = latch.get();
        connect(svc, &QLowEnergyService::stateChanged, l, [l](QLowEnergyService::ServiceState s) {
            if (s == QLowEnergyService::RemoteServiceDiscovered)
                l->fire();
            else if (s == QLowEnergyService::InvalidService)
                l->fire(QStringLiteral("service vanished"));
        });
        connect(svc, &QLowEnergyService::errorOccurred, l,
                [l](QLowEnergyService::ServiceError e) { l->fire(QStringLiteral("service error %1").arg(int(e))); });
        svc->discoverDetails(QLowEnergyService::SkipValueDiscovery);
        if (svc->state() == QLowEnergyService::RemoteServiceDiscovered)
            l->fire();
        const std::chrono::milliseconds left = remaining(deadline);
        const bool done = co_await waitLatch(latch, left);
        // Checked before the loop goes on, because `ctrl` and the services made so far may belong
        // to a link that was reset.
        if (link != m_linkId)
            co_return Attempt{Result<void>::failure(QStringLiteral("Connection attempt was superseded"))};
        if (!done) {
            ctrl->disconnectFromDevice();
            co_return Attempt{
                Result<void>::failure(QStringLiteral("Characteristic discovery on %1 timed out").arg(m_address))};
        }
        // A lost link also makes services invalid, which fires the latch like a failed discovery.
        // The controller's state tells the two apart: a lost link ends the attempt, a bad service
        // does not.
        if (ctrl->state() == QLowEnergyController::UnconnectedState)
            co_return Attempt{Result<void>::failure(QStringLiteral("The device closed the connection"))};
        // A service that failed its own discovery is left out; the
        // characteristics that matter may live elsewhere.
    }
    // Needed for a device that listed no usable service, where the check inside the loop was not
    // reached.
    if (ctrl->state() == QLowEnergyController::UnconnectedState)
        co_return Attempt{Result<void>::failure(QStringLiteral("The device closed the connection"))};
    // Last of all, as isConnected() and with it reads, writes and notifications depend on it.
    m_ready = true;
    co_return Attempt{Result<void>::success()};
}

QCoro::Task<Result<void>> QtBleClient::connectToDevice() {
    // Connecting twice is harmless: an existing link is kept and reported as success.
    if (isConnected())
        co_return Result<void>::success();
    m_closingByUs = false;
    Attempt attempt = co_await attemptConnect();
    if (!attempt.status.ok() && attempt.unknownDevice) {
        // The stack only connects to devices it has seen advertising: look
        // for this one, then try again.
        const QBluetoothAddress wanted(m_address);
        // Ends as soon as the wanted address is seen, not after the full scan time.
        const auto scan = co_await qtBleScan(m_timings.addressScan, wanted);
        if (!scan.ok())
            co_return Result<void>::failure(scan.error());
        bool seen = false;
        // Compared as parsed addresses, so the case of the text does not matter.
        for (const auto& d : *scan)
            seen = seen || QBluetoothAddress(d.address) == wanted;
        if (!seen)
            co_return Result<void>::failure(QStringLiteral("Device %1 was not found").arg(m_address));
        // The second result is final; an unknown device does not lead to another scan.
        attempt = co_await attemptConnect();
    }
    if (!attempt.status.ok())
        m_ready = false;
    co_return attempt.status;
}

QCoro::Task<Result<void>> QtBleClient::disconnectFromDevice() {
    // A guarded pointer, because the controller can be deleted while this coroutine is suspended.
    QPointer<QLowEnergyController> ctrl = m_controller;
    if (!ctrl || ctrl->state() == QLowEnergyController::UnconnectedState) {
        resetLink();
        co_return Result<void>::success();
    }
    // Set before the stack is asked, so that onDisconnected() does not report our own disconnect
    // as a lost connection.
    m_closingByUs = true;
    m_ready = false;
    auto latch = makeLatch();
    Latch* l = latch.get();
    // Either signal ends the wait; the second finds the latch fired already.
    connect(ctrl, &QLowEnergyController::disconnected, l, [l] { l->fire(); });
    connect(ctrl, &QLowEnergyController::stateChanged, l, [l](QLowEnergyController::ControllerState s) {
        if (s == QLowEnergyController::UnconnectedState)
            l->fire();
    });
    ctrl->disconnectFromDevice();
    // Covers a disconnect that was complete before the wait began.
    if (!ctrl || ctrl->state() == QLowEnergyController::UnconnectedState)
        l->fire();
    const bool done = co_await waitLatch(latch, m_timings.disconnect);
    // If a new attempt has replaced the controller during the wait, its link must stay. Otherwise
    // the link is reset even after a time-out, so the client does not keep a half-closed one.
    if (ctrl == m_controller)
        resetLink();
    m_closingByUs = false;
    if (!done)
        co_return Result<void>::failure(QStringLiteral("Disconnecting from %1 timed out").arg(m_address));
    co_return Result<void>::success();
}

// Switches notifications by writing the characteristic's client configuration descriptor and
// waiting for the device to acknowledge it. The callbacks are left to startNotify() and
// stopNotify().
QCoro::Task<Result<void>> QtBleClient::setNotify(QString uuid, bool on) {
    if (!isConnected())
        co_return Result<void>::failure(QStringLiteral("Not connected"));
    QLowEnergyService* svc = nullptr;
    QLowEnergyCharacteristic ch;
    QString error;
    if (!findCharacteristic(uuid, &svc, &ch, &error))
        co_return Result<void>::failure(bleError(error));
    const QLowEnergyDescriptor ccc = ch.clientCharacteristicConfiguration();
    if (!ccc.isValid())
        co_return Result<void>::failure(
            QStringLiteral("Characteristic %1 has no client configuration descriptor").arg(uuid));
    // A 16-bit value, low byte first: 0000 is off, 0100 asks for notifications, 0200 for
    // indications. A characteristic without the Notify property is therefore switched on with
    // 0200.
    QByteArray value = QByteArray::fromHex("0000");
    if (on)
        value = (ch.properties() & QLowEnergyCharacteristic::Notify) ? QByteArray::fromHex("0100")
                                                                     : QByteArray::fromHex("0200");
    // Descriptor answers carry no characteristic; the stack completes them
    // in order, so they are matched oldest first.
    auto op = enqueue(OpKind::Descriptor, uuidKey(ccc.uuid()));
    svc->writeDescriptor(ccc, value);
    // (kept out of the co_await expression: GCC 12 mishandles temporaries
    // of a conditional there)
    QString what = QStringLiteral("Disabling notifications on %1").arg(uuid);
    if (on)
        what = QStringLiteral("Enabling notifications on %1").arg(uuid);
    const auto r = co_await waitFor(op, what);
    co_return r.ok() ? Result<void>::success() : Result<void>::failure(r.error());
}

QCoro::Task<Result<void>> QtBleClient::startNotify(QString charUuid, NotifyCallback callback) {
    // The same spelling as the key made in onCharacteristicChanged(); otherwise
    // flushNotifications() would not find the callback.
    const QString key = uuidKey(charUuid);
    if (!isConnected())
        co_return Result<void>::failure(QStringLiteral("Not connected"));
    // In place before the switch, so nothing sent right after is lost.
    m_callbacks.insert(key, std::move(callback));
    const Result<void> st = co_await setNotify(key, true);
    // A failed switch leaves no callback behind, not even an earlier one for this characteristic,
    // which the insert had replaced.
    if (!st.ok())
        m_callbacks.remove(key);
    co_return st;
}

QCoro::Task<Result<void>> QtBleClient::stopNotify(QString charUuid) {
    const QString key = uuidKey(charUuid);
    // Removed before the device is asked, so no further notification is delivered even if the
    // switch fails or the link is down.
    m_callbacks.remove(key);
    co_return co_await setNotify(key, false);
}

QCoro::Task<Result<QByteArray>> QtBleClient::readCharacteristic(QString charUuid) {
    const QString key = uuidKey(charUuid);
    if (!isConnected())
        co_return Result<QByteArray>::failure(QStringLiteral("Not connected"));
    QLowEnergyService* svc = nullptr;
    QLowEnergyCharacteristic ch;
    QString error;
    if (!findCharacteristic(key, &svc, &ch, &error))
        co_return Result<QByteArray>::failure(bleError(error));
    // Queued ahead of the call, so that an error raised inside it is matched to this read.
    auto op = enqueue(OpKind::Read, key);
    svc->readCharacteristic(ch);
    const QString what = QStringLiteral("Reading %1").arg(key);
    co_return co_await waitFor(op, what);
}

QCoro::Task<Result<void>> QtBleClient::writeCharacteristic(QString charUuid, QByteArray data, BleWriteType type) {
    const QString key = uuidKey(charUuid);
    if (!isConnected())
        co_return Result<void>::failure(QStringLiteral("Not connected"));
    QLowEnergyService* svc = nullptr;
    QLowEnergyCharacteristic ch;
    QString error;
    if (!findCharacteristic(key, &svc, &ch, &error))
        co_return Result<void>::failure(bleError(error));
    // With Default, a characteristic that has the Write property gets an acknowledged write and
    // one without it a write command. An explicit type is used as given, without looking at the
    // properties.
    bool withResponse = type == BleWriteType::WithResponse;
    if (type == BleWriteType::Default) // acknowledged whenever the device allows it
        withResponse = (ch.properties() & QLowEnergyCharacteristic::Write) != 0;
    if (!withResponse) {
        // A write command has no answer; the stack sends it in order.
        svc->writeCharacteristic(ch, data, QLowEnergyService::WriteWithoutResponse);
        // Success here means only that the command was handed to the stack while the link was up,
        // not that the device received it.
        co_return isConnected() ? Result<void>::success() : Result<void>::failure(QStringLiteral("Not connected"));
    }
    auto op = enqueue(OpKind::Write, key);
    svc->writeCharacteristic(ch, data, QLowEnergyService::WriteWithResponse);
    const QString what = QStringLiteral("Writing %1").arg(key);
    const auto r = co_await waitFor(op, what);
    // The value carried by the acknowledgement is dropped; only success or the error text goes
    // back.
    co_return r.ok() ? Result<void>::success() : Result<void>::failure(r.error());
}

} // namespace varek

#include "qtblecentral.moc"
