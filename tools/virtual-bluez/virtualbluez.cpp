/*
 * Answers D-Bus calls as org.bluez for one adapter and a set of virtual rings. Calls enter at
 * handleMessage(), which routes them by interface and path. m_objects holds the properties of what
 * clients can see, and its changes go out as signals. m_rings holds the rings themselves, seen or
 * not: advertise() exports a device, finishConnect() adds its GATT objects and teardownLink()
 * takes them away again. Each ring's generation counter lets delayed work notice that the link has
 * changed since. The control path changes rings and injects faults from outside.
 */
#include "virtualbluez.h"

#include "link/virtualring_firmware.h"
#include "protocol/opcodes.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QRandomGenerator>

#include <algorithm>

namespace varek::vbluez {

namespace {

const QString IFACE_PROPS = QStringLiteral("org.freedesktop.DBus.Properties");
const QString IFACE_OM = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString IFACE_INTROSPECT = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString IFACE_ADAPTER = QStringLiteral("org.bluez.Adapter1");
const QString IFACE_DEVICE = QStringLiteral("org.bluez.Device1");
const QString IFACE_SERVICE = QStringLiteral("org.bluez.GattService1");
const QString IFACE_CHAR = QStringLiteral("org.bluez.GattCharacteristic1");
const QString IFACE_DESC = QStringLiteral("org.bluez.GattDescriptor1");

const QString ERR_FAILED = QStringLiteral("org.bluez.Error.Failed");
const QString ERR_NOT_READY = QStringLiteral("org.bluez.Error.NotReady");
const QString ERR_INVALID_ARGS = QStringLiteral("org.bluez.Error.InvalidArguments");
const QString ERR_IN_PROGRESS = QStringLiteral("org.bluez.Error.InProgress");
const QString ERR_NOT_PERMITTED = QStringLiteral("org.bluez.Error.NotPermitted");
const QString ERR_DOES_NOT_EXIST = QStringLiteral("org.bluez.Error.DoesNotExist");
const QString ERR_NOT_SUPPORTED = QStringLiteral("org.bluez.Error.NotSupported");

// GATT layout of a ring, below its device object.
const QString SVC_INFO = QStringLiteral("/service0001");
// These suffixes are appended to a ring's path and compared as whole strings in handleMessage().
// Another characteristic needs a suffix here, an object in exportGatt(), its removal in
// unexportGatt() and a branch in the dispatch.
const QString CHAR_FIRMWARE = QStringLiteral("/service0001/char0002");
const QString SVC_VENDOR = QStringLiteral("/service0010");
const QString CHAR_GESTURE = QStringLiteral("/service0010/char0011");
const QString DESC_CCC = QStringLiteral("/service0010/char0011/desc0013");

const QString UUID_INFO_SERVICE = QStringLiteral("0000180a-0000-1000-8000-00805f9b34fb");
const QString UUID_VENDOR_SERVICE = QStringLiteral("b46e4280-e64c-4c44-8020-844bb9b6e7d6");
const QString UUID_CCC = QStringLiteral("00002902-0000-1000-8000-00805f9b34fb");

// The first advertisement comes 100 ms after discovery starts, so a client need not wait for the
// regular timer, which then fires at 1000 ms, 2000 ms and so on.
constexpr int ADVERTISE_FIRST_MS = 100;
constexpr int ADVERTISE_EVERY_MS = 1000;

// D-Bus object paths do not allow colons, so "c4:5a:00:00:05:01" becomes "dev_C4_5A_00_00_05_01"
// below the adapter. Upper case makes two spellings of one address give the same path.
QString devicePathFor(const QString& address) {
    QString a = address.toUpper();
    a.replace(QLatin1Char(':'), QLatin1Char('_'));
    return QStringLiteral("%1/dev_%2").arg(QLatin1String(ADAPTER_PATH), a);
}

// QtDBus delivers an a{sv} argument as a QDBusArgument that still has to be demarshalled, while a
// value that already is a map goes through toMap(). Anything else ends up as an empty map, so
// callers see missing keys rather than an error.
QVariantMap mapArg(const QVariant& v) {
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

// Derives a property's introspection type from the C++ type stored in the variant: bool gives "b",
// quint32 gives "u" and QStringList gives "as". A type that QtDBus does not know has no signature
// and is announced as "v".
QString signatureOf(const QVariant& v) {
    const char* sig = QDBusMetaType::typeToSignature(v.metaType());
    return sig ? QString::fromLatin1(sig) : QStringLiteral("v");
}

// Method declarations for introspection, per interface.
QString methodsXml(const QString& iface) {
    if (iface == IFACE_ADAPTER)
        return QStringLiteral(
            "<method name=\"StartDiscovery\"/><method name=\"StopDiscovery\"/>"
            "<method name=\"RemoveDevice\"><arg name=\"device\" type=\"o\" direction=\"in\"/></method>"
            "<method name=\"SetDiscoveryFilter\"><arg name=\"properties\" type=\"a{sv}\" direction=\"in\"/></method>"
            "<method name=\"GetDiscoveryFilters\"><arg name=\"filters\" type=\"as\" direction=\"out\"/></method>");
    if (iface == IFACE_DEVICE)
        return QStringLiteral("<method name=\"Connect\"/><method name=\"Disconnect\"/>");
    if (iface == IFACE_CHAR)
        return QStringLiteral("<method name=\"ReadValue\"><arg name=\"options\" type=\"a{sv}\" direction=\"in\"/>"
                              "<arg name=\"value\" type=\"ay\" direction=\"out\"/></method>"
                              "<method name=\"WriteValue\"><arg name=\"value\" type=\"ay\" direction=\"in\"/>"
                              "<arg name=\"options\" type=\"a{sv}\" direction=\"in\"/></method>"
                              "<method name=\"StartNotify\"/><method name=\"StopNotify\"/>");
    if (iface == IFACE_DESC)
        return QStringLiteral("<method name=\"ReadValue\"><arg name=\"options\" type=\"a{sv}\" direction=\"in\"/>"
                              "<arg name=\"value\" type=\"ay\" direction=\"out\"/></method>"
                              "<method name=\"WriteValue\"><arg name=\"value\" type=\"ay\" direction=\"in\"/>"
                              "<arg name=\"options\" type=\"a{sv}\" direction=\"in\"/></method>");
    // Interfaces without methods, such as GattService1, get no declarations; introspect() still
    // lists their properties.
    return {};
}

// Has to stay in step with handleControl(), which compares whole signatures. The argument types in
// order form that signature: the nine arguments of InjectFault give "ssiibiyays". Changing one
// side alone makes clients that follow the introspection data get InvalidArgs.
const char* CONTROL_XML =
    "<interface name=\"org.varek.VirtualBluez1\">"
    "<method name=\"Reset\"/>"
    "<method name=\"SetPowered\"><arg type=\"b\" direction=\"in\"/></method>"
    "<method name=\"AddRing\"><arg name=\"address\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"name\" type=\"s\" direction=\"in\"/><arg name=\"firmware\" type=\"s\" direction=\"in\"/></method>"
    "<method name=\"SetConnectMode\"><arg name=\"address\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"mode\" type=\"s\" direction=\"in\"/></method>"
    "<method name=\"SetInRange\"><arg name=\"address\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"inRange\" type=\"b\" direction=\"in\"/></method>"
    "<method name=\"DropLink\"><arg name=\"address\" type=\"s\" direction=\"in\"/></method>"
    "<method name=\"Vanish\"><arg name=\"address\" type=\"s\" direction=\"in\"/></method>"
    "<method name=\"RefuseConnections\"><arg name=\"address\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"count\" type=\"i\" direction=\"in\"/></method>"
    "<method name=\"SetFirmware\"><arg name=\"address\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"revision\" type=\"s\" direction=\"in\"/><arg name=\"readable\" type=\"b\" direction=\"in\"/></method>"
    "<method name=\"InjectFault\"><arg name=\"address\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"kind\" type=\"s\" direction=\"in\"/><arg name=\"opcode\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"skip\" type=\"i\" direction=\"in\"/><arg name=\"persistent\" type=\"b\" direction=\"in\"/>"
    "<arg name=\"delayMs\" type=\"i\" direction=\"in\"/><arg name=\"status\" type=\"y\" direction=\"in\"/>"
    "<arg name=\"reply\" type=\"ay\" direction=\"in\"/><arg name=\"error\" type=\"s\" direction=\"in\"/></method>"
    "<method name=\"ClearFaults\"><arg name=\"address\" type=\"s\" direction=\"in\"/></method>"
    "<method name=\"SendGesture\"><arg name=\"address\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"code\" type=\"y\" direction=\"in\"/></method>"
    "<method name=\"SendRaw\"><arg name=\"address\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"data\" type=\"ay\" direction=\"in\"/></method>"
    "<method name=\"CommandPackets\"><arg name=\"address\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"packets\" type=\"aay\" direction=\"out\"/></method>"
    "<method name=\"StoredImage\"><arg name=\"address\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"image\" type=\"ay\" direction=\"out\"/></method>"
    "<method name=\"SetStoredImage\"><arg name=\"address\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"image\" type=\"ay\" direction=\"in\"/></method>"
    "<method name=\"RingState\"><arg name=\"address\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"state\" type=\"a{sv}\" direction=\"out\"/></method>"
    "</interface>";

} // namespace

// QtDBus can marshal these container types only after they are registered. The function-local
// static runs the registration once, however many VirtualBluez objects are made.
void registerDBusTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<InterfaceMap>();
        qDBusRegisterMetaType<ManagedObjects>();
        qDBusRegisterMetaType<QList<QByteArray>>();
        return true;
    }();
    (void)done;
}

