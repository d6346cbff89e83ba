#include "link/devicecommands.h"

#include "protocol/log.h"
#include "protocol/opcodes.h"

namespace varek {

namespace {

const QString kGestureChar = QString::fromLatin1(GESTURE_CHAR_UUID);

// Predicate: at least `minSize` bytes and byte 0 is `opcode`.
ExchangePredicate startsWith(uint8_t opcode, int minSize) {
    return [opcode, minSize](const QByteArray& d) { return d.size() >= minSize && byte_at(d, 0) == opcode; };
}

bool inByteRange(int v) {
    return v >= 0 && v <= 255;
}

} // namespace

DeviceCommands::DeviceCommands(RingLink& link, QObject* parent) : QObject(parent), m_link(link) {
    m_link.setGetInfoHook([this]() { return handleGetInfo(); });
}

QCoro::Task<void> DeviceCommands::handleGetInfo() {
    if (!m_link.isConnected())
        co_return;
    const auto pause = seconds_to_ms(m_link.timings().getInfoPause);
    co_await m_link.handlePingKeepAlive();
    co_await pause_at_least(pause);

    static constexpr uint8_t kReads[] = {
        OPCODE_GET_SENSITIVITY,   OPCODE_GET_AUTO_SLEEP_TIMEOUT, OPCODE_GET_LEFTHAND,  OPCODE_GET_TX_POWER_MODE,
        OPCODE_GET_MULTITAP_MODE, OPCODE_GET_LED_POWER_MODE,     OPCODE_GET_USER_NAME,
    };
    for (uint8_t op : kReads) {
        auto client = m_link.client();
        if (!client) {
            log_line(QStringLiteral("No device connected"));
            co_return;
        }
        const Result<void> written = co_await client->writeCharacteristic(kGestureChar, build_get(op));
        if (!written.ok()) {
            log_line(written.error());
            co_return;
        }
        co_await pause_at_least(pause);
    }
    if (m_readProfile)
        (void)co_await m_readProfile();
    emit flashButtonUpdateRequested();
}

QCoro::Task<bool> DeviceCommands::writeValues(QByteArray packet) {
    auto client = m_link.client();
    if (!client)
        co_return false;
    const Result<void> written = co_await client->writeCharacteristic(kGestureChar, packet);
    co_return written.ok();
}

QCoro::Task<bool> DeviceCommands::handleSetInfo(int opcode, int value) {
    if (!m_link.isConnected())
        co_return false;
    if (!inByteRange(opcode) || !inByteRange(value))
        co_return false;
    co_return co_await writeValues(build_set_u8(uint8_t(opcode), unsigned(value)));
}

QCoro::Task<bool> DeviceCommands::handleSetPower(int opcode, int mode, int brightness) {
    if (!m_link.isConnected())
        co_return false;
    if (!inByteRange(opcode) || !inByteRange(mode) || !inByteRange(brightness))
        co_return false;
    QByteArray packet = build_set_u8(uint8_t(opcode), unsigned(mode));
    packet.append(char(brightness));
    co_return co_await writeValues(packet);
}

QCoro::Task<Result<void>> DeviceCommands::handleRenameDevice(QString new_name) {
    auto client = m_link.client();
    if (!client)
        co_return Result<void>::failure(QStringLiteral("No device connected"));
    const Result<void> written = co_await client->writeCharacteristic(kGestureChar, build_set_user_name(new_name));
    co_return written;
}

// --- advanced ----------------------------------------------------------------------------

QCoro::Task<bool> DeviceCommands::setExchange(QByteArray packet, uint8_t opcode) {
    const ExchangePredicate accepts = startsWith(opcode, 2);
    const auto reply = co_await m_link.ble_exchange_notify(packet, accepts);
    co_return reply&& is_set_reply_ok(*reply);
}

QCoro::Task<std::optional<uint16_t>> DeviceCommands::advanced_get_flag_group(unsigned group_id) {
    const uint8_t group = uint8_t(group_id & 0xFF);
    const ExchangePredicate accepts = [group](const QByteArray& d) {
        return d.size() >= 4 && byte_at(d, 0) == OPCODE_GET_FLAG_GROUP && byte_at(d, 1) == group;
    };
    const QByteArray packet = build_get_flag_group(group);
    const auto reply = co_await m_link.ble_exchange_notify(packet, accepts);
    if (!reply)
        co_return std::nullopt;
    co_return u16le_at(*reply, 2);
}

QCoro::Task<bool> DeviceCommands::advanced_set_flag_group(unsigned group_id, unsigned flags_u16) {
    co_return co_await setExchange(build_set_flag_group(group_id & 0xFF, flags_u16 & 0xFFFF), OPCODE_SET_FLAG_GROUP);
}

QCoro::Task<std::optional<uint8_t>> DeviceCommands::advanced_get_edge_scroll_step() {
    const ExchangePredicate accepts = startsWith(OPCODE_GET_EDGE_SCROLL_STEP, 2);
    const QByteArray packet = build_get(OPCODE_GET_EDGE_SCROLL_STEP);
    const auto reply = co_await m_link.ble_exchange_notify(packet, accepts);
    if (!reply)
        co_return std::nullopt;
    co_return parse_ble_get_u8_response(*reply, OPCODE_GET_EDGE_SCROLL_STEP);
}

QCoro::Task<bool> DeviceCommands::advanced_set_edge_scroll_step(unsigned step_px) {
    co_return co_await setExchange(build_set_u8(OPCODE_SET_EDGE_SCROLL_STEP, step_px & 0xFF),
                                   OPCODE_SET_EDGE_SCROLL_STEP);
}

QCoro::Task<std::optional<std::array<uint8_t, 3>>> DeviceCommands::advanced_fetch_protocol_info() {
    const ExchangePredicate accepts = [](const QByteArray& d) {
        return d.size() >= 5 && byte_at(d, 0) == OPCODE_GET_PROTOCOL_INFO && byte_at(d, 1) == OPCODE_GET_PROTOCOL_INFO;
    };
    const QByteArray packet = build_get(OPCODE_GET_PROTOCOL_INFO);
    const auto reply = co_await m_link.ble_exchange_notify(packet, accepts);
    if (!reply)
        co_return std::nullopt;
    co_return std::array<uint8_t, 3>{byte_at(*reply, 2), byte_at(*reply, 3), byte_at(*reply, 4)};
}

QCoro::Task<std::optional<uint8_t>> DeviceCommands::advanced_get_edge_scroll_width() {
    const ExchangePredicate accepts = startsWith(OPCODE_GET_EDGE_SCROLL_WIDTH, 2);
    const QByteArray packet = build_get(OPCODE_GET_EDGE_SCROLL_WIDTH);
    const auto reply = co_await m_link.ble_exchange_notify(packet, accepts);
    if (!reply)
        co_return std::nullopt;
    co_return parse_ble_get_u8_response(*reply, OPCODE_GET_EDGE_SCROLL_WIDTH);
}

QCoro::Task<bool> DeviceCommands::advanced_set_edge_scroll_width(unsigned percent) {
    co_return co_await setExchange(build_set_u8(OPCODE_SET_EDGE_SCROLL_WIDTH, percent & 0xFF),
                                   OPCODE_SET_EDGE_SCROLL_WIDTH);
}

QCoro::Task<std::optional<uint8_t>> DeviceCommands::advanced_get_long_hold_modstrip_mode() {
    const ExchangePredicate accepts = [](const QByteArray& d) {
        return d.size() >= 3 && byte_at(d, 0) == OPCODE_GET_LONG_HOLD_MODSTRIP_MODE &&
               byte_at(d, 1) == OPCODE_GET_LONG_HOLD_MODSTRIP_MODE;
    };
    const QByteArray packet = build_get(OPCODE_GET_LONG_HOLD_MODSTRIP_MODE);
    const auto reply = co_await m_link.ble_exchange_notify(packet, accepts);
    if (!reply)
        co_return std::nullopt;
    co_return byte_at(*reply, 2);
}

QCoro::Task<bool> DeviceCommands::advanced_set_long_hold_modstrip_mode(unsigned mode) {
    co_return co_await setExchange(build_set_u8(OPCODE_SET_LONG_HOLD_MODSTRIP_MODE, mode & 0xFF),
                                   OPCODE_SET_LONG_HOLD_MODSTRIP_MODE);
}

} // namespace varek
