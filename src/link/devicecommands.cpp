/*
 * Turns settings reads and writes into packets for the ring, over two paths that share the link.
 * Plain setters, renaming and the settings read write straight to the gesture characteristic and
 * report only whether the write went through. The advanced commands go through the link's
 * exchange, which hands back a reply matched by a predicate, or nothing. Each predicate also fixes
 * the smallest reply size, so the code after it can read those bytes without checking again. The
 * constructor hooks the settings read into the link, which then decides when it runs.
 */
#include "link/devicecommands.h"

#include "protocol/log.h"
#include "protocol/opcodes.h"

namespace varek {

namespace {

const QString GESTURE_CHAR = QString::fromLatin1(GESTURE_CHAR_UUID);

// Predicate: at least `minSize` bytes and byte 0 is `opcode`.
ExchangePredicate startsWith(uint8_t opcode, int minSize) {
    // The size test comes first, so an empty notification is rejected before byte 0 is read.
    return [opcode, minSize](const QByteArray& d) { return d.size() >= minSize && byteAt(d, 0) == opcode; };
}

bool inByteRange(int v) {
    return v >= 0 && v <= 255;
}

Result<void> notConnected() {
    return Result<void>::failure(QStringLiteral("Not connected"));
}

Result<void> outOfRange(int opcode) {
    return Result<void>::failure(QStringLiteral("A value of opcode %1 is outside 0..255").arg(opcode));
}

} // namespace

DeviceCommands::DeviceCommands(RingLink& link, QObject* parent) : QObject(parent), m_link(link) {
    // The hook captures this object, so it must stay alive for as long as the link may call the
    // hook.
    m_link.setGetInfoHook([this]() { return handleGetInfo(); });
}

QCoro::Task<void> DeviceCommands::handleGetInfo() {
    if (!m_link.isConnected())
        co_return;
    // The keep-alive ping goes first, then one pause, then a pause after each read, so the
    // requests reach the ring spaced out. Seven reads make eight pauses in a full run.
    const auto pause = secondsToMs(m_link.timings().getInfoPause);
    co_await m_link.handlePingKeepAlive();
    co_await pauseAtLeast(pause);

    static constexpr uint8_t READS[] = {
        OPCODE_GET_SENSITIVITY,   OPCODE_GET_AUTO_SLEEP_TIMEOUT, OPCODE_GET_LEFTHAND,  OPCODE_GET_TX_POWER_MODE,
        OPCODE_GET_MULTITAP_MODE, OPCODE_GET_LED_POWER_MODE,     OPCODE_GET_USER_NAME,
    };
    // These are requests only: the loop waits for each write, not for the ring's answer.
    for (uint8_t op : READS) {
        // The client is fetched anew on each round because the link can drop or be replaced during
        // the pause. A missing client or a failed write ends the whole run, so neither the profile
        // read nor the signal below happens.
        auto client = m_link.client();
        if (!client) {
            logLine(QStringLiteral("No device connected"));
            co_return;
        }
        const Result<void> written = co_await client->writeCharacteristic(GESTURE_CHAR, buildGet(op));
        if (!written.ok()) {
            logLine(written.error());
            co_return;
        }
        co_await pauseAtLeast(pause);
    }
    // The profile result is discarded: a failed readback still lets the signal go out.
    if (m_readProfile)
        (void)co_await m_readProfile();
    emit flashButtonUpdateRequested();
}

// The packet is taken by value so that the coroutine owns its bytes while it is suspended in the
// write.
QCoro::Task<Result<void>> DeviceCommands::writeValues(QByteArray packet) {
    auto client = m_link.client();
    if (!client)
        co_return Result<void>::failure(QStringLiteral("No device connected"));
    const Result<void> written = co_await client->writeCharacteristic(GESTURE_CHAR, packet);
    co_return written;
}

QCoro::Task<Result<void>> DeviceCommands::handleSetInfo(int opcode, int value) {
    if (!m_link.isConnected())
        co_return notConnected();
    // The check has to come before the narrowing cast below: 256 would otherwise be sent as 0. The
    // connection is tested earlier still, so a bad value on a closed link reports the missing
    // connection.
    if (!inByteRange(opcode) || !inByteRange(value))
        co_return outOfRange(opcode);
    co_return co_await writeValues(buildSetU8(uint8_t(opcode), unsigned(value)));
}

QCoro::Task<Result<void>> DeviceCommands::handleSetPower(int opcode, int mode, int brightness) {
    if (!m_link.isConnected())
        co_return notConnected();
    if (!inByteRange(opcode) || !inByteRange(mode) || !inByteRange(brightness))
        co_return outOfRange(opcode);
    QByteArray packet = buildSetU8(uint8_t(opcode), unsigned(mode));
    // Brightness travels as one extra byte after the mode, in the same packet, so both settings
    // arrive in a single write.
    packet.append(char(brightness));
    co_return co_await writeValues(packet);
}

QCoro::Task<Result<void>> DeviceCommands::handleRenameDevice(QString new_name) {
    auto client = m_link.client();
    if (!client)
        co_return Result<void>::failure(QStringLiteral("No device connected"));
    const Result<void> written = co_await client->writeCharacteristic(GESTURE_CHAR, buildSetUserName(new_name));
    co_return written;
}

// --- advanced ----------------------------------------------------------------------------

QCoro::Task<Result<void>> DeviceCommands::setExchange(QByteArray packet, uint8_t opcode) {
    // Shared tail of the advanced setters. Two bytes are the minimum because byte 0 identifies the
    // reply and byte 1 holds the status used in the refusal text. No reply and a refusal are
    // separate failures, so a caller can tell them apart in the log.
    const ExchangePredicate accepts = startsWith(opcode, 2);
    const auto reply = co_await m_link.bleExchangeNotify(packet, accepts);
    if (!reply)
        co_return Result<void>::failure(QStringLiteral("No reply from the ring to opcode %1").arg(opcode));
    if (!isSetReplyOk(*reply))
        co_return Result<void>::failure(
            QStringLiteral("The ring refused opcode %1 (status %2)").arg(opcode).arg(statusName(byteAt(*reply, 1))));
    co_return Result<void>::success();
}

QCoro::Task<std::optional<uint16_t>> DeviceCommands::advancedGetFlagGroup(unsigned group_id) {
    // The group is cut to its low byte once and used for both the request and the match: 0x102
    // asks for group 2 and accepts only replies for group 2. Matching the group keeps a reply
    // about another group from being taken for this one.
    const uint8_t group = uint8_t(group_id & 0xFF);
    const ExchangePredicate accepts = [group](const QByteArray& d) {
        return d.size() >= 4 && byteAt(d, 0) == OPCODE_GET_FLAG_GROUP && byteAt(d, 1) == group;
    };
    const QByteArray packet = buildGetFlagGroup(group);
    const auto reply = co_await m_link.bleExchangeNotify(packet, accepts);
    if (!reply)
        co_return std::nullopt;
    // The flags occupy bytes 2 and 3, hence the minimum of four bytes above.
    co_return u16leAt(*reply, 2);
}

QCoro::Task<Result<void>> DeviceCommands::advancedSetFlagGroup(unsigned group_id, unsigned flags_u16) {
    // Wider values are masked, not refused: flags 0x12345 go out as 0x2345.
    co_return co_await setExchange(buildSetFlagGroup(group_id & 0xFF, flags_u16 & 0xFFFF), OPCODE_SET_FLAG_GROUP);
}

QCoro::Task<std::optional<uint8_t>> DeviceCommands::advancedGetEdgeScrollStep() {
    const ExchangePredicate accepts = startsWith(OPCODE_GET_EDGE_SCROLL_STEP, 2);
    const QByteArray packet = buildGet(OPCODE_GET_EDGE_SCROLL_STEP);
    const auto reply = co_await m_link.bleExchangeNotify(packet, accepts);
    if (!reply)
        co_return std::nullopt;
    co_return parseBleGetU8Response(*reply, OPCODE_GET_EDGE_SCROLL_STEP);
}

QCoro::Task<Result<void>> DeviceCommands::advancedSetEdgeScrollStep(unsigned step_px) {
    // Only the low byte is sent, so a step of 300 becomes 44; callers must keep to 0..255
    // themselves.
    co_return co_await setExchange(buildSetU8(OPCODE_SET_EDGE_SCROLL_STEP, step_px & 0xFF),
                                   OPCODE_SET_EDGE_SCROLL_STEP);
}

QCoro::Task<std::optional<std::array<uint8_t, 3>>> DeviceCommands::advancedFetchProtocolInfo() {
    // This reply carries the opcode twice, in bytes 0 and 1, so its three data bytes start at
    // index 2 and five bytes are needed.
    const ExchangePredicate accepts = [](const QByteArray& d) {
        return d.size() >= 5 && byteAt(d, 0) == OPCODE_GET_PROTOCOL_INFO && byteAt(d, 1) == OPCODE_GET_PROTOCOL_INFO;
    };
    const QByteArray packet = buildGet(OPCODE_GET_PROTOCOL_INFO);
    const auto reply = co_await m_link.bleExchangeNotify(packet, accepts);
    if (!reply)
        co_return std::nullopt;
    co_return std::array<uint8_t, 3>{byteAt(*reply, 2), byteAt(*reply, 3), byteAt(*reply, 4)};
}

QCoro::Task<std::optional<uint8_t>> DeviceCommands::advancedGetEdgeScrollWidth() {
    const ExchangePredicate accepts = startsWith(OPCODE_GET_EDGE_SCROLL_WIDTH, 2);
    const QByteArray packet = buildGet(OPCODE_GET_EDGE_SCROLL_WIDTH);
    const auto reply = co_await m_link.bleExchangeNotify(packet, accepts);
    if (!reply)
        co_return std::nullopt;
    co_return parseBleGetU8Response(*reply, OPCODE_GET_EDGE_SCROLL_WIDTH);
}

QCoro::Task<Result<void>> DeviceCommands::advancedSetEdgeScrollWidth(unsigned percent) {
    co_return co_await setExchange(buildSetU8(OPCODE_SET_EDGE_SCROLL_WIDTH, percent & 0xFF),
                                   OPCODE_SET_EDGE_SCROLL_WIDTH);
}

QCoro::Task<std::optional<uint8_t>> DeviceCommands::advancedGetLongHoldModstripMode() {
    // The opcode is repeated here too, which puts the mode in byte 2 and not in byte 1 as
    // startsWith would suggest.
    const ExchangePredicate accepts = [](const QByteArray& d) {
        return d.size() >= 3 && byteAt(d, 0) == OPCODE_GET_LONG_HOLD_MODSTRIP_MODE &&
               byteAt(d, 1) == OPCODE_GET_LONG_HOLD_MODSTRIP_MODE;
    };
    const QByteArray packet = buildGet(OPCODE_GET_LONG_HOLD_MODSTRIP_MODE);
    const auto reply = co_await m_link.bleExchangeNotify(packet, accepts);
    if (!reply)
        co_return std::nullopt;
    co_return byteAt(*reply, 2);
}

QCoro::Task<Result<void>> DeviceCommands::advancedSetLongHoldModstripMode(unsigned mode) {
    co_return co_await setExchange(buildSetU8(OPCODE_SET_LONG_HOLD_MODSTRIP_MODE, mode & 0xFF),
                                   OPCODE_SET_LONG_HOLD_MODSTRIP_MODE);
}

} // namespace varek
