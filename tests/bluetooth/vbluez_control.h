/*
 * Steers the virtual BlueZ service over D-Bus, so that a test can shape what the ring does and
 * read back what it received. Commands go through call(), which logs an error reply, and ok()
 * turns the reply into a bool for QVERIFY. The queries use the interface directly and return an
 * empty value on failure. Per-ring methods act on the default ring unless given another address.
 * State lives in the service and not in the object, so a test that needs a known start calls
 * reset() first.
 */
#pragma once
// Test-side handle on the virtual BlueZ service the test runs against
// (started by the test command on a private bus; see CMakeLists.txt).

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QTest>

namespace vbluez_test {

inline constexpr const char* RING = "C4:5A:00:00:05:01"; // the default ring

class Control {
public:
    Control()
        : m_iface(QStringLiteral("org.bluez"), QStringLiteral("/org/varek/VirtualBluez"),
                  QStringLiteral("org.varek.VirtualBluez1"), QDBusConnection::systemBus()) {
        // Gives QtDBus the conversion for the list of byte arrays that commandPackets() reads from
        // its reply.
        qDBusRegisterMetaType<QList<QByteArray>>();
    }

    bool available() const { return m_iface.isValid(); }

    // Calls a control method; a failed call fails the current test.
    template <typename... Args> QDBusMessage call(const char* method, Args&&... args) {
        QDBusMessage r = m_iface.call(QString::fromLatin1(method), std::forward<Args>(args)...);
        // An error reply is logged with the method's name and still returned. Callers that pass it
        // to ok() get false.
        if (r.type() == QDBusMessage::ErrorMessage)
            qWarning("control %s failed: %s", method, qPrintable(r.errorMessage()));
        return r;
    }

    // Only a real reply counts; an error reply and an invalid message both give false.
    bool ok(const QDBusMessage& m) const { return m.type() == QDBusMessage::ReplyMessage; }

    bool reset() { return ok(call("Reset")); }
    bool setPowered(bool on) { return ok(call("SetPowered", on)); }
    bool addRing(const QString& address, const QString& name, const QString& firmware = QStringLiteral("1.0.5")) {
        return ok(call("AddRing", address, name, firmware));
    }
    // The service takes the address first and the mode second, the reverse of this signature,
    // which puts the address last so that it can be left out.
    bool setConnectMode(const QString& mode, const QString& address = QString::fromLatin1(RING)) {
        return ok(call("SetConnectMode", address, mode));
    }
    bool setInRange(bool inRange, const QString& address = QString::fromLatin1(RING)) {
        return ok(call("SetInRange", address, inRange));
    }
    bool dropLink(const QString& address = QString::fromLatin1(RING)) { return ok(call("DropLink", address)); }
    // The daemon forgets the ring (out of range long enough); setInRange(true) brings it back.
    bool vanish(const QString& address = QString::fromLatin1(RING)) { return ok(call("Vanish", address)); }
    // The next `count` connection attempts fail.
    bool refuseConnections(int count, const QString& address = QString::fromLatin1(RING)) {
        return ok(call("RefuseConnections", address, count));
    }
    bool setFirmware(const QString& revision, bool readable, const QString& address = QString::fromLatin1(RING)) {
        return ok(call("SetFirmware", address, revision, readable));
    }
    // kind: drop-reply, delay-reply, reply-status, replace-reply, drop-link, refuse-write
    bool injectFault(const QString& kind, int opcode, int skip = 0, int delayMs = 0, uchar status = 0,
                     const QByteArray& reply = {}, const QString& error = {},
                     const QString& address = QString::fromLatin1(RING)) {
        // The uchar is wrapped explicitly because QVariant would otherwise store it as an int, and
        // the argument would travel with the wrong D-Bus type instead of as a byte.
        return ok(call("InjectFault", address, kind, opcode, skip, false, delayMs, QVariant::fromValue(status), reply,
                       error));
    }
    bool sendGesture(uchar code, const QString& address = QString::fromLatin1(RING)) {
        return ok(call("SendGesture", address, QVariant::fromValue(code)));
    }
    // A failed call gives an empty list, just like a ring that received nothing. A test that
    // expects no packets should therefore know by other means that the service answers.
    QList<QByteArray> commandPackets(const QString& address = QString::fromLatin1(RING)) {
        QDBusReply<QList<QByteArray>> r = m_iface.call(QStringLiteral("CommandPackets"), address);
        return r.isValid() ? r.value() : QList<QByteArray>{};
    }
    QByteArray storedImage(const QString& address = QString::fromLatin1(RING)) {
        QDBusReply<QByteArray> r = m_iface.call(QStringLiteral("StoredImage"), address);
        return r.isValid() ? r.value() : QByteArray{};
    }
    // With a failed call the map is empty, so value("Notifying").toBool() reads false and a
    // polling test goes on waiting.
    QVariantMap ringState(const QString& address = QString::fromLatin1(RING)) {
        QDBusReply<QVariantMap> r = m_iface.call(QStringLiteral("RingState"), address);
        return r.isValid() ? r.value() : QVariantMap{};
    }

private:
    QDBusInterface m_iface;
};

} // namespace vbluez_test
