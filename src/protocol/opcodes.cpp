/*
 * Builds the command packets sent to the ring and turns its replies into typed values. A packet
 * starts with its opcode and the builders append the fields behind it. The parsers compare the
 * length before they read a byte, because byteAt() needs a valid index, and those returning an
 * optional give nothing when the packet does not fit. The firmware version is the one piece of
 * state that changes; the rest depends on the arguments alone.
 */
#include "protocol/opcodes.h"

namespace varek {

// Built during static initialisation, so isBleNotifySilentFirst() must not be called from another
// file's static initialiser.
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

bool isBleNotifySilentFirst(uint8_t opcode) {
    return BLE_NOTIFY_SILENT_FIRST.count(opcode) != 0;
}

QString statusName(uint8_t status) {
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

QString commitResultName(uint8_t result) {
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

// The function-local static is created on first use, so the version can be read or set even before
// main() starts. Access to the string is not locked.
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

// Cuts at the first plus sign after trimming: " 1.0.5+a7 " gives "1.0.5". A missing version gives
// an empty string.
QString versionBase(const std::optional<QString>& version) {
    const QString text = version.value_or(QString()).trimmed();
    const qsizetype plus = text.indexOf(QLatin1Char('+'));
    return plus < 0 ? text : text.left(plus);
}

// Compares base versions as exact text, without ordering: "1.0.5+a7" matches "1.0.5", but "1.0.6"
// does not. A missing firmware version matches only an app version whose base is empty.
bool isFirmwareCompatible(const std::optional<QString>& firmware_version, const QString& app_version) {
    return versionBase(firmware_version) == versionBase(app_version);
}

QString compatibleFirmwareLabel(const QString& app_version) {
    return versionBase(app_version) + QStringLiteral("+build");
}

QByteArray buildSetUserName(const QString& name) {
    QByteArray out;
    out.append(char(OPCODE_SET_USER_NAME));
    out.append(name.toUtf8());
    return out;
}

QByteArray buildGet(uint8_t get_opcode) {
    return QByteArray(1, char(get_opcode));
}

QByteArray buildSetU8(uint8_t set_opcode, unsigned value) {
    QByteArray out;
    out.append(char(set_opcode));
    out.append(char(value & 0xFF));
    return out;
}

QByteArray buildSetLedPowerMode(unsigned mode, unsigned brightness) {
    QByteArray out = buildSetU8(OPCODE_SET_LED_POWER_MODE, mode);
    out.append(char(brightness & 0xFF));
    return out;
}

// Group 2 with flags 0x0103 becomes [117][2][0x03][0x01].
QByteArray buildSetFlagGroup(unsigned group, unsigned flags) {
    QByteArray out = buildSetU8(OPCODE_SET_FLAG_GROUP, group);
    putU16le(out, flags & 0xFFFF);
    return out;
}

// The request has the same opcode-plus-one-byte shape as a set command, so it reuses that builder.
QByteArray buildGetFlagGroup(unsigned group) {
    return buildSetU8(OPCODE_GET_FLAG_GROUP, group);
}

QByteArray buildKeepalive() {
    QByteArray out(1, char(OPCODE_PING_KEEPALIVE));
    putU16le(out, 0);
    return out;
}

// Seven bytes: opcode, 16-bit size, then the 32-bit CRC, low byte first.
QByteArray buildFlashBegin(unsigned size, uint32_t crc32) {
    QByteArray out(1, char(OPCODE_FLASH_PROFILE_BEGIN));
    putU16le(out, size & 0xFFFF);
    putU32le(out, crc32);
    return out;
}

// The opcode and offset take 3 bytes, so a chunk of FLASH_DATA_CHUNK_MAX (17) fills a 20-byte
// packet exactly. The chunk is appended whole, so the caller has to do the splitting.
QByteArray buildFlashData(unsigned offset, const QByteArray& chunk) {
    QByteArray out(1, char(OPCODE_FLASH_PROFILE_DATA));
    putU16le(out, offset & 0xFFFF);
    out.append(chunk);
    return out;
}

QByteArray buildFlashCommit() {
    return QByteArray(1, char(OPCODE_FLASH_PROFILE_COMMIT));
}

QByteArray buildFlashReadback(unsigned offset, unsigned length) {
    QByteArray out(1, char(OPCODE_FLASH_PROFILE_READBACK));
    putU16le(out, offset & 0xFFFF);
    putU16le(out, length & 0xFFFF);
    return out;
}

// Accepts both reply forms: [104][7] and [104][104][7] each give 7.
std::optional<uint8_t> parseBleGetU8Response(const QByteArray& data, uint8_t get_opcode) {
    if (data.size() < 2)
        return std::nullopt;
    if (byteAt(data, 0) != get_opcode)
        return std::nullopt;
    // The size test comes first because a two-byte [104][104] has no third byte; its second byte
    // is then the value, 104.
    if (data.size() >= 3 && byteAt(data, 1) == get_opcode)
        return byteAt(data, 2);
    return byteAt(data, 1);
}

// Byte 0 is not compared, so the caller must already know which command the reply answers.
bool isSetReplyOk(const QByteArray& data) {
    return data.size() >= 2 && byteAt(data, 1) == VAREK_STATUS_OK;
}

// OK is not among the error codes, so [133][0] is one data byte of value 0. A reply of one byte or
// none comes back as empty data, not as an error.
ReadbackReply classifyReadbackReply(const QByteArray& data) {
    ReadbackReply r;
    if (data.size() == 2) {
        const uint8_t s = byteAt(data, 1);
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

// Byte 2 is skipped: [120][87][0][1] gives battery 87 and mode 1. The mode is passed on unchecked;
// keepaliveModeName() gives nothing for values above 4.
std::optional<KeepaliveStatus> parseKeepalive(const QByteArray& data) {
    if (data.size() < 4 || byteAt(data, 0) != OPCODE_PING_KEEPALIVE)
        return std::nullopt;
    return KeepaliveStatus{byteAt(data, 1), byteAt(data, 3)};
}

std::optional<QString> keepaliveModeName(uint8_t mode) {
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

// The code is stored without being checked, and bytes past the sixth are ignored. The signed casts
// turn a raw 0xFF into a movement of -1.
std::optional<PointerReport> parsePointerReport(const QByteArray& data) {
    if (data.size() < 6)
        return std::nullopt;
    PointerReport r;
    r.code = byteAt(data, 0);
    r.buttons = byteAt(data, 1);
    r.dx = static_cast<int8_t>(data.at(2));
    r.dy = static_cast<int8_t>(data.at(3));
    r.scroll = static_cast<int8_t>(data.at(4));
    r.pan = static_cast<int8_t>(data.at(5));
    return r;
}

// The opcode appears once here, so [118][2][0x03][0x01] gives group 2 and flags 0x0103.
std::optional<FlagGroupReply> parseFlagGroupReply(const QByteArray& data) {
    if (data.size() < 4 || byteAt(data, 0) != OPCODE_GET_FLAG_GROUP)
        return std::nullopt;
    return FlagGroupReply{byteAt(data, 1), u16leAt(data, 2)};
}

std::optional<std::array<uint8_t, 3>> parseProtocolInfoReply(const QByteArray& data) {
    if (data.size() < 5 || byteAt(data, 0) != OPCODE_GET_PROTOCOL_INFO || byteAt(data, 1) != OPCODE_GET_PROTOCOL_INFO)
        return std::nullopt;
    return std::array<uint8_t, 3>{byteAt(data, 2), byteAt(data, 3), byteAt(data, 4)};
}

std::optional<uint8_t> parseLongHoldModstripReply(const QByteArray& data) {
    if (data.size() < 3 || byteAt(data, 0) != OPCODE_GET_LONG_HOLD_MODSTRIP_MODE ||
        byteAt(data, 1) != OPCODE_GET_LONG_HOLD_MODSTRIP_MODE)
        return std::nullopt;
    return byteAt(data, 2);
}

// A reply holding just the opcode is a valid empty name, whereas a wrong opcode gives nothing.
std::optional<QString> parseUserNameReply(const QByteArray& data) {
    if (data.isEmpty() || byteAt(data, 0) != OPCODE_GET_USER_NAME)
        return std::nullopt;
    // The cut is made on the raw bytes before decoding, so whatever follows the terminator never
    // reaches the name. Without a terminator the whole remainder is used.
    QByteArray name = data.mid(1);
    const qsizetype nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    return QString::fromUtf8(name);
}

} // namespace varek