VirtualBluez::VirtualBluez(const QDBusConnection& bus, QObject* parent) : QDBusVirtualObject(parent), m_bus(bus) {
    registerDBusTypes();
    // Starts with no names to watch. StartDiscovery and StartNotify add the caller's bus name, so
    // a client that exits without stopping its session is cleaned up by clientVanished().
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(m_bus);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &VirtualBluez::clientVanished);
    m_advertTimer.setInterval(ADVERTISE_EVERY_MS);
    connect(&m_advertTimer, &QTimer::timeout, this, &VirtualBluez::advertise);

    InterfaceMap adapter;
    // The C++ type of each value decides its D-Bus type, hence the explicit quint32: a plain int
    // would go out as "i" instead of "u". Powered starts as true, so discovery works without a
    // call to switch the adapter on.
    adapter[IFACE_ADAPTER] = QVariantMap{
        {QStringLiteral("Address"), QStringLiteral("00:1A:7D:DA:71:13")},
        {QStringLiteral("AddressType"), QStringLiteral("public")},
        {QStringLiteral("Name"), QStringLiteral("virtual-hci0")},
        {QStringLiteral("Alias"), QStringLiteral("virtual-hci0")},
        {QStringLiteral("Class"), QVariant::fromValue<quint32>(0)},
        {QStringLiteral("Powered"), true},
        {QStringLiteral("Discoverable"), false},
        {QStringLiteral("DiscoverableTimeout"), QVariant::fromValue<quint32>(180)},
        {QStringLiteral("Pairable"), true},
        {QStringLiteral("PairableTimeout"), QVariant::fromValue<quint32>(0)},
        {QStringLiteral("Discovering"), false},
        {QStringLiteral("UUIDs"), QStringList{}},
        {QStringLiteral("Modalias"), QStringLiteral("usb:v1D6Bp0246d0542")},
    };
    // Inserted directly instead of through addObject(), because nothing is published yet and there
    // is no client to tell with InterfacesAdded.
    m_objects.insert(QLatin1String(ADAPTER_PATH), adapter);
}

VirtualBluez::~VirtualBluez() = default;

// Remembers the list so that reset() can return to it. The old rings are dropped without removing
// objects or sending signals, so this belongs before publish(); on a running service reset() does
// the orderly version.
void VirtualBluez::setInitialRings(const QList<RingSetup>& rings) {
    m_initialRings = rings;
    m_rings.clear();
    for (const auto& r : rings)
        addRing(r);
}

bool VirtualBluez::publish(QString* error) {
    if (!m_bus.isConnected()) {
        if (error)
            *error = QStringLiteral("not connected to a bus: %1").arg(m_bus.lastError().message());
        return false;
    }
    // SubPath sends calls for all paths below "/" to handleMessage(), so objects can come and go
    // in m_objects without being registered one by one.
    if (!m_bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath)) {
        if (error)
            *error = QStringLiteral("cannot register the object tree: %1").arg(m_bus.lastError().message());
        return false;
    }
    // The name is claimed last. A client that reacts to org.bluez appearing on the bus then finds
    // the object tree already answering.
    if (!m_bus.registerService(QLatin1String(SERVICE_NAME))) {
        if (error)
            *error = QStringLiteral("cannot own %1: %2").arg(QLatin1String(SERVICE_NAME), m_bus.lastError().message());
        return false;
    }
    return true;
}

// --- object store ------------------------------------------------------------

void VirtualBluez::emitSignal(const QString& path, const QString& iface, const QString& member,
                              const QVariantList& args) {
    QDBusMessage sig = QDBusMessage::createSignal(path, iface, member);
    sig.setArguments(args);
    m_bus.send(sig);
}

void VirtualBluez::addObject(const QString& path, const InterfaceMap& interfaces) {
    // The object is stored before the signal goes out, so a client that calls back on
    // InterfacesAdded finds it. An entry already stored under the same path is replaced.
    m_objects.insert(path, interfaces);
    emitSignal(QStringLiteral("/"), IFACE_OM, QStringLiteral("InterfacesAdded"),
               {QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(interfaces)});
}

void VirtualBluez::removeObject(const QString& path) {
    auto it = m_objects.find(path);
    // An unknown path is skipped without a signal, so no client hears of the removal of something
    // that is not there.
    if (it == m_objects.end())
        return;
    // The interface names are copied first, because the iterator is invalid once the entry is
    // erased and the signal has to list them.
    const QStringList ifaces = it->keys();
    m_objects.erase(it);
    emitSignal(QStringLiteral("/"), IFACE_OM, QStringLiteral("InterfacesRemoved"),
               {QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(ifaces)});
}

void VirtualBluez::setProperty(const QString& path, const QString& iface, const QString& name, const QVariant& value,
                               bool always) {
    auto it = m_objects.find(path);
    // A property of an object that is not exported is dropped silently, so ring state can change
    // whether or not clients see the device.
    if (it == m_objects.end() || !it->contains(iface))
        return;
    QVariantMap& props = (*it)[iface];
    // An unchanged value sends no signal, so callers can set a state without comparing first.
    // always overrides this for notifications, where two equal values in a row are two separate
    // events.
    if (!always && props.value(name) == value)
        return;
    props[name] = value;
    // The signal carries the new value itself, so the list of invalidated properties stays empty.
    emitSignal(path, IFACE_PROPS, QStringLiteral("PropertiesChanged"),
               {iface, QVariant::fromValue(QVariantMap{{name, value}}), QVariant::fromValue(QStringList{})});
}

