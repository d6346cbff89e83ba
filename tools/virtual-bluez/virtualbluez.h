#pragma once
// A stand-in for the Linux Bluetooth daemon on a D-Bus bus: it owns
// "org.bluez" and exports the object tree a BLE central walks (object
// manager at "/", adapter hci0, one device per virtual ring, and the GATT
// service, characteristics and descriptor of a connected ring).  Each ring
// is a VirtualRingFirmware model, so a central connected through here speaks
// the whole ring protocol.
//
// A small control interface (org.varek.VirtualBluez1 at /org/varek/VirtualBluez)
// lets tests and people at a shell power the adapter off, refuse or stall
// connections (for good or for the next few attempts), move a ring out of
// range or make the daemon forget it, and inject the firmware model's faults.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class QDBusServiceWatcher;

namespace varek {
class VirtualRingFirmware;
}

namespace varek::vbluez {

inline constexpr const char* SERVICE_NAME = "org.bluez";
inline constexpr const char* ADAPTER_PATH = "/org/bluez/hci0";
inline constexpr const char* CONTROL_PATH = "/org/varek/VirtualBluez";
inline constexpr const char* CONTROL_INTERFACE = "org.varek.VirtualBluez1";
// What `--version` prints: the daemon version a central checks before it
// picks its D-Bus GATT client.
inline constexpr const char* DAEMON_VERSION = "5.66";

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

// Registers the container types above with QtDBus (idempotent).
void registerDBusTypes();

// How a ring answers Device1.Connect.
enum class ConnectMode { Accept, Refuse, Hang };

// One ring as configured at start-up (and restored by Reset).
struct RingSetup {
    QString address;                 // upper-case "AA:BB:CC:DD:EE:FF"
    QString name;                    // empty: advertises no name
    std::optional<QString> firmware; // nullopt: unreadable revision string
};

class VirtualBluez : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit VirtualBluez(const QDBusConnection& bus, QObject* parent = nullptr);
    ~VirtualBluez() override;

    // Rings restored by Reset(); call before publish().
    void setInitialRings(const QList<RingSetup>& rings);
    // Delays, in ms, of a successful connect, of a failed one, and of the
    // first advertisement after discovery starts.
    void setConnectDelays(int okMs, int failMs) {
        m_connectOkMs = okMs;
        m_connectFailMs = failMs;
    }

    // Registers the object tree and takes the bus name.
    bool publish(QString* error);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    // --- state changes, also reachable through the control interface -------
    void reset();
    void setPowered(bool on);
    bool powered() const;
    VirtualRingFirmware* addRing(const RingSetup& setup);
    VirtualRingFirmware* ringModel(const QString& address) const;

private:
    struct Ring {
        RingSetup setup;
        std::unique_ptr<VirtualRingFirmware> model;
        QString path;
        bool exported = false; // Device1 object visible (seen by a scan)
        bool inRange = true;
        bool connected = false;
        bool connecting = false;
        ConnectMode connectMode = ConnectMode::Accept;
        int refuseCount = 0;                        // connection attempts still to refuse
        std::optional<QDBusMessage> pendingConnect; // Connect call not yet answered
        QSet<QString> notifyClients;
        qint16 rssi = -52;
        quint64 generation = 0; // bumps on every link change; stale timers check it
    };

    // object store
    void addObject(const QString& path, const InterfaceMap& interfaces);
    void removeObject(const QString& path);
    void setProperty(const QString& path, const QString& iface, const QString& name, const QVariant& value,
                     bool always = false);
    QVariant property(const QString& path, const QString& iface, const QString& name) const;
    void emitSignal(const QString& path, const QString& iface, const QString& member, const QVariantList& args);

    // handlers
    bool handleProperties(const QDBusMessage& m);
    void handleAdapter(const QDBusMessage& m);
    void handleDevice(Ring& ring, const QDBusMessage& m);
    void handleCharacteristic(Ring& ring, const QString& which, const QDBusMessage& m);
    void handleDescriptor(Ring& ring, const QDBusMessage& m);
    void handleControl(const QDBusMessage& m);
    void reply(const QDBusMessage& m, const QVariantList& args = {});
    void replyError(const QDBusMessage& m, const QString& name, const QString& text);

    // ring life
    Ring* ringByPath(const QString& objectPath);
    Ring* ringByAddress(const QString& address);
    void exportDevice(Ring& ring);
    void exportGatt(Ring& ring);
    void unexportGatt(Ring& ring);
    void finishConnect(quint64 generation, QString address);
    void cancelConnect(Ring& ring, const QString& name, const QString& text);
    void teardownLink(Ring& ring);
    void advertise();
    void stopDiscoveryIfIdle();
    void clientVanished(const QString& service);
    void forwardNotification(Ring* ring, const QByteArray& data);
    QString charPath(const Ring& ring, const QString& which) const;

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    QMap<QString, InterfaceMap> m_objects;
    std::vector<std::unique_ptr<Ring>> m_rings;
    QList<RingSetup> m_initialRings;
    QSet<QString> m_discoveryClients;
    QVariantMap m_discoveryFilter;
    QTimer m_advertTimer;
    int m_connectOkMs = 40;
    int m_connectFailMs = 300;
};

} // namespace varek::vbluez
