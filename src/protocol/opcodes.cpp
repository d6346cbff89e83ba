#include "protocol/opcodes.h"

namespace varek {

const std::set<uint8_t> BLE_NOTIFY_SILENT_FIRST = {
    OPCODE_SET_EDGE_SCROLL_WIDTH,
    OPCODE_GET_EDGE_SCROLL_WIDTH,
    OPCODE_SET_FLAG_GROUP,
    OPCODE_GET_FLAG_GROUP,
    OPCODE_GET_PROTOCOL_INFO,
    OPCODE_SET_EDGE_SCROLL_STEP,
    OPCODE_GET_EDGE_SCROLL_STEP,
    OPCODE_GET_ALL_CONFIG,
    OPCODE_SET_ALL_CONFIG,
    OPCODE_GET_LONG_HOLD_MODSTRIP_MODE,
    OPCODE_SET_LONG_HOLD_MODSTRIP_MODE,
};

bool is_ble_notify_silent_first(uint8_t opcode) {
    return BLE_NOTIFY_SILENT_FIRST.count(opcode) != 0;
}

QString status_name(uint8_t status) {
    switch (status) {
    case VAREK_STATUS_OK:
        return QStringLiteral("OK");
    case VAREK_STATUS_BAD_LENGTH:
        return QStringLiteral("BAD_LENGTH");
    case VAREK_STATUS_BAD_VALUE:
        return QStringLiteral("BAD_VALUE");
    case VAREK_STATUS_BUSY:
        return QStringLiteral("BUSY");
    case VAREK_STATUS_UNSUPPORTED:
        return QStringLiteral("UNSUPPORTED");
    case VAREK_STATUS_ERR:
        return QStringLiteral("ERR");
    }
    return QStringLiteral("UNKNOWN(%1)").arg(status);
}

QString commit_result_name(uint8_t result) {
    switch (result) {
    case COMMIT_RESULT_SUCCESS:
        return QStringLiteral("SUCCESS");
    case COMMIT_RESULT_CRC_MISMATCH:
        return QStringLiteral("CRC_MISMATCH");
    case COMMIT_RESULT_SIZE_INVALID:
        return QStringLiteral("SIZE_INVALID");
    case COMMIT_RESULT_FLASH_WRITE_ERROR:
        return QStringLiteral("FLASH_WRITE_ERROR");
    case COMMIT_RESULT_CORRUPT_BLOB:
        return QStringLiteral("CORRUPT_BLOB");
    }
    return QStringLiteral("UNKNOWN(%1)").arg(result);
}

static QString& firmwareVersionSlot() {
    static QString value = QString::fromLatin1(FIRMWARE_VERSION_AT_START);
    return value;
}

QString FIRMWARE_VERSION() {
    return firmwareVersionSlot();
}
void setFirmwareVersion(const QString& version) {
    firmwareVersionSlot() = version;
}

QString version_base(const std::optional<QString>& version) {
    const QString text = version.value_or(QString()).trimmed();
    const qsizetype plus = text.indexOf(QLatin1Char('+'));
    return plus < 0 ? text : text.left(plus);
}

bool is_firmware_compatible(const std::optional<QString>& firmware_version, const QString& app_version) {
    return version_base(firmware_version) == version_base(app_version);
}

QString compatible_firmware_label(const QString& app_version) {
    return version_base(app_version) + QStringLiteral("+build");
}

QByteArray build_set_user_name(const QString& name) {
    QByteArray out;
    out.append(char(OPCODE_SET_USER_NAME));
    out.append(name.toUtf8());
    return out;
}

QByteArray build_get(uint8_t get_opcode) {
    return QByteArray(1, char(get_opcode));
}

QByteArray build_set_u8(uint8_t set_opcode, unsigned value) {
    QByteArray out;
    out.append(char(set_opcode));
    out.append(char(value & 0xFF));
    return out;
}

QByteArray build_set_led_power_mode(unsigned mode, unsigned brightness) {
    QByteArray out = build_set_u8(OPCODE_SET_LED_POWER_MODE, mode);
    out.append(char(brightness & 0xFF));
    return out;
}

QByteArray build_set_flag_group(unsigned group, unsigned flags) {
    QByteArray out = build_set_u8(OPCODE_SET_FLAG_GROUP, group);
    put_u16le(out, flags & 0xFFFF);
    return out;
}

QByteArray build_get_flag_group(unsigned group) {
    return build_set_u8(OPCODE_GET_FLAG_GROUP, group);
}

QByteArray build_keepalive() {
    QByteArray out(1, char(OPCODE_PING_KEEPALIVE));
    put_u16le(out, 0);
    return out;
}

QByteArray build_flash_begin(unsigned size, uint32_t crc32) {
    QByteArray out(1, char(OPCODE_FLASH_PROFILE_BEGIN));
    put_u16le(out, size & 0xFFFF);
    put_u32le(out, crc32);
    return out;
}

QByteArray build_flash_data(unsigned offset, const QByteArray& chunk) {
    QByteArray out(1, char(OPCODE_FLASH_PROFILE_DATA));
    put_u16le(out, offset & 0xFFFF);
    out.append(chunk);
    return out;
}

QByteArray build_flash_commit() {
    return QByteArray(1, char(OPCODE_FLASH_PROFILE_COMMIT));
}

QByteArray build_flash_readback(unsigned offset, unsigned length) {
    QByteArray out(1, char(OPCODE_FLASH_PROFILE_READBACK));
    put_u16le(out, offset & 0xFFFF);
    put_u16le(out, length & 0xFFFF);
    return out;
}

std::optional<uint8_t> parse_ble_get_u8_response(const QByteArray& data, uint8_t get_opcode) {
    if (data.size() < 2)
        return std::nullopt;
    if (byte_at(data, 0) != get_opcode)
        return std::nullopt;
    if (data.size() >= 3 && byte_at(data, 1) == get_opcode)
        return byte_at(data, 2);
    return byte_at(data, 1);
}

bool is_set_reply_ok(const QByteArray& data) {
    return data.size() >= 2 && byte_at(data, 1) == VAREK_STATUS_OK;
}

ReadbackReply classify_readback_reply(const QByteArray& data) {
    ReadbackReply r;
    if (data.size() == 2) {
        const uint8_t s = byte_at(data, 1);
        if (s == VAREK_STATUS_BAD_LENGTH || s == VAREK_STATUS_BAD_VALUE || s == VAREK_STATUS_BUSY ||
            s == VAREK_STATUS_UNSUPPORTED || s == VAREK_STATUS_ERR) {
            r.isError = true;
            r.status = s;
            return r;
        }
    }
    r.data = data.mid(1);
    return r;
}

std::optional<KeepaliveStatus> parse_keepalive(const QByteArray& data) {
    if (data.size() < 4 || byte_at(data, 0) != OPCODE_PING_KEEPALIVE)
        return std::nullopt;
    return KeepaliveStatus{byte_at(data, 1), byte_at(data, 3)};
}

std::optional<QString> keepalive_mode_name(uint8_t mode) {
    switch (mode) {
    case 0:
        return QStringLiteral("None");
    case 1:
        return QStringLiteral("Cursor");
    case 2:
        return QStringLiteral("Navigation");
    case 3:
        return QStringLiteral("Touch");
    case 4:
        return QStringLiteral("Air");
    }
    return std::nullopt;
}

std::optional<PointerReport> parse_pointer_report(const QByteArray& data) {
    if (data.size() < 6)
        return std::nullopt;
    PointerReport r;
    r.code = byte_at(data, 0);
    r.buttons = byte_at(data, 1);
    r.dx = static_cast<int8_t>(data.at(2));
    r.dy = static_cast<int8_t>(data.at(3));
    r.scroll = static_cast<int8_t>(data.at(4));
    r.pan = static_cast<int8_t>(data.at(5));
    return r;
}

std::optional<FlagGroupReply> parse_flag_group_reply(const QByteArray& data) {
    if (data.size() < 4 || byte_at(data, 0) != OPCODE_GET_FLAG_GROUP)
        return std::nullopt;
    return FlagGroupReply{byte_at(data, 1), u16le_at(data, 2)};
}

std::optional<std::array<uint8_t, 3>> parse_protocol_info_reply(const QByteArray& data) {
    if (data.size() < 5 || byte_at(data, 0) != OPCODE_GET_PROTOCOL_INFO || byte_at(data, 1) != OPCODE_GET_PROTOCOL_INFO)
        return std::nullopt;
    return std::array<uint8_t, 3>{byte_at(data, 2), byte_at(data, 3), byte_at(data, 4)};
}

std::optional<uint8_t> parse_long_hold_modstrip_reply(const QByteArray& data) {
    if (data.size() < 3 || byte_at(data, 0) != OPCODE_GET_LONG_HOLD_MODSTRIP_MODE ||
        byte_at(data, 1) != OPCODE_GET_LONG_HOLD_MODSTRIP_MODE)
        return std::nullopt;
    return byte_at(data, 2);
}

std::optional<QString> parse_user_name_reply(const QByteArray& data) {
    if (data.isEmpty() || byte_at(data, 0) != OPCODE_GET_USER_NAME)
        return std::nullopt;
    QByteArray name = data.mid(1);
    const qsizetype nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    return QString::fromUtf8(name);
}

} // namespace varek