// Each missing level, be it object, interface or name, yields an empty value and finally an
// invalid QVariant, which reads as false or an empty string.
QVariant VirtualBluez::property(const QString& path, const QString& iface, const QString& name) const {
    return m_objects.value(path).value(iface).value(name);
}

void VirtualBluez::reply(const QDBusMessage& m, const QVariantList& args) {
    m_bus.send(m.createReply(args));
}

void VirtualBluez::replyError(const QDBusMessage& m, const QString& name, const QString& text) {
    m_bus.send(m.createErrorReply(name, text));
}

// --- introspection -----------------------------------------------------------

QString VirtualBluez::introspect(const QString& path) const {
    QString xml;
    // The control object is not in m_objects, so its description is a fixed text and the walk
    // below does not apply to it.
    if (path == QLatin1String(CONTROL_PATH))
        return QString::fromLatin1(CONTROL_XML);
    if (path == QLatin1String("/"))
        xml +=
            QStringLiteral("<interface name=\"org.freedesktop.DBus.ObjectManager\">"
                           "<method name=\"GetManagedObjects\"><arg type=\"a{oa{sa{sv}}}\" direction=\"out\"/></method>"
                           "<signal name=\"InterfacesAdded\"><arg type=\"o\"/><arg type=\"a{sa{sv}}\"/></signal>"
                           "<signal name=\"InterfacesRemoved\"><arg type=\"o\"/><arg type=\"as\"/></signal>"
                           "</interface>");
    const auto obj = m_objects.constFind(path);
    if (obj != m_objects.cend()) {
        for (auto it = obj->cbegin(); it != obj->cend(); ++it) {
            xml += QStringLiteral("<interface name=\"%1\">").arg(it.key());
            xml += methodsXml(it.key());
            for (auto p = it->cbegin(); p != it->cend(); ++p)
                xml += QStringLiteral("<property name=\"%1\" type=\"%2\" access=\"read\"/>")
                           .arg(p.key(), signatureOf(p.value()));
            xml += QStringLiteral("</interface>");
        }
    }
    // Child nodes: the next path element of every deeper object.
    const QString prefix = path == QLatin1String("/") ? path : path + QLatin1Char('/');
    // A set, because several objects can share the next path element. Seen from a connected ring,
    // "/service0010", "/service0010/char0011" and "/service0010/char0011/desc0013" all give the
    // single child "service0010".
    QSet<QString> children;
    QStringList all = m_objects.keys();
    // Added by hand, since the control path is kept out of the object store and a client browsing
    // the tree would not find it otherwise.
    all << QLatin1String(CONTROL_PATH);
    for (const QString& p : all) {
        if (p.startsWith(prefix) && p != path)
            children.insert(p.mid(prefix.size()).section(QLatin1Char('/'), 0, 0));
    }
    for (const QString& c : children)
        xml += QStringLiteral("<node name=\"%1\"/>").arg(c);
    return xml;
}

// --- dispatch ----------------------------------------------------------------

bool VirtualBluez::handleMessage(const QDBusMessage& m, const QDBusConnection&) {
    // Returning false leaves the message to QtDBus. Once a branch returns true, the reply is this
    // class's duty, either at once or later as with Connect.
    if (m.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString path = m.path();
    const QString iface = m.interface();
    if (iface == IFACE_INTROSPECT)
        return false; // QtDBus answers from introspect()
    // Handled ahead of the routing by path, because property access works in the same way for each
    // stored object. The root and the control path are not in the store, so property calls on them
    // get UnknownObject.
    if (iface == IFACE_PROPS)
        return handleProperties(m);
    if (path == QLatin1String("/")) {
        // D-Bus allows a call to leave out the interface, so an empty one is accepted here as
        // well.
        if ((iface.isEmpty() || iface == IFACE_OM) && m.member() == QLatin1String("GetManagedObjects")) {
            ManagedObjects all;
            for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it)
                all.insert(QDBusObjectPath(it.key()), it.value());
            reply(m, {QVariant::fromValue(all)});
            return true;
        }
        replyError(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                   QStringLiteral("Unknown method %1").arg(m.member()));
        return true;
    }
    if (path == QLatin1String(CONTROL_PATH)) {
        handleControl(m);
        return true;
    }
    // A ring can exist in m_rings while its objects are not exported: the device before it is
    // first seen, the GATT objects while there is no link. Calls to such paths are refused here.
    if (!m_objects.contains(path)) {
        replyError(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                   QStringLiteral("No such object %1").arg(path));
        return true;
    }
    if (path == QLatin1String(ADAPTER_PATH)) {
        handleAdapter(m);
        return true;
    }
    Ring* ring = ringByPath(path);
    if (!ring) {
        replyError(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), path);
        return true;
    }
    // What remains after the device path picks the handler: an empty rest means the device itself,
    // "/service0010/char0011" the gesture characteristic. The two service objects have no methods
    // and fall through to UnknownMethod.
    const QString rest = path.mid(ring->path.size());
    if (rest.isEmpty())
        handleDevice(*ring, m);
    else if (rest == CHAR_FIRMWARE || rest == CHAR_GESTURE)
        handleCharacteristic(*ring, rest, m);
    else if (rest == DESC_CCC)
        handleDescriptor(*ring, m);
    else
        replyError(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                   QStringLiteral("Unknown method %1").arg(m.member()));
    return true;
}

bool VirtualBluez::handleProperties(const QDBusMessage& m) {
    const auto obj = m_objects.constFind(m.path());
    const QVariantList args = m.arguments();
    const QString member = m.member();
    if (obj == m_objects.cend()) {
        replyError(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), m.path());
        return true;
    }
    const QString iface = args.value(0).toString();
    // An interface the object does not have gives an empty map here, while Get below reports an
    // error for a property it cannot find.
    if (member == QLatin1String("GetAll") && m.signature() == QLatin1String("s")) {
        reply(m, {QVariant::fromValue(obj->value(iface))});
        return true;
    }
    if (member == QLatin1String("Get") && m.signature() == QLatin1String("ss")) {
        const QVariantMap props = obj->value(iface);
        const QString name = args.value(1).toString();
        if (!props.contains(name)) {
            replyError(m, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                       QStringLiteral("No such property '%1'").arg(name));
            return true;
        }
        // Get is declared to return a variant, so the value is wrapped in QDBusVariant; without
        // the wrapper the reply would carry the bare type.
        reply(m, {QVariant::fromValue(QDBusVariant(props.value(name)))});
        return true;
    }
    if (member == QLatin1String("Set") && m.signature() == QLatin1String("ssv")) {
        const QString name = args.value(1).toString();
        // The new value arrives wrapped in a variant and is unwrapped here, so that the type
        // checks below see the inner type.
        const QVariant value = args.value(2).value<QDBusVariant>().variant();
        if (m.path() == QLatin1String(ADAPTER_PATH) && iface == IFACE_ADAPTER) {
            // Goes through setPowered() rather than setProperty(), because switching off also has
            // to end links, pending connects and discovery. Those signals are sent before the
            // reply.
            if (name == QLatin1String("Powered") && value.metaType() == QMetaType::fromType<bool>()) {
                setPowered(value.toBool());
                reply(m);
                return true;
            }
            if ((name == QLatin1String("Discoverable") || name == QLatin1String("Pairable")) &&
                value.metaType() == QMetaType::fromType<bool>()) {
                setProperty(m.path(), iface, name, value);
                reply(m);
                return true;
            }
            if (name == QLatin1String("Alias") && value.metaType() == QMetaType::fromType<QString>()) {
                setProperty(m.path(), iface, name, value);
                reply(m);
                return true;
            }
        }
        // Reached for device and GATT properties, for the other adapter properties, and also for a
        // writable one given a value of the wrong type, such as Powered set to a string.
        replyError(m, QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                   QStringLiteral("Property '%1' is not writable").arg(name));
        return true;
    }
    replyError(m, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
               QStringLiteral("Bad call %1(%2)").arg(member, m.signature()));
    return true;
}

