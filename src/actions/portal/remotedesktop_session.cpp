/*
 * Opens, uses and ends one remote desktop session of the desktop portal over D-Bus. open() runs
 * CreateSession, SelectDevices and Start in that order, each through request(), which waits in a
 * local event loop for the portal's Response signal. The first step yields m_handle, the session's
 * object path, which the later steps and the input events all need. Input events are sent without
 * waiting for a reply. A close from this side or from the desktop ends in drop(), which clears the
 * handle.
 */
#include "actions/portal/remotedesktop_session.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

#include <atomic>

namespace varek {

namespace {

// The longest time that close() may block its caller.
constexpr int CLOSE_TIMEOUT_MS = 1000;

// In process 4711 the tokens run varek4711_1, varek4711_2 and so on. They become the last element
// of an object path, where only letters, digits and underscores are allowed.
QString nextToken() {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("varek%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

// What a failed call means to the user.
QString callErrorText(const QDBusError& error) {
    const QString name = error.name();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return QStringLiteral("No desktop portal (org.freedesktop.portal.Desktop) runs on the session bus; "
                              "install and start xdg-desktop-portal");
    if (name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject"))
        return QStringLiteral("The desktop portal offers no remote desktop interface "
                              "(org.freedesktop.portal.RemoteDesktop); this desktop cannot take input from "
                              "other programs");
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return QStringLiteral("The desktop portal did not answer in time");
    return QStringLiteral("The desktop portal failed: %1").arg(error.message().isEmpty() ? name : error.message());
}

// A handle given as an object path or, as the running portal service does,
// as a string.
QString handleText(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>() && value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    // A variant inside a variant is unwrapped until a path or another value is left.
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return handleText(value.value<QDBusVariant>().variant());
    return value.toString();
}

} // namespace

RemoteDesktopSession::RemoteDesktopSession(QDBusConnection bus, PortalTimings timings, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_timings(timings) {}

RemoteDesktopSession::~RemoteDesktopSession() {
    close();
    unsubscribeResponse();
}

// The portal builds request paths from the caller's unique bus name in this form: ":1.42" becomes
// "1_42".
QString RemoteDesktopSession::senderPart() const {
    QString name = m_bus.baseService();
    if (name.startsWith(QLatin1Char(':')))
        name.remove(0, 1);
    return name.replace(QLatin1Char('.'), QLatin1Char('_'));
}

// Only one request path is watched at a time. It is stored because the disconnect has to name the
// same path again.
bool RemoteDesktopSession::subscribeResponse(const QString& path) {
    unsubscribeResponse();
    m_requestPath = path;
    return m_bus.connect(QString::fromLatin1(PORTAL_SERVICE), path, QString::fromLatin1(PORTAL_REQUEST),
                         QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

void RemoteDesktopSession::unsubscribeResponse() {
    if (m_requestPath.isEmpty())
        return;
    m_bus.disconnect(QString::fromLatin1(PORTAL_SERVICE), m_requestPath, QString::fromLatin1(PORTAL_REQUEST),
                     QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    m_requestPath.clear();
}

void RemoteDesktopSession::onResponse(uint response, const QVariantMap& results) {
    // The first response wins; later ones are dropped until request() resets m_answer for its next
    // call.
    if (m_answer)
        return;
    m_answer = Answer{response, results};
    emit answered();
}

// Makes an asynchronous portal call look like a blocking one. m_answer and m_requestPath hold one
// request each, so calls must not overlap; open() ensures that with m_opening.
Result<RemoteDesktopSession::Answer> RemoteDesktopSession::request(const QString& method, QVariantList args,
                                                                   QVariantMap options, int responseTimeoutMs) {
    const QString token = nextToken();
    options.insert(QStringLiteral("handle_token"), token);
    args.append(options);
    // Subscribed before the call: the response may come before the reply.
    m_answer.reset();
    // With the sender ":1.42" and the token varek4711_1 the path ends in
    // /request/1_42/varek4711_1, which is where the portal is expected to emit the response.
    subscribeResponse(QStringLiteral("%1/request/%2/%3").arg(QLatin1String(PORTAL_PATH), senderPart(), token));

    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(PORTAL_SERVICE), QString::fromLatin1(PORTAL_PATH),
                                       QString::fromLatin1(PORTAL_REMOTE_DESKTOP), method);
    call.setArguments(args);
    QDBusPendingCall pending = m_bus.asyncCall(call, m_timings.callTimeoutMs);
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    Result<void> called = Result<void>::success();
    // The method's reply and the Response signal may come in either order. This flag marks the
    // first and m_answer the second, and a successful wait needs both.
    bool replied = false;
    // The loop is the receiver or context of all three connections, so they end with it and the
    // lambdas cannot run after the locals they capture are gone.
    connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
        QDBusPendingReply<QDBusObjectPath> reply = watcher;
        if (reply.isError()) {
            called = Result<void>::failure(callErrorText(reply.error()));
            loop.quit();
            return;
        }
        replied = true;
        // An older portal may name another request path than predicted.
        const QString path = reply.value().path();
        if (!m_answer && !path.isEmpty() && path != m_requestPath)
            subscribeResponse(path);
        if (m_answer)
            loop.quit();
        else
            timer.start(responseTimeoutMs);
    });
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A response (delivered through onResponse) after the reply ends the wait.
    connect(this, &RemoteDesktopSession::answered, &loop, [&] {
        if (replied)
            loop.quit();
    });
    // One timer serves both waits: first for the reply, then restarted with the response timeout.
    // The extra 500 ms lets the bus report its own call timeout first, so that its error text is
    // used.
    timer.start(m_timings.callTimeoutMs + 500);
    // Quitting a loop that has not started has no effect, so the wait is entered only while the
    // outcome is still open.
    if (!(m_answer && replied) && called)
        loop.exec();
    unsubscribeResponse();

    if (!called)
        return Result<Answer>::failure(called.error());
    if (!m_answer)
        return Result<Answer>::failure(
            replied ? QStringLiteral("The desktop portal gave no answer to %1 in time").arg(method)
                    : QStringLiteral("The desktop portal did not answer in time"));
    const Answer answer = *m_answer;
    m_answer.reset();
    return Result<Answer>::success(answer);
}

// Blocks until the desktop has answered, while events go on being handled. Success carries the new
// restore token, which is empty when a session was already open or the portal returned none.
Result<QString> RemoteDesktopSession::open(const QString& restoreToken) {
    using Opened = Result<QString>;
    if (m_opening)
        return Opened::failure(QStringLiteral("Input control is still waiting for the desktop's answer"));
    if (isOpen())
        return Opened::success(QString());
    if (!m_bus.isConnected())
        return Opened::failure(
            QStringLiteral("No session bus: input control through the desktop portal is unavailable"));
    m_opening = true;
    // Clears m_opening on every way out, including the early failures, so a failed attempt does
    // not block the next one.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_opening};

    // The desktop or the user said no (a response other than 0).
    auto refusal = [](const QString& step, uint code) {
        // Code 1 is the portal's answer when the user cancels. With another code, such as 2, the
        // text names the step that was refused.
        return Opened::failure(
            code == 1 ? QStringLiteral("Input control was not allowed (the request was declined)")
                      : QStringLiteral("Input control was not allowed (the desktop refused %1)").arg(step));
    };

    QVariantMap createOptions;
    // This token names the session; request() adds a separate handle_token that names the request.
    createOptions.insert(QStringLiteral("session_handle_token"), nextToken());
    const Result<Answer> created = request(QStringLiteral("CreateSession"), {}, createOptions, m_timings.callTimeoutMs);
    if (!created)
        return Opened::failure(created.error());
    if (created->response != 0)
        return refusal(QStringLiteral("the session"), created->response);
    const QString handle = handleText(created->results.value(QStringLiteral("session_handle")));
    if (handle.isEmpty() || !handle.startsWith(QLatin1Char('/')))
        return Opened::failure(QStringLiteral("The desktop portal gave no session"));
    m_handle = handle;
    // Watched before the next step, because the desktop may end the session while the remaining
    // requests are still waiting.
    m_bus.connect(QString::fromLatin1(PORTAL_SERVICE), m_handle, QString::fromLatin1(PORTAL_SESSION),
                  QStringLiteral("Closed"), this, SLOT(onClosed(QVariantMap)));
    // From here on a session exists, so a failed step has to close it; the failures above had
    // nothing to close. The step's name is used only when the portal did answer.
    auto failWith = [&](const Result<Answer>& answer, const QString& step) {
        close();
        if (!answer)
            return Opened::failure(answer.error());
        return refusal(step, answer->response);
    };
    const QString closedByDesktop = QStringLiteral("The desktop closed the input control session");

    QVariantMap selectOptions;
    selectOptions.insert(QStringLiteral("types"), PORTAL_DEVICE_KEYBOARD | PORTAL_DEVICE_POINTER);
    selectOptions.insert(QStringLiteral("persist_mode"), PORTAL_PERSIST_UNTIL_REVOKED);
    // Without a stored token the option is left out altogether.
    if (!restoreToken.isEmpty())
        selectOptions.insert(QStringLiteral("restore_token"), restoreToken);
    const Result<Answer> selected =
        request(QStringLiteral("SelectDevices"), {QVariant::fromValue(QDBusObjectPath(m_handle))}, selectOptions,
                m_timings.callTimeoutMs);
    if (!selected || selected->response != 0)
        return failWith(selected, QStringLiteral("the devices"));
    // onClosed can run inside the event loop of request() and clear m_handle, so the handle is
    // checked again before the next call is built from it.
    if (!isOpen()) // closed by the desktop meanwhile
        return Opened::failure(closedByDesktop);

    // Start has a timeout of its own, since this is the step in which the user may have to answer
    // a dialog.
    const Result<Answer> started =
        request(QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(m_handle)), QString()}, {},
                m_timings.startTimeoutMs);
    if (!started || started->response != 0)
        return failWith(started, QStringLiteral("the start"));
    if (!isOpen())
        return Opened::failure(closedByDesktop);
    // A missing entry turns into an empty text, not an error: the session works without a restore
    // token.
    return Opened::success(started->results.value(QStringLiteral("restore_token")).toString());
}

// Forgets the session on this side and sends nothing to the portal. The handle is cleared last
// because the disconnect still needs it.
void RemoteDesktopSession::drop() {
    if (m_handle.isEmpty())
        return;
    m_bus.disconnect(QString::fromLatin1(PORTAL_SERVICE), m_handle, QString::fromLatin1(PORTAL_SESSION),
                     QStringLiteral("Closed"), this, SLOT(onClosed(QVariantMap)));
    m_handle.clear();
}

// Does nothing without a session, so it may be called repeatedly. It does not emit closed(), which
// is kept for a close by the desktop.
void RemoteDesktopSession::close() {
    if (m_handle.isEmpty())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(PORTAL_SERVICE), m_handle,
                                                       QString::fromLatin1(PORTAL_SESSION), QStringLiteral("Close"));
    // Waited for (briefly): the events before it and the close itself reach
    // the portal even when the program ends right after.
    m_bus.call(call, QDBus::Block, CLOSE_TIMEOUT_MS);
    drop();
}

void RemoteDesktopSession::onClosed(const QVariantMap&) {
    // A signal delivered after close() finds no handle and is ignored. Otherwise the session is
    // dropped before closed() is emitted, so the receivers already see it as gone.
    if (m_handle.isEmpty())
        return;
    drop();
    emit closed();
}

// Bus signals reach this object as queued meta calls. This delivers those already posted to it,
// without running an event loop or touching other objects' events.
void RemoteDesktopSession::takePendingSignals() {
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// The arguments start with the session path and an empty options map, followed by the event's own
// values. True means that the message was handed to the bus, not that the portal accepted the
// event.
bool RemoteDesktopSession::notify(const QString& method, const QVariantList& tail) {
    if (m_handle.isEmpty())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(PORTAL_SERVICE), QString::fromLatin1(PORTAL_PATH),
                                       QString::fromLatin1(PORTAL_REMOTE_DESKTOP), method);
    QVariantList args{QVariant::fromValue(QDBusObjectPath(m_handle)), QVariantMap()};
    args.append(tail);
    call.setArguments(args);
    return m_bus.send(call);
}

bool RemoteDesktopSession::keyboardKeysym(std::uint32_t keysym, bool pressed) {
    // The casts fix the D-Bus types: the method takes a signed keysym and an unsigned state, and
    // other types would not match its signature.
    return notify(QStringLiteral("NotifyKeyboardKeysym"),
                  {static_cast<int>(keysym), static_cast<uint>(pressed ? 1 : 0)});
}

bool RemoteDesktopSession::pointerMotion(double dx, double dy) {
    // Doubles are what the method takes, so the whole numbers of moveBy are widened on the way in.
    return notify(QStringLiteral("NotifyPointerMotion"), {dx, dy});
}

bool RemoteDesktopSession::pointerButton(int evdevButton, bool pressed) {
    return notify(QStringLiteral("NotifyPointerButton"), {evdevButton, static_cast<uint>(pressed ? 1 : 0)});
}

bool RemoteDesktopSession::pointerAxisDiscrete(std::uint32_t axis, int steps) {
    // Here the axis is unsigned and the steps are signed, as their sign carries the direction.
    return notify(QStringLiteral("NotifyPointerAxisDiscrete"), {static_cast<uint>(axis), steps});
}

} // namespace varek
