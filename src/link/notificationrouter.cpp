/*
 * Turns the bytes of one notification into signals, a stored user name or a call to a host action
 * interface. The constructor hooks the router into the link, which then delivers its current
 * client's notifications to notificationHandler; that runs route inside a catch-all. route stops
 * at the first branch that takes the bytes, and a packet too short or undecodable is thrown as
 * HandlerError. Branches emit as they go, so signals sent before a throw stand: a gesture whose
 * host action fails is routed as Gesture and then again as Error.
 */
#include "link/notificationrouter.h"

#include "actions/interfaces.h"
#include "link/ringlink.h"
#include "protocol/gestures.h"
#include "protocol/log.h"
#include "protocol/opcodes.h"
#include "store/preferences.h"

#include <QStringDecoder>

#include <exception>

namespace varek {

namespace {

// A failure inside the handler: its description ends up after
// "Notification Handler Error: ".
struct HandlerError {
    QString description;
};

// Bounds-checked read of a payload byte; a packet too short for it leaves route by exception. For
// a 2-byte notification, index 1 passes and index 3 throws "index out of range: byte 3 of a 2-byte
// notification".
uint8_t need(const QByteArray& data, int index) {
    if (index >= data.size())
        throw HandlerError{
            QStringLiteral("index out of range: byte %1 of a %2-byte notification").arg(index).arg(data.size())};
    return byteAt(data, index);
}

} // namespace

NotificationRouter::NotificationRouter(RingLink& link, GestureActionRunner* runner, PointerReportHandler* pointer,
                                       QObject* parent)
    : QObject(parent), m_link(link), m_runner(runner), m_pointer(pointer) {
    // The handler holds a bare this, so the link must not deliver a notification once the router
    // is gone. With it installed, the link no longer offers data to its exchange and flash slots
    // itself; route does that.
    m_link.setNotificationHandler([this](const QByteArray& data) { notificationHandler(data); });
}

void NotificationRouter::notificationHandler(const QByteArray& data) {
    // The errors below never leave this function.
    try {
        route(data);
    } catch (const HandlerError& e) {
        // HandlerError is a plain struct, not a std::exception, so without its own clause it would
        // fall to the last one and lose its description.
        reportFailure(e.description, data);
    } catch (const std::exception& e) {
        // A host action or a slot that throws must not take the event loop
        // down with it.
        reportFailure(QString::fromLocal8Bit(e.what()), data);
    } catch (...) {
        reportFailure(QStringLiteral("unknown error"), data);
    }
}

void NotificationRouter::reportFailure(const QString& description, const QByteArray& data) {
    logLine(QStringLiteral("Notification Handler Error: ") + description);
    emit routed(Route::Error, data);
}

// A waiting exchange sees the bytes before the opcode is looked at, so its predicate may claim a
// reply that a later branch would also take; that branch then does not run and its signals are not
// sent.
void NotificationRouter::route(const QByteArray& data) {
    // 1. A waiting exchange.
    if (m_link.offerToExchange(data)) {
        emit routed(Route::Exchange, data);
        return;
    }
    // 2. Late or unclaimed advanced replies go quietly.
    if (!data.isEmpty() && isBleNotifySilentFirst(byteAt(data, 0))) {
        emit routed(Route::Silent, data);
        return;
    }
    // 3.
    if (data.isEmpty())
        throw HandlerError{QStringLiteral("empty notification")};
    const uint8_t op = byteAt(data, 0);
    // Logged only from here on: notifications claimed by an exchange or dropped as silent leave no
    // opcode line.
    logLine(QStringLiteral("RECEIVED OPCODE: ") + QString::number(op));

    // 4.
    switch (op) {
    case OPCODE_PING_KEEPALIVE: {
        const uint8_t battery = need(data, 1);
        emit batteryText(QString::number(battery) + QStringLiteral("%"));
        emit batteryLevelReported(battery);
        // Read after the battery signals on purpose of order: a 2-byte keepalive still updates the
        // battery, then throws here and is routed as Error. A mode byte without a name leaves the
        // mode label as it is.
        const uint8_t mode = need(data, 3);
        if (const auto name = keepaliveModeName(mode))
            emit currentModeText(*name);
        emit routed(Route::Keepalive, data);
        return;
    }
    case OPCODE_GET_SENSITIVITY: {
        const uint8_t v = need(data, 1);
        emit trackpadReported(v);
        logLine(QStringLiteral("Trackpad: ") + QString::number(v));
        emit routed(Route::DeviceSetting, data);
        return;
    }
    case OPCODE_GET_AUTO_SLEEP_TIMEOUT: {
        const uint8_t v = need(data, 1);
        emit autoSleepReported(v);
        // Both %1 markers take the same argument, so a value of 30 logs "SleepTimeout: 30 30".
        logLine(QStringLiteral("SleepTimeout: %1 %1").arg(v));
        emit routed(Route::DeviceSetting, data);
        return;
    }
    case OPCODE_GET_LEFTHAND: {
        const uint8_t v = need(data, 1);
        logLine(QStringLiteral("LeftHanded: ") + QString::number(v));
        // Only 1 counts as on; 0, 2 or 255 report false. The range and multi-tap replies below
        // follow the same rule.
        emit leftHandedReported(v == 1);
        emit routed(Route::DeviceSetting, data);
        return;
    }
    case OPCODE_GET_TX_POWER_MODE: {
        const uint8_t v = need(data, 1);
        logLine(QStringLiteral("Extended Range: ") + QString::number(v));
        emit extendedRangeReported(v == 1);
        emit routed(Route::DeviceSetting, data);
        return;
    }
    case OPCODE_GET_MULTITAP_MODE: {
        const uint8_t v = need(data, 1);
        logLine(QStringLiteral("Multi-Tap: ") + QString::number(v));
        emit multiTapReported(v == 1);
        emit routed(Route::DeviceSetting, data);
        return;
    }
    case OPCODE_GET_LED_POWER_MODE: {
        const uint8_t v = need(data, 1);
        logLine(QStringLiteral("LED Mode: ") + QString::number(v));
        // ledReported needs both bytes: a 2-byte reply logs its mode, then throws here without
        // emitting it.
        const uint8_t brightness = need(data, 2);
        logLine(QStringLiteral("LED Brightness: ") + QString::number(brightness));
        emit ledReported(v, brightness);
        emit routed(Route::DeviceSetting, data);
        return;
    }
    case OPCODE_GET_USER_NAME: {
        // The name runs from byte 1 to the first NUL, or to the end of the packet without one.
        // After the opcode, 41 6E 6E 00 00 gives "Ann"; a NUL straight after the opcode gives an
        // empty name, stored like any other.
        QByteArray raw = data.mid(1);
        const qsizetype end = raw.indexOf('\0');
        if (end >= 0)
            raw.truncate(end);
        // Decoded on its own: a name cut off inside a character is an
        // error, and a leading byte-order mark is kept as a character.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // decode() returns a lazy object and the conversion runs on assignment to QString, so
        // hasError() means something only after this line.
        const QString name = decoder.decode(raw);
        if (decoder.hasError())
            throw HandlerError{QStringLiteral("user name is not valid UTF-8")};
        // Stored before the signals, so a slot that reads the preferences on reload finds the new
        // name.
        prefs::setUsername(name);
        emit userNameReported(name);
        emit settingsReloadRequested();
        logLine(QStringLiteral("User: ") + name);
        emit routed(Route::UserName, data);
        return;
    }
    case OPCODE_FLASH_PROFILE_BEGIN:
    case OPCODE_FLASH_PROFILE_DATA:
    case OPCODE_FLASH_PROFILE_COMMIT:
    case OPCODE_FLASH_PROFILE_READBACK:
        // Stored when a transfer step waits for it, else ignored quietly.
        m_link.offerToFlashSlot(data);
        emit routed(Route::Transfer, data);
        return;
    default:
        break;
    }

    if (const auto key = gestureKeyForCode(op)) {
        if (const auto mode = gestureModeName(op))
            emit currentModeText(*mode);
        // A gesture code without a display name clears the label.
        emit lastGestureText(gestureDisplayName(op).value_or(QString()));
        emit routed(Route::Gesture, data);
        // The labels and routed come before the host action, so the gesture shows even with no
        // runner or a failing one.
        if (m_runner) {
            if (const auto done = m_runner->runGesture(*key); !done)
                throw HandlerError{done.error()};
        }
        return;
    }
    // Reached only by opcodes that no case and no gesture code has claimed. The handler gets the
    // whole packet, opcode included.
    if (op >= 1 && op <= 5) {
        emit routed(Route::Pointer, data);
        if (m_pointer) {
            if (const auto done = m_pointer->handlePointerReport(data); !done)
                throw HandlerError{done.error()};
        }
        return;
    }
    logLine(QStringLiteral("Unknown opcode: ") + QString::number(op));
    emit routed(Route::Unknown, data);
}

} // namespace varek