// --- adapter -----------------------------------------------------------------

bool VirtualBluez::powered() const {
    return property(QLatin1String(ADAPTER_PATH), IFACE_ADAPTER, QStringLiteral("Powered")).toBool();
}

// Switching off drops links, answers waiting Connect calls and forgets the discovery clients, and
// announces Powered last. Exported devices stay known. Switching on restores none of this: clients
// have to start discovery and connect again.
void VirtualBluez::setPowered(bool on) {
    if (on == powered())
        return;
    if (!on) {
        for (auto& r : m_rings) {
            if (r->connected)
                teardownLink(*r);
            // A ring with a Connect still waiting is not connected, so teardownLink() was skipped
            // for it and this call gives the waiting caller NotReady.
            cancelConnect(*r, ERR_NOT_READY, QStringLiteral("Resource Not Ready"));
            // Makes a connect timer that is already running find an outdated number in
            // finishConnect() and do nothing.
            ++r->generation;
        }
        m_discoveryClients.clear();
        m_advertTimer.stop();
        setProperty(QLatin1String(ADAPTER_PATH), IFACE_ADAPTER, QStringLiteral("Discovering"), false);
    }
    setProperty(QLatin1String(ADAPTER_PATH), IFACE_ADAPTER, QStringLiteral("Powered"), on);
}

void VirtualBluez::handleAdapter(const QDBusMessage& m) {
    const QString member = m.member();
    const QString adapter = QLatin1String(ADAPTER_PATH);
    if (member == QLatin1String("StartDiscovery")) {
        if (!powered()) {
            replyError(m, ERR_NOT_READY, QStringLiteral("Resource Not Ready"));
            return;
        }
        // Sessions are kept per unique bus name. One client can hold a single session, while
        // several clients can discover at the same time.
        if (m_discoveryClients.contains(m.service())) {
            replyError(m, ERR_IN_PROGRESS, QStringLiteral("Operation already in progress"));
            return;
        }
        m_discoveryClients.insert(m.service());
        m_watcher->addWatchedService(m.service());
        // An active timer is the sign that discovery is running. A second client just joins:
        // Discovering is already true and the advertising rhythm is left alone.
        if (!m_advertTimer.isActive()) {
            setProperty(adapter, IFACE_ADAPTER, QStringLiteral("Discovering"), true);
            m_advertTimer.start();
            QTimer::singleShot(ADVERTISE_FIRST_MS, this, [this] {
                // Discovery may have been stopped within the first 100 ms, and no device should
                // appear after that.
                if (m_advertTimer.isActive())
                    advertise();
            });
        }
        reply(m);
        return;
    }
    if (member == QLatin1String("StopDiscovery")) {
        if (!powered()) {
            replyError(m, ERR_NOT_READY, QStringLiteral("Resource Not Ready"));
            return;
        }
        // Ends the caller's own session and no other; advertising goes on as long as another
        // client still has one.
        if (!m_discoveryClients.remove(m.service())) {
            replyError(m, ERR_FAILED, QStringLiteral("No discovery started"));
            return;
        }
        stopDiscoveryIfIdle();
        reply(m);
        return;
    }
    if (member == QLatin1String("SetDiscoveryFilter") && m.signature() == QLatin1String("a{sv}")) {
        const QVariantMap filter = mapArg(m.arguments().value(0));
        // A filter without a transport counts as "auto". An unknown transport is refused before
        // anything is stored, so the earlier filter remains.
        const QString transport = filter.value(QStringLiteral("Transport"), QStringLiteral("auto")).toString();
        if (transport != QLatin1String("auto") && transport != QLatin1String("le") &&
            transport != QLatin1String("bredr")) {
            replyError(m, ERR_INVALID_ARGS, QStringLiteral("Invalid arguments in method call"));
            return;
        }
        m_discoveryFilter = filter;
        reply(m);
        return;
    }
    if (member == QLatin1String("GetDiscoveryFilters")) {
        reply(m, {QStringList{QStringLiteral("UUIDs"), QStringLiteral("RSSI"), QStringLiteral("Pathloss"),
                              QStringLiteral("Transport"), QStringLiteral("DuplicateData")}});
        return;
    }
    if (member == QLatin1String("RemoveDevice") && m.signature() == QLatin1String("o")) {
        const QString path = m.arguments().value(0).value<QDBusObjectPath>().path();
        Ring* ring = ringByPath(path);
        // ringByPath() also matches objects below a device, so the comparison with ring->path
        // refuses a service or characteristic path. A ring that was not discovered yet does not
        // exist for the client either.
        if (!ring || !ring->exported || ring->path != path) {
            replyError(m, ERR_DOES_NOT_EXIST, QStringLiteral("Does Not Exist"));
            return;
        }
        // The link goes first, so the GATT objects are removed before the device object above
        // them.
        if (ring->connected)
            teardownLink(*ring);
        cancelConnect(*ring, ERR_FAILED, QStringLiteral("Software caused connection abort"));
        ++ring->generation;
        // The ring itself stays in m_rings. If it is in range, the next advertisement during a
        // discovery makes the device appear again as if seen for the first time.
        ring->exported = false;
        removeObject(ring->path);
        reply(m);
        return;
    }
    replyError(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
               QStringLiteral("Unknown method %1").arg(member));
}

// Called after a client has left. Nothing happens while other clients remain, or when the timer is
// already stopped, as after a power-off.
void VirtualBluez::stopDiscoveryIfIdle() {
    if (!m_discoveryClients.isEmpty() || !m_advertTimer.isActive())
        return;
    m_advertTimer.stop();
    setProperty(QLatin1String(ADAPTER_PATH), IFACE_ADAPTER, QStringLiteral("Discovering"), false);
}

void VirtualBluez::clientVanished(const QString& service) {
    // The name is gone from the bus, so one call here covers the client's discovery session and
    // its notification sessions on all rings.
    m_watcher->removeWatchedService(service);
    if (m_discoveryClients.remove(service))
        stopDiscoveryIfIdle();
    for (auto& r : m_rings) {
        // The order of the tests matters: the client is removed first, then the set is checked for
        // being empty. Notifying turns false only when the last subscriber has left, and only
        // while the characteristic exists.
        if (r->notifyClients.remove(service) && r->notifyClients.isEmpty() && r->connected)
            setProperty(charPath(*r, CHAR_GESTURE), IFACE_CHAR, QStringLiteral("Notifying"), false);
    }
}

