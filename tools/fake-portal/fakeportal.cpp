/*
 * Plays the remote desktop portal, with FakePortal holding the sessions, the call record and the
 * switches that the other objects work on. A client goes through CreateSession, SelectDevices and
 * Start; each returns a request path and reports its outcome in a Response signal on that path.
 * Input calls count only for a started session and from the bus name that created it.
 * ControlObject reads the record and changes how later calls are answered.
 */
#include "fakeportal.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>

namespace varek::fakeportal {

namespace {
const QString PORTAL_SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PORTAL_PATH = QStringLiteral("/org/freedesktop/portal/desktop");
// The bus's standard error name, so a client sees what it would see if the interface did not
// exist.
const QString UNKNOWN_METHOD = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
} // namespace

// --- RemoteDesktop ------------------------------------------------------------------

QDBusObjectPath RemoteDesktopObject::CreateSession(const QVariantMap& options) {
    const QDBusMessage call = message();
    // `silent` wins when both conditions hold. SelectDevices and Start look at neither switch, so
    // sessions that already exist go on working after a change.
    if (!m_portal.remoteDesktop || m_portal.silent) {
        m_portal.record(QStringLiteral("CreateSession"));
        // A delayed reply suppresses the automatic one, and none is sent later, so the caller
        // waits until its own timeout. The value returned below is ignored in both cases.
        if (m_portal.silent)
            setDelayedReply(true);
        else
            sendErrorReply(UNKNOWN_METHOD, QStringLiteral("No such interface 'org.freedesktop.portal.RemoteDesktop'"));
        return {};
    }
    const QString token = options.value(QStringLiteral("handle_token")).toString();
    QString sessionToken = options.value(QStringLiteral("session_handle_token")).toString();
    // The counter is shared with the restore tokens in Start, so a number used for one is not used
    // again for the other.
    if (sessionToken.isEmpty())
        sessionToken = QStringLiteral("s%1").arg(++m_portal.m_tokens);
    // For caller ":1.42" and token "abc" this gives
    // /org/freedesktop/portal/desktop/session/1_42/abc, which is also the key in m_sessions.
    const QString path = QStringLiteral("%1/session/%2/%3").arg(PORTAL_PATH, m_portal.sender(call), sessionToken);
    m_portal.record(QStringLiteral("CreateSession"));
    Session& session = m_portal.m_sessions[path];
    // The caller's bus name is kept because later calls on this session are checked against it.
    session.owner = call.service();
    session.object = std::make_unique<SessionObject>(m_portal, path);
    m_portal.m_bus.registerObject(path, session.object.get(), QDBusConnection::ExportAllSlots);
    // The running service hands the handle back as a string.
    m_portal.respond(call, token, 0, {{QStringLiteral("session_handle"), path}});
    // Must be the same path that respond() builds from the sender and token, or the client would
    // listen in the wrong place.
    return QDBusObjectPath(QStringLiteral("%1/request/%2/%3").arg(PORTAL_PATH, m_portal.sender(call), token));
}

QDBusObjectPath RemoteDesktopObject::SelectDevices(const QDBusObjectPath& session, const QVariantMap& options) {
    const QDBusMessage call = message();
    const QString token = options.value(QStringLiteral("handle_token")).toString();
    const QString restore = options.value(QStringLiteral("restore_token")).toString();
    // Options left out read as 0, so a call without any is recorded as "SelectDevices types=0
    // persist_mode=0 restore_token=none".
    m_portal.record(QStringLiteral("SelectDevices types=%1 persist_mode=%2 restore_token=%3")
                        .arg(options.value(QStringLiteral("types")).toUInt())
                        .arg(options.value(QStringLiteral("persist_mode")).toUInt())
                        .arg(restore.isEmpty() ? QStringLiteral("none") : restore));
    auto it = m_portal.m_sessions.find(session.path());
    // The condition groups as (unknown session or other owner) ? 2 : 0. The end test comes first,
    // so `it` is not dereferenced when nothing was found.
    const uint code = it == m_portal.m_sessions.end() || it->second.owner != call.service() ? 2 : 0;
    m_portal.respond(call, token, code, {});
    return QDBusObjectPath(QStringLiteral("%1/request/%2/%3").arg(PORTAL_PATH, m_portal.sender(call), token));
}

// Answers with the code set through the control object, except that an unknown session or another
// caller's session gives 2 whatever was set. Only code 0 marks the session started, which the
// input calls depend on, and fills in results.
QDBusObjectPath RemoteDesktopObject::Start(const QDBusObjectPath& session, const QString&, const QVariantMap& options) {
    const QDBusMessage call = message();
    const QString token = options.value(QStringLiteral("handle_token")).toString();
    m_portal.record(QStringLiteral("Start"));
    auto it = m_portal.m_sessions.find(session.path());
    uint code = m_portal.startResponse;
    QVariantMap results;
    if (it == m_portal.m_sessions.end() || it->second.owner != call.service()) {
        code = 2;
    } else if (code == 0) {
        it->second.started = true;
        results.insert(QStringLiteral("devices"), uint(3));
        // Each successful start hands out a new token, so a test can tell a fresh one from the one
        // it passed in.
        results.insert(QStringLiteral("restore_token"), QStringLiteral("token-%1").arg(++m_portal.m_tokens));
    }
    // The Response is sent while the session still exists; closing it comes after.
    m_portal.respond(call, token, code, results);
    if (code != 0 && it != m_portal.m_sessions.end())
        m_portal.closeSession(it->first, false); // a refused start ends the session
    return QDBusObjectPath(QStringLiteral("%1/request/%2/%3").arg(PORTAL_PATH, m_portal.sender(call), token));
}

// Like the other input calls, this returns nothing, so a rejected call looks the same to the
// client and shows only in the record. Accepted, it reads for example "NotifyKeyboardKeysym 65 1".
void RemoteDesktopObject::NotifyKeyboardKeysym(const QDBusObjectPath& session, const QVariantMap&, int keysym,
                                               uint state) {
    m_portal.startedSession(message(), session, QStringLiteral("NotifyKeyboardKeysym %1 %2").arg(keysym).arg(state));
}

void RemoteDesktopObject::NotifyPointerMotion(const QDBusObjectPath& session, const QVariantMap&, double dx,
                                              double dy) {
    m_portal.startedSession(message(), session, QStringLiteral("NotifyPointerMotion %1 %2").arg(dx).arg(dy));
}

void RemoteDesktopObject::NotifyPointerButton(const QDBusObjectPath& session, const QVariantMap&, int button,
                                              uint state) {
    m_portal.startedSession(message(), session, QStringLiteral("NotifyPointerButton %1 %2").arg(button).arg(state));
}

void RemoteDesktopObject::NotifyPointerAxisDiscrete(const QDBusObjectPath& session, const QVariantMap&, uint axis,
                                                    int steps) {
    m_portal.startedSession(message(), session, QStringLiteral("NotifyPointerAxisDiscrete %1 %2").arg(axis).arg(steps));
}

// The client asked for this itself, so no Closed signal is sent. The record says "Close" here and
// "Closed" when the control object ends the session.
void SessionObject::Close() {
    m_portal.record(QStringLiteral("Close"));
    const QString path = m_path; // this object goes with the session
    m_portal.closeSession(path, false);
}

// --- control ------------------------------------------------------------------------

QStringList ControlObject::Calls() {
    return m_portal.calls();
}

void ControlObject::Clear() {
    m_portal.clear();
}

// Takes effect at the next Start: 0 lets it succeed, and any other code refuses it and ends the
// session.
void ControlObject::SetStartResponse(uint code) {
    m_portal.startResponse = code;
}

void ControlObject::SetPresent(bool present) {
    m_portal.setPresent(present);
}

void ControlObject::SetRemoteDesktop(bool offered) {
    m_portal.remoteDesktop = offered;
}

void ControlObject::SetSilent(bool silent) {
    m_portal.silent = silent;
}

void ControlObject::CloseSessions() {
    m_portal.closeSessions();
}

// --- the portal ---------------------------------------------------------------------

FakePortal::FakePortal(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_remote(*this), m_control(*this) {}

FakePortal::~FakePortal() {
    for (auto& [path, session] : m_sessions)
        m_bus.unregisterObject(path);
}

// The objects are exported before any name is owned. The control name does not depend on
// `present`, so a test can begin without a portal and bring it up later through SetPresent(true).
bool FakePortal::publish(bool present, QString* error) {
    if (!m_bus.registerObject(PORTAL_PATH, &m_remote,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
        !m_bus.registerObject(QString::fromLatin1(CONTROL_PATH), &m_control, QDBusConnection::ExportAllSlots)) {
        *error = QStringLiteral("cannot register the objects: ") + m_bus.lastError().message();
        return false;
    }
    if (!m_bus.registerService(QString::fromLatin1(CONTROL_SERVICE))) {
        *error = QStringLiteral("cannot own %1: %2").arg(QLatin1String(CONTROL_SERVICE), m_bus.lastError().message());
        return false;
    }
    if (present && !setPresent(true)) {
        *error = QStringLiteral("cannot own %1: %2").arg(PORTAL_SERVICE, m_bus.lastError().message());
        return false;
    }
    return true;
}

// Only the service name comes and goes; the exported objects, the sessions and the record stay as
// they are.
bool FakePortal::setPresent(bool present) {
    return present ? m_bus.registerService(PORTAL_SERVICE) : m_bus.unregisterService(PORTAL_SERVICE);
}

void FakePortal::record(const QString& line) {
    m_calls.append(line);
    if (m_observer)
        m_observer(line);
}

// Turns a unique bus name into a path element: ":1.42" becomes "1_42". A client knows its own name
// and token, so it can work out the request path and subscribe before it calls.
QString FakePortal::sender(const QDBusMessage& message) const {
    QString name = message.service();
    if (name.startsWith(QLatin1Char(':')))
        name.remove(0, 1);
    return name.replace(QLatin1Char('.'), QLatin1Char('_'));
}

void FakePortal::respond(const QDBusMessage& call, const QString& token, uint code, const QVariantMap& results) {
    // Before the method's reply: a caller that subscribes after its call
    // misses it.
    const QString path = QStringLiteral("%1/request/%2/%3").arg(PORTAL_PATH, sender(call), token);
    // A targeted signal reaches only the caller, so other clients on the bus do not see this
    // answer.
    QDBusMessage signal = QDBusMessage::createTargetedSignal(
        call.service(), path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    signal << code << results;
    m_bus.send(signal);
}

// Records an input call, with "REJECTED " in front when the session is unknown, not started or
// owned by another bus name. The end test must stay first because the other two dereference `it`.
bool FakePortal::startedSession(const QDBusMessage& call, const QDBusObjectPath& session, const QString& line) {
    auto it = m_sessions.find(session.path());
    if (it == m_sessions.end() || !it->second.started || it->second.owner != call.service()) {
        record(QStringLiteral("REJECTED ") + line);
        return false;
    }
    record(line);
    return true;
}

void FakePortal::closeSession(const QString& path, bool emitClosed) {
    auto it = m_sessions.find(path);
    if (it == m_sessions.end())
        return;
    // Sent before the object is unregistered and the entry erased, since the owner's name is read
    // from that entry.
    if (emitClosed) {
        QDBusMessage signal = QDBusMessage::createTargetedSignal(
            it->second.owner, path, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"));
        signal << QVariantMap();
        m_bus.send(signal);
    }
    m_bus.unregisterObject(path);
    // SessionObject::Close may still be running on this object, so the map gives up ownership and
    // the object is deleted once control is back in the event loop.
    it->second.object.release()->deleteLater();
    // Keep this last: Start passes the map's own key as `path`, and that reference is dead after
    // the erase.
    m_sessions.erase(it);
}

void FakePortal::closeSessions() {
    // The paths are copied first because closeSession erases from the map, which would invalidate
    // a loop running over it.
    QStringList paths;
    for (const auto& [path, session] : m_sessions)
        paths.append(path);
    for (const QString& path : paths) {
        record(QStringLiteral("Closed"));
        closeSession(path, true);
    }
}

} // namespace varek::fakeportal
