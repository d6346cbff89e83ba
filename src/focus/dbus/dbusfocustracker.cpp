/*
 * Receives the focus from a desktop helper over D-Bus and turns it into a FocusedApp. A call
 * reaches Object::handleMessage(), which checks the interface, member and arguments before
 * setFocusedApplication() adds the executable's name and passes the result to setCurrent(). The
 * constructor registers the object before it asks for the service name, so callers who find the
 * name also find the object.
 */
#include "focus/dbus/dbusfocustracker.h"

#include "protocol/log.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

#include <cmath>

namespace varek {

namespace {

// The pid argument: any D-Bus integer (helpers written in script languages
// rarely choose the unsigned type) or a whole double, within a pid's range.
std::optional<qint64> pidArgument(const QVariant& value) {
    bool ok = false;
    qint64 pid = -1;
    // Switching on the type keeps out text such as "123", which QVariant would otherwise convert.
    switch (value.metaType().id()) {
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        pid = value.toLongLong(&ok);
        break;
    case QMetaType::Double: {
        const double d = value.toDouble();
        // The range is tested before the cast below, since casting a double that does not fit is
        // undefined. 1234.0 passes; 12.5, -1.0 and NaN do not.
        ok = std::isfinite(d) && d == std::floor(d) && d >= 0 && d <= 4294967295.0;
        pid = ok ? qint64(d) : -1;
        break;
    }
    default:
        return std::nullopt;
    }
    if (!ok || pid < 0 || pid > 4294967295LL)
        return std::nullopt;
    return pid;
}

// Repeats the names held in INTERFACE and METHOD, so a change to those must be made here too.
const char INTROSPECTION[] = "  <interface name=\"io.github.orbelune.VarekStudio.Focus\">\n"
                             "    <method name=\"SetFocusedApplication\">\n"
                             "      <arg name=\"identifier\" type=\"s\" direction=\"in\"/>\n"
                             "      <arg name=\"pid\" type=\"u\" direction=\"in\"/>\n"
                             "    </method>\n"
                             "  </interface>\n";

} // namespace

// Hand-made dispatch, so that the method takes its arguments as sent and
// answers anything else with a clear refusal.
class DBusFocusTracker::Object final : public QDBusVirtualObject {
public:
    // The tracker is the QObject parent and so deletes this object; the reference cannot outlive
    // it.
    explicit Object(DBusFocusTracker& tracker) : QDBusVirtualObject(&tracker), m_tracker(tracker) {}

    QString introspect(const QString&) const override { return QString::fromLatin1(INTROSPECTION); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        // D-Bus lets a method call leave out its interface, hence the empty one is accepted.
        if (message.interface() != QLatin1String(INTERFACE) && !message.interface().isEmpty())
            return false;
        if (message.member() != QLatin1String(METHOD))
            return false;
        const QList<QVariant> args = message.arguments();
        // Stays empty for a wrong count or type of arguments, so the single test below refuses
        // those cases as well.
        std::optional<qint64> pid;
        if (args.size() == 2 && args[0].metaType().id() == QMetaType::QString)
            pid = pidArgument(args[1]);
        const QString identifier = args.isEmpty() ? QString() : args[0].toString();
        if (!pid || !isValidIdentifier(identifier)) {
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs,
                QStringLiteral("SetFocusedApplication takes a short printable identifier and a process id")));
            // A refusal is handled too: the error reply has gone out, and false would make Qt
            // answer the call again.
            return true;
        }
        m_tracker.setFocusedApplication(identifier, *pid);
        connection.send(message.createReply());
        return true;
    }

private:
    DBusFocusTracker& m_tracker;
};

DBusFocusTracker::DBusFocusTracker(QDBusConnection bus, QObject* parent)
    : FocusTracker(parent), m_bus(std::move(bus)), m_object(new Object(*this)) {
    if (!m_bus.isConnected())
        return;
    m_registered = m_bus.registerVirtualObject(QString::fromLatin1(PATH), m_object);
    // A taken service name is only logged: m_registered stays true, and the object can still be
    // reached by the connection's unique name.
    if (!m_registered)
        logLine(QStringLiteral("Focus: cannot offer %1 on the session bus").arg(QLatin1String(PATH)));
    else if (!m_bus.registerService(QString::fromLatin1(SERVICE)))
        logLine(QStringLiteral("Focus: the bus name %1 is taken").arg(QLatin1String(SERVICE)));
}

DBusFocusTracker::~DBusFocusTracker() {
    if (m_registered) {
        m_bus.unregisterObject(QString::fromLatin1(PATH));
        m_bus.unregisterService(QString::fromLatin1(SERVICE));
    }
}

bool DBusFocusTracker::isValidIdentifier(const QString& identifier) {
    if (identifier.size() > MAX_IDENTIFIER)
        return false;
    // An empty identifier passes, as it reports no focused window. Characters beyond the 16-bit
    // range arrive as surrogate pairs and are refused.
    for (const QChar c : identifier)
        if (!c.isPrint() || c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isSurrogate())
            return false;
    return true;
}

void DBusFocusTracker::setFocusedApplication(const QString& identifier, qint64 pid) {
    FocusedApp app;
    // "" with pid 0 leaves app empty, which clears the focus.
    if (!identifier.isEmpty() || pid > 0) {
        app.pid = pid;
        addFocusName(app.names, identifier);
        // A stale pid reads as nothing; the identifier alone counts then.
        addFocusName(app.names, executableNameOfProcess(pid));
    }
    setCurrent(std::move(app));
}

} // namespace varek