// Rings in range that are not connected advertise; the first advertisement
// seen makes the device object appear, later ones refresh its RSSI.
void VirtualBluez::advertise() {
    if (!powered())
        return;
    for (auto& r : m_rings) {
        if (!r->inRange || r->connected)
            continue;
        // bounded(8) yields 0 to 7, so the signal strength lies between -48 and -55. When the same
        // value comes up twice in a row, setProperty() sends no signal for it.
        r->rssi = static_cast<qint16>(-48 - QRandomGenerator::global()->bounded(8));
        // The strength is set above, before the export, because exportDevice() copies it into the
        // new object's properties.
        if (!r->exported)
            exportDevice(*r);
        else
            setProperty(r->path, IFACE_DEVICE, QStringLiteral("RSSI"), QVariant::fromValue(r->rssi));
    }
}

// --- rings -------------------------------------------------------------------

VirtualRingFirmware* VirtualBluez::addRing(const RingSetup& setup) {
    // The ring starts out hidden: no object is added here, and clients learn of it from the first
    // advertisement during a discovery.
    auto ring = std::make_unique<Ring>();
    ring->setup = setup;
    ring->setup.address = setup.address.toUpper();
    ring->path = devicePathFor(ring->setup.address);
    ring->model = std::make_unique<VirtualRingFirmware>();
    ring->model->setAddress(ring->setup.address);
    ring->model->setName(setup.name);
    ring->model->setFirmwareRevision(setup.firmware);
    // The Ring lives on the heap, so this pointer stays valid when the unique_ptr is moved into
    // m_rings. The handlers below capture it; the queued one may still run after the ring is gone,
    // which forwardNotification() checks for.
    Ring* raw = ring.get();
    // Replies leave after the write's own answer and in the order the
    // firmware produced them.
    connect(
        ring->model.get(), &VirtualRingFirmware::notification, this,
        [this, raw](const QByteArray& data) { forwardNotification(raw, data); }, Qt::QueuedConnection);
    // Not queued, unlike the notifications, so within one thread the link is torn down while the
    // model's call is still on the stack. handleCharacteristic() depends on this when it checks
    // the link after a write.
    connect(ring->model.get(), &VirtualRingFirmware::linkDropped, this, [this, raw] {
        if (raw->connected)
            teardownLink(*raw);
    });
    // Replace a ring with the same address.
    for (auto it = m_rings.begin(); it != m_rings.end(); ++it) {
        // Both addresses are in upper case already, so a plain comparison is enough. An address
        // occurs at most once, which is why the loop may stop right after erase() has made the
        // iterator invalid.
        if ((*it)->setup.address == ring->setup.address) {
            if ((*it)->connected)
                teardownLink(**it);
            cancelConnect(**it, ERR_FAILED, QStringLiteral("Software caused connection abort"));
            if ((*it)->exported)
                removeObject((*it)->path);
            m_rings.erase(it);
            break;
        }
    }
    // A replacement goes to the end of the list. With rings A and B, adding A again gives B, A,
    // and an empty address then means B.
    m_rings.push_back(std::move(ring));
    return raw->model.get();
}

// An empty address selects the first ring, and nullptr means that no ring matches. The Ring keeps
// ownership of the model, so the pointer must not be used after a reset or after the ring is
// replaced.
VirtualRingFirmware* VirtualBluez::ringModel(const QString& address) const {
    for (const auto& r : m_rings) {
        if (address.isEmpty() || r->setup.address.compare(address, Qt::CaseInsensitive) == 0)
            return r->model.get();
    }
    return nullptr;
}

VirtualBluez::Ring* VirtualBluez::ringByPath(const QString& objectPath) {
    for (auto& r : m_rings) {
        // The slash in the prefix makes sure that whole path elements are compared. Objects below
        // the device match too, so a caller that needs the device itself has to compare the path
        // again.
        if (objectPath == r->path || objectPath.startsWith(r->path + QLatin1Char('/')))
            return r.get();
    }
    return nullptr;
}

VirtualBluez::Ring* VirtualBluez::ringByAddress(const QString& address) {
    for (auto& r : m_rings) {
        // Follows the same rule as ringModel(): upper and lower case do not matter, and an empty
        // address takes the first ring.
        if (address.isEmpty() || r->setup.address.compare(address, Qt::CaseInsensitive) == 0)
            return r.get();
    }
    return nullptr;
}

QString VirtualBluez::charPath(const Ring& ring, const QString& which) const {
    return ring.path + which;
}

void VirtualBluez::exportDevice(Ring& ring) {
    // A ring without a name still gets an alias, made from its address with dashes, for example
    // C4-5A-00-00-05-01. Connected and ServicesResolved start as false, because a device is
    // exported from an advertisement and has no link yet.
    QVariantMap props{
        {QStringLiteral("Address"), ring.setup.address},
        {QStringLiteral("AddressType"), QStringLiteral("random")},
        {QStringLiteral("Alias"), ring.setup.name.isEmpty()
                                      ? QString(ring.setup.address).replace(QLatin1Char(':'), QLatin1Char('-'))
                                      : ring.setup.name},
        {QStringLiteral("Class"), QVariant::fromValue<quint32>(0)},
        {QStringLiteral("Appearance"), QVariant::fromValue<quint16>(0x03C2)},
        {QStringLiteral("Paired"), false},
        {QStringLiteral("Bonded"), false},
        {QStringLiteral("Trusted"), false},
        {QStringLiteral("Blocked"), false},
        {QStringLiteral("LegacyPairing"), false},
        {QStringLiteral("RSSI"), QVariant::fromValue(ring.rssi)},
        {QStringLiteral("Connected"), false},
        {QStringLiteral("UUIDs"), QStringList{UUID_INFO_SERVICE, UUID_VENDOR_SERVICE}},
        {QStringLiteral("Adapter"), QVariant::fromValue(QDBusObjectPath(QLatin1String(ADAPTER_PATH)))},
        {QStringLiteral("ServicesResolved"), false},
    };
    // The Name property is left out altogether for an unnamed ring, so clients can tell a missing
    // name from the alias made up above.
    if (!ring.setup.name.isEmpty())
        props.insert(QStringLiteral("Name"), ring.setup.name);
    ring.exported = true;
    addObject(ring.path, {{IFACE_DEVICE, props}});
}

void VirtualBluez::exportGatt(Ring& ring) {
    // Wraps a path so that it is sent with the D-Bus type "o"; a bare QString would be sent as
    // "s".
    const auto obj = [](const QString& p) { return QVariant::fromValue(QDBusObjectPath(p)); };
    const QString dev = ring.path;
    // Parents are announced before children, each service before its characteristic and the
    // descriptor last, so no object refers to a parent that the client has not seen.
    addObject(
        dev + SVC_INFO,
        {{IFACE_SERVICE, QVariantMap{{QStringLiteral("UUID"), UUID_INFO_SERVICE},
                                     {QStringLiteral("Device"), obj(dev)},
                                     {QStringLiteral("Primary"), true},
                                     {QStringLiteral("Includes"), QVariant::fromValue(QList<QDBusObjectPath>{})}}}});
    addObject(dev + CHAR_FIRMWARE,
              {{IFACE_CHAR, QVariantMap{{QStringLiteral("UUID"), QString::fromLatin1(FIRMWARE_REVISION_CHAR_UUID)},
                                        {QStringLiteral("Service"), obj(dev + SVC_INFO)},
                                        {QStringLiteral("Value"), QByteArray()},
                                        {QStringLiteral("Flags"), QStringList{QStringLiteral("read")}}}}});
    addObject(
        dev + SVC_VENDOR,
        {{IFACE_SERVICE, QVariantMap{{QStringLiteral("UUID"), UUID_VENDOR_SERVICE},
                                     {QStringLiteral("Device"), obj(dev)},
                                     {QStringLiteral("Primary"), true},
                                     {QStringLiteral("Includes"), QVariant::fromValue(QList<QDBusObjectPath>{})}}}});
    // Notifying can start as false because teardownLink() empties the subscriber set, so a new
    // link begins without subscribers.
    addObject(dev + CHAR_GESTURE,
              {{IFACE_CHAR, QVariantMap{{QStringLiteral("UUID"), QString::fromLatin1(GESTURE_CHAR_UUID)},
                                        {QStringLiteral("Service"), obj(dev + SVC_VENDOR)},
                                        {QStringLiteral("Value"), QByteArray()},
                                        {QStringLiteral("Notifying"), false},
                                        {QStringLiteral("Flags"),
                                         QStringList{QStringLiteral("write-without-response"), QStringLiteral("write"),
                                                     QStringLiteral("notify")}}}}});
    addObject(dev + DESC_CCC,
              {{IFACE_DESC,
                QVariantMap{{QStringLiteral("UUID"), UUID_CCC},
                            {QStringLiteral("Characteristic"), obj(dev + CHAR_GESTURE)},
                            {QStringLiteral("Value"), QByteArray()},
                            {QStringLiteral("Flags"), QStringList{QStringLiteral("read"), QStringLiteral("write")}}}}});
}

void VirtualBluez::unexportGatt(Ring& ring) {
    // The reverse of the order in exportGatt(), so children disappear before the objects they
    // belong to.
    for (const QString& p : {DESC_CCC, CHAR_GESTURE, SVC_VENDOR, CHAR_FIRMWARE, SVC_INFO})
        removeObject(ring.path + p);
}

// Ends an attempt to connect with the given error. It does no harm when nothing is waiting, so
// callers need not check first.
void VirtualBluez::cancelConnect(Ring& ring, const QString& name, const QString& text) {
    ring.connecting = false;
    if (ring.pendingConnect) {
        // The message is copied out and the slot emptied before the answer is sent, so one Connect
        // call cannot be answered twice.
        const QDBusMessage call = *ring.pendingConnect;
        ring.pendingConnect.reset();
        replyError(call, name, text);
    }
}

void VirtualBluez::teardownLink(Ring& ring) {
    // Counted up even without a link, because Disconnect also comes here to abort an attempt that
    // is still waiting. The timer of that attempt then finds a different number.
    ++ring.generation;
    cancelConnect(ring, ERR_FAILED, QStringLiteral("Software caused connection abort"));
    if (!ring.connected)
        return;
    ring.connected = false;
    // No Notifying change is sent, since the characteristic itself is removed just below.
    ring.notifyClients.clear();
    // Mirrors finishConnect(): services become unresolved, the GATT objects go, and Connected
    // turns false last. A client that sees Connected false can rely on the services being gone.
    setProperty(ring.path, IFACE_DEVICE, QStringLiteral("ServicesResolved"), false);
    unexportGatt(ring);
    setProperty(ring.path, IFACE_DEVICE, QStringLiteral("Connected"), false);
}

// Runs when the connect delay is over. It gets the address instead of a pointer because the ring
// may have been replaced or removed in the meantime.
void VirtualBluez::finishConnect(quint64 generation, QString address) {
    Ring* ring = ringByAddress(address);
    if (!ring || ring->generation != generation || !ring->connecting || !ring->pendingConnect)
        return; // superseded (answered by a reset, power-off or removal)
    ring->connecting = false;
    const QDBusMessage call = *ring->pendingConnect;
    ring->pendingConnect.reset();
    if (!powered()) {
        replyError(call, ERR_NOT_READY, QStringLiteral("Resource Not Ready"));
        return;
    }
    // The ring is judged by its state now and not by that at the time of the call, since the
    // control interface may have changed range, mode or count during the delay.
    if (!ring->inRange || ring->connectMode == ConnectMode::Refuse || ring->refuseCount > 0) {
        // An attempt uses up the count only when the count is what made it fail. With a count of
        // 2, two attempts fail and bring it to 1 and 0, and the third succeeds.
        if (ring->inRange && ring->connectMode != ConnectMode::Refuse && ring->refuseCount > 0)
            --ring->refuseCount;
        replyError(call, ERR_FAILED, QStringLiteral("le-connection-abort-by-local"));
        return;
    }
    ++ring->generation;
    ring->connected = true;
    // The order is Connected, the GATT objects, ServicesResolved, and then the reply. When Connect
    // returns, the caller has already been sent everything it needs to look up the services.
    setProperty(ring->path, IFACE_DEVICE, QStringLiteral("Connected"), true);
    exportGatt(*ring);
    setProperty(ring->path, IFACE_DEVICE, QStringLiteral("ServicesResolved"), true);
    reply(call);
}

void VirtualBluez::handleDevice(Ring& ring, const QDBusMessage& m) {
    const QString member = m.member();
    if (!ring.exported) {
        replyError(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), m.path());
        return;
    }
    if (member == QLatin1String("Connect")) {
        if (!powered()) {
            replyError(m, ERR_NOT_READY, QStringLiteral("Resource Not Ready"));
            return;
        }
        // Connecting a ring that already has a link succeeds at once and changes nothing,
        // whichever client made the link.
        if (ring.connected) {
            reply(m);
            return;
        }
        if (ring.connecting) {
            replyError(m, ERR_IN_PROGRESS, QStringLiteral("In Progress"));
            return;
        }
        ring.connecting = true;
        // The call is kept so it can be answered later. From here on it must end in
        // finishConnect() or cancelConnect(), or the caller waits until its own time-out.
        ring.pendingConnect = m;
        const quint64 gen = ++ring.generation;
        if (ring.connectMode == ConnectMode::Hang)
            return; // answered only when cancelled: the caller's own time-out has to end it
        // Chooses just the length of the delay. finishConnect() makes the actual decision, so a
        // ring that comes into range meanwhile can still connect, after the delay for failures.
        const bool willFail = !ring.inRange || ring.connectMode == ConnectMode::Refuse || ring.refuseCount > 0;
        QTimer::singleShot(willFail ? m_connectFailMs : m_connectOkMs, this,
                           [this, gen, address = ring.setup.address] { finishConnect(gen, address); });
        return;
    }
    if (member == QLatin1String("Disconnect")) {
        // Also valid without a link: it then aborts a waiting Connect, whose caller gets an error,
        // and Disconnect itself succeeds in either case.
        teardownLink(ring);
        reply(m);
        return;
    }
    if (member == QLatin1String("ConnectProfile") || member == QLatin1String("Pair")) {
        replyError(m, ERR_NOT_SUPPORTED, QStringLiteral("Operation is not supported"));
        return;
    }
    replyError(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
               QStringLiteral("Unknown method %1").arg(member));
}

void VirtualBluez::handleCharacteristic(Ring& ring, const QString& which, const QDBusMessage& m) {
    const QString member = m.member();
    const QString path = ring.path + which;
    const bool gesture = which == CHAR_GESTURE;
    const QString uuid = QString::fromLatin1(gesture ? GESTURE_CHAR_UUID : FIRMWARE_REVISION_CHAR_UUID);
    if (!ring.connected) {
        replyError(m, ERR_FAILED, QStringLiteral("Not connected"));
        return;
    }
    if (member == QLatin1String("ReadValue") && m.signature() == QLatin1String("a{sv}")) {
        if (gesture) {
            replyError(m, ERR_NOT_PERMITTED, QStringLiteral("Read not permitted"));
            return;
        }
        const std::optional<QByteArray> value = ring.model->readCharacteristic(uuid);
        // No value means that the firmware revision is set to be unreadable, which the client sees
        // as a failed read with an ATT error.
        if (!value) {
            replyError(m, ERR_FAILED, QStringLiteral("Operation failed with ATT error: 0x0e (Unlikely Error)"));
            return;
        }
        // The cached Value is updated before the reply, so a client that reads the property after
        // ReadValue returns gets the same bytes.
        setProperty(path, IFACE_CHAR, QStringLiteral("Value"), *value);
        reply(m, {*value});
        return;
    }
    if (member == QLatin1String("WriteValue") && m.signature() == QLatin1String("aya{sv}")) {
        if (!gesture) {
            replyError(m, ERR_NOT_PERMITTED, QStringLiteral("Write not permitted"));
            return;
        }
        const QByteArray value = m.arguments().value(0).toByteArray();
        const QVariantMap options = mapArg(m.arguments().value(1));
        // Without a type option the write counts as a request, so a refusal is reported to the
        // caller.
        const QString type = options.value(QStringLiteral("type"), QStringLiteral("request")).toString();
        if (type != QLatin1String("request") && type != QLatin1String("command")) {
            replyError(m, ERR_INVALID_ARGS, QStringLiteral("Invalid arguments in method call"));
            return;
        }
        const bool withResponse = type == QLatin1String("request");
        // Remembers which link the write belongs to, because the model can drop the link while it
        // handles the write.
        const quint64 gen = ring.generation;
        const Result<void> written = ring.model->receiveWrite(uuid, value, withResponse);
        // connected alone would miss a link that dropped and came back during the write; the
        // generation differs in that case as well.
        if (!ring.connected || ring.generation != gen) {
            replyError(m, ERR_FAILED, QStringLiteral("Not connected"));
            return;
        }
        if (!written && withResponse) {
            replyError(m, ERR_FAILED, written.error());
            return;
        }
        // A refused write command is lost on the air without an answer.
        reply(m);
        return;
    }
    if (member == QLatin1String("StartNotify")) {
        if (!gesture) {
            replyError(m, ERR_NOT_SUPPORTED, QStringLiteral("Operation is not supported"));
            return;
        }
        // Each client subscribes for itself. A second StartNotify by the same client is refused,
        // while other clients can still join.
        if (ring.notifyClients.contains(m.service())) {
            replyError(m, ERR_IN_PROGRESS, QStringLiteral("In Progress"));
            return;
        }
        ring.notifyClients.insert(m.service());
        m_watcher->addWatchedService(m.service());
        // With a second subscriber the value is already true, and setProperty() then sends
        // nothing.
        setProperty(path, IFACE_CHAR, QStringLiteral("Notifying"), true);
        reply(m);
        return;
    }
    if (member == QLatin1String("StopNotify")) {
        // Stops the caller's own session. A client that did not subscribe gets an error and leaves
        // the other subscribers as they are.
        if (!gesture || !ring.notifyClients.remove(m.service())) {
            replyError(m, ERR_FAILED, QStringLiteral("No notify session started"));
            return;
        }
        if (ring.notifyClients.isEmpty())
            setProperty(path, IFACE_CHAR, QStringLiteral("Notifying"), false);
        reply(m);
        return;
    }
    replyError(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
               QStringLiteral("Unknown method %1(%2)").arg(member, m.signature()));
}

void VirtualBluez::handleDescriptor(Ring& ring, const QDBusMessage& m) {
    if (!ring.connected) {
        replyError(m, ERR_FAILED, QStringLiteral("Not connected"));
        return;
    }
    if (m.member() == QLatin1String("ReadValue")) {
        // The descriptor is a 16-bit little-endian value whose lowest bit enables notifications,
        // so "0100" is 0x0001. It is worked out from the subscriber set and not stored, and
        // reflects the subscriptions of all clients together.
        const QByteArray value =
            ring.notifyClients.isEmpty() ? QByteArray::fromHex("0000") : QByteArray::fromHex("0100");
        reply(m, {value});
        return;
    }
    if (m.member() == QLatin1String("WriteValue")) {
        // The daemon owns the configuration descriptor; clients use
        // StartNotify/StopNotify.
        replyError(m, ERR_NOT_PERMITTED, QStringLiteral("Write not permitted"));
        return;
    }
    replyError(m, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
               QStringLiteral("Unknown method %1").arg(m.member()));
}

void VirtualBluez::forwardNotification(Ring* ring, const QByteArray& data) {
    // The ring may have been replaced meanwhile.
    bool alive = false;
    // Compares addresses without using the pointer, because a queued notification may arrive after
    // its ring was destroyed.
    for (const auto& r : m_rings)
        alive = alive || r.get() == ring;
    if (!alive || !ring->connected || ring->notifyClients.isEmpty())
        return;
    // BlueZ clients receive a notification as a change of Value. The last argument forces the
    // signal even if the bytes equal the previous ones; otherwise the same gesture made twice
    // would arrive once.
    setProperty(charPath(*ring, CHAR_GESTURE), IFACE_CHAR, QStringLiteral("Value"), data, true);
}

// --- control -----------------------------------------------------------------

void VirtualBluez::reset() {
    // Objects are taken off the bus while the rings still exist, so clients receive errors for
    // waiting calls and a removal signal for each device before the list is cleared.
    for (auto& r : m_rings) {
        if (r->connected)
            teardownLink(*r);
        cancelConnect(*r, ERR_FAILED, QStringLiteral("Software caused connection abort"));
        if (r->exported)
            removeObject(r->path);
    }
    m_rings.clear();
    // Clients lose their discovery sessions and are not restored: they have to call StartDiscovery
    // again before a ring appears.
    m_discoveryClients.clear();
    m_advertTimer.stop();
    setProperty(QLatin1String(ADAPTER_PATH), IFACE_ADAPTER, QStringLiteral("Discovering"), false);
    setProperty(QLatin1String(ADAPTER_PATH), IFACE_ADAPTER, QStringLiteral("Powered"), true);
    m_discoveryFilter.clear();
    // Returns to the rings given to setInitialRings(). Rings added through the control interface
    // are gone, and so are changed modes, counts and faults, since each ring and its model are
    // made anew.
    for (const auto& r : m_initialRings)
        addRing(r);
}

void VirtualBluez::handleControl(const QDBusMessage& m) {
    const QString member = m.member();
    const QString sig = m.signature();
    const QVariantList a = m.arguments();
    // Answers with the member and the signature that arrived, which shows a caller how its
    // arguments were marshalled.
    const auto bad = [&] {
        replyError(m, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                   QStringLiteral("Bad call %1(%2)").arg(member, sig));
    };
    if (member == QLatin1String("Reset")) {
        reset();
        reply(m);
        return;
    }
    if (member == QLatin1String("SetPowered")) {
        if (sig != QLatin1String("b"))
            return bad();
        setPowered(a.value(0).toBool());
        reply(m);
        return;
    }
    if (member == QLatin1String("AddRing")) {
        if (sig != QLatin1String("sss"))
            return bad();
        // The firmware text is taken as it stands. The word "unreadable" has no special meaning
        // here, as it does on the command line; SetFirmware with readable set to false makes the
        // revision unreadable.
        RingSetup setup{a.value(0).toString(), a.value(1).toString(), a.value(2).toString()};
        if (setup.address.count(QLatin1Char(':')) != 5)
            return bad();
        addRing(setup);
        reply(m);
        return;
    }
    // The rest address one ring ("" = the first).
    if (sig.isEmpty() || !sig.startsWith(QLatin1Char('s')))
        return bad();
    // The signature begins with "s", so the first argument is a string. The ring is looked up
    // before the member is known, so a wrong address is reported even when the member does not
    // exist.
    Ring* ring = ringByAddress(a.value(0).toString());
    if (!ring) {
        replyError(m, ERR_DOES_NOT_EXIST, QStringLiteral("No ring %1").arg(a.value(0).toString()));
        return;
    }
    VirtualRingFirmware* model = ring->model.get();
    if (member == QLatin1String("SetConnectMode") && sig == QLatin1String("ss")) {
        const QString mode = a.value(1).toString();
        // Changing the mode leaves an existing link alone. An attempt already waiting for its
        // timer is still affected by "refuse", which finishConnect() checks again.
        if (mode == QLatin1String("accept"))
            ring->connectMode = ConnectMode::Accept;
        else if (mode == QLatin1String("refuse"))
            ring->connectMode = ConnectMode::Refuse;
        else if (mode == QLatin1String("hang"))
            ring->connectMode = ConnectMode::Hang;
        else
            return bad();
        reply(m);
        return;
    }
    if (member == QLatin1String("SetInRange") && sig == QLatin1String("sb")) {
        // Going out of range drops the link but leaves the device object known, unlike Vanish
        // below. Coming back in range just sets the flag, and the next advertisement does the
        // rest.
        ring->inRange = a.value(1).toBool();
        if (!ring->inRange && ring->connected)
            teardownLink(*ring);
        reply(m);
        return;
    }
    if (member == QLatin1String("DropLink") && sig == QLatin1String("s")) {
        if (ring->connected)
            teardownLink(*ring);
        reply(m);
        return;
    }
    // Out of range long enough for the daemon to forget the device: the
    // link drops and the device object goes; SetInRange(true) brings the
    // ring back, and the next discovery sees it again.
    if (member == QLatin1String("Vanish") && sig == QLatin1String("s")) {
        ring->inRange = false;
        if (ring->connected)
            teardownLink(*ring);
        // Needed for a ring without a link, where teardownLink() was not called and a Connect may
        // still be waiting, perhaps without a timer in "hang" mode.
        cancelConnect(*ring, ERR_FAILED, QStringLiteral("Software caused connection abort"));
        ++ring->generation;
        if (ring->exported) {
            ring->exported = false;
            removeObject(ring->path);
        }
        reply(m);
        return;
    }
    // The next `count` connection attempts fail, as with a ring that is busy
    // or not yet advertising again; later ones succeed.
    if (member == QLatin1String("RefuseConnections") && sig == QLatin1String("si")) {
        // A negative count is treated as 0, which means that no attempt is refused.
        ring->refuseCount = std::max(0, a.value(1).toInt());
        reply(m);
        return;
    }
    if (member == QLatin1String("SetFirmware") && sig == QLatin1String("ssb")) {
        // With readable set to false the revision text is ignored and reads of the firmware
        // characteristic fail.
        model->setFirmwareRevision(a.value(2).toBool() ? std::optional<QString>(a.value(1).toString()) : std::nullopt);
        reply(m);
        return;
    }
    // One signature serves all kinds of fault, so a caller has to fill in the arguments that its
    // kind does not use too. An unknown kind is refused before the model is touched.
    if (member == QLatin1String("InjectFault") && sig == QLatin1String("ssiibiyays")) {
        const QString kind = a.value(1).toString();
        VirtualRingFault f;
        if (kind == QLatin1String("drop-reply"))
            f.kind = VirtualRingFault::Kind::DropReply;
        else if (kind == QLatin1String("delay-reply"))
            f.kind = VirtualRingFault::Kind::DelayReply;
        else if (kind == QLatin1String("reply-status"))
            f.kind = VirtualRingFault::Kind::ReplyStatus;
        else if (kind == QLatin1String("replace-reply"))
            f.kind = VirtualRingFault::Kind::ReplaceReply;
        else if (kind == QLatin1String("drop-link"))
            f.kind = VirtualRingFault::Kind::DropLink;
        else if (kind == QLatin1String("refuse-write"))
            f.kind = VirtualRingFault::Kind::RefuseWrite;
        else
            return bad();
        f.opcode = a.value(2).toInt();
        f.skip = a.value(3).toInt();
        f.persistent = a.value(4).toBool();
        f.delayMs = a.value(5).toInt();
        // A D-Bus byte arrives as an unsigned 8-bit value, so the way through toUInt() loses
        // nothing.
        f.status = static_cast<uint8_t>(a.value(6).toUInt());
        f.reply = a.value(7).toByteArray();
        f.error = a.value(8).toString();
        // An empty error text would leave the client without a reason for the refused write, so
        // this kind gets a default one.
        if (f.kind == VirtualRingFault::Kind::RefuseWrite && f.error.isEmpty())
            f.error = QStringLiteral("Operation failed with ATT error: 0x03 (Write Not Permitted)");
        model->addFault(f);
        reply(m);
        return;
    }
    if (member == QLatin1String("ClearFaults") && sig == QLatin1String("s")) {
        model->clearFaults();
        reply(m);
        return;
    }
    if (member == QLatin1String("SendGesture") && sig == QLatin1String("sy")) {
        // Notifications from the model pass through a queued connection, so the reply to this call
        // is sent before the gesture reaches the subscribers.
        model->sendGesture(static_cast<uint8_t>(a.value(1).toUInt()));
        reply(m);
        return;
    }
    if (member == QLatin1String("SendRaw") && sig == QLatin1String("say")) {
        model->sendRaw(a.value(1).toByteArray());
        reply(m);
        return;
    }
    if (member == QLatin1String("CommandPackets") && sig == QLatin1String("s")) {
        // Sent as an array of byte arrays, which works because registerDBusTypes() registered
        // QList<QByteArray>.
        reply(m, {QVariant::fromValue(model->commandPackets())});
        return;
    }
    if (member == QLatin1String("StoredImage") && sig == QLatin1String("s")) {
        reply(m, {model->storedImage()});
        return;
    }
    if (member == QLatin1String("SetStoredImage") && sig == QLatin1String("say")) {
        model->setStoredImage(a.value(1).toByteArray());
        reply(m);
        return;
    }
    if (member == QLatin1String("RingState") && sig == QLatin1String("s")) {
        // Combines the state kept here with values from the model. Known tells whether the device
        // object is exported, which can be false for a ring that exists but was not discovered yet
        // or was removed by a client.
        QVariantMap state{
            {QStringLiteral("Address"), ring->setup.address},
            {QStringLiteral("Known"), ring->exported},
            {QStringLiteral("Connected"), ring->connected},
            {QStringLiteral("InRange"), ring->inRange},
            {QStringLiteral("Notifying"), !ring->notifyClients.isEmpty()},
            {QStringLiteral("EdgeScrollStep"), QVariant::fromValue(model->edgeScrollStep())},
        };
        // The ring's own behaviour flag words, as FlagGroup1 .. FlagGroup5.
        for (int group = 1; group <= 5; ++group)
            state.insert(QStringLiteral("FlagGroup%1").arg(group), QVariant::fromValue(model->flagWord(group)));
        reply(m, {QVariant::fromValue(state)});
        return;
    }
    // Reached by an unknown member and also by a known one with the wrong signature, because most
    // tests above check both together.
    bad();
}

} // namespace varek::vbluez
