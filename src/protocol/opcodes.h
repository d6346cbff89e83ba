#pragma once
// The ring's wire vocabulary: characteristic ids, opcodes, status codes,
// configuration groups, the packets the host builds and the small rules for
// reading what the ring sends.  Everything here is constant or pure.
//
// Bytes travel as QByteArray; multi-byte fields are little-endian.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <set>

namespace varek {

// --- GATT identifiers -------------------------------------------------------
inline constexpr const char* GESTURE_CHAR_UUID = "b46e428d-e64c-4c44-8020-844bb9b6e7d6";
inline constexpr const char* FIRMWARE_REVISION_CHAR_UUID = "00002a26-0000-1000-8000-00805f9b34fb";

// --- opcodes ----------------------------------------------------------------
inline constexpr uint8_t OPCODE_GET_DEVICE_INFO = 100;
inline constexpr uint8_t OPCODE_SET_USER_NAME = 101;
inline constexpr uint8_t OPCODE_GET_USER_NAME = 102;
inline constexpr uint8_t OPCODE_SET_SENSITIVITY = 103;
inline constexpr uint8_t OPCODE_GET_SENSITIVITY = 104;
inline constexpr uint8_t OPCODE_SET_LEFTHAND = 105;
inline constexpr uint8_t OPCODE_GET_LEFTHAND = 106;
inline constexpr uint8_t OPCODE_SET_TX_POWER_MODE = 107;
inline constexpr uint8_t OPCODE_GET_TX_POWER_MODE = 108;
inline constexpr uint8_t OPCODE_SET_LED_POWER_MODE = 109;
inline constexpr uint8_t OPCODE_GET_LED_POWER_MODE = 110;
inline constexpr uint8_t OPCODE_SET_MULTITAP_MODE = 111;
inline constexpr uint8_t OPCODE_GET_MULTITAP_MODE = 112;
inline constexpr uint8_t OPCODE_SET_AUTO_SLEEP_TIMEOUT = 113;
inline constexpr uint8_t OPCODE_GET_AUTO_SLEEP_TIMEOUT = 114;
inline constexpr uint8_t OPCODE_SET_EDGE_SCROLL_WIDTH = 115;
inline constexpr uint8_t OPCODE_GET_EDGE_SCROLL_WIDTH = 116;
inline constexpr uint8_t OPCODE_SET_FLAG_GROUP = 117;
inline constexpr uint8_t OPCODE_GET_FLAG_GROUP = 118;
inline constexpr uint8_t OPCODE_GET_PROTOCOL_INFO = 119;
inline constexpr uint8_t OPCODE_PING_KEEPALIVE = 120;
inline constexpr uint8_t OPCODE_SET_EDGE_SCROLL_STEP = 121;
inline constexpr uint8_t OPCODE_GET_EDGE_SCROLL_STEP = 122;
inline constexpr uint8_t OPCODE_GET_ALL_CONFIG = 123;
inline constexpr uint8_t OPCODE_SET_ALL_CONFIG = 124;
inline constexpr uint8_t OPCODE_GET_LONG_HOLD_MODSTRIP_MODE = 125;
inline constexpr uint8_t OPCODE_SET_LONG_HOLD_MODSTRIP_MODE = 126;
inline constexpr uint8_t OPCODE_FLASH_PROFILE_BEGIN = 130;
inline constexpr uint8_t OPCODE_FLASH_PROFILE_DATA = 131;
inline constexpr uint8_t OPCODE_FLASH_PROFILE_COMMIT = 132;
inline constexpr uint8_t OPCODE_FLASH_PROFILE_READBACK = 133;
inline constexpr uint8_t OPCODE_RESTORE_DEFAULTS = 200;
inline constexpr uint8_t OPCODE_GET_CONFIG_DUMP = 201;
inline constexpr uint8_t OPCODE_RESTORE_CONFIG = 202;
inline constexpr uint8_t OPCODE_ENABLE_DISABLE_HID_DEBUG = 203;
inline constexpr uint8_t OPCODE_GET_HID_DEBUG_STATUS = 204;
inline constexpr uint8_t OPCODE_ENTER_AGING_TEST_MODE = 210;
inline constexpr uint8_t OPCODE_ENTER_SHIPPING_MODE = 211;
inline constexpr uint8_t OPCODE_OTA_START = 212;

// --- status codes -----------------------------------------------------------
inline constexpr uint8_t VAREK_STATUS_OK = 0;
inline constexpr uint8_t VAREK_STATUS_BAD_LENGTH = 1;
inline constexpr uint8_t VAREK_STATUS_BAD_VALUE = 2;
inline constexpr uint8_t VAREK_STATUS_BUSY = 3;
inline constexpr uint8_t VAREK_STATUS_UNSUPPORTED = 4;
inline constexpr uint8_t VAREK_STATUS_ERR = 255;

// Name of a status code ("OK", "BAD_LENGTH", ...), or "UNKNOWN(<n>)".
QString statusName(uint8_t status);

// --- commit results ---------------------------------------------------------
inline constexpr uint8_t COMMIT_RESULT_SUCCESS = 0;
inline constexpr uint8_t COMMIT_RESULT_CRC_MISMATCH = 1;
inline constexpr uint8_t COMMIT_RESULT_SIZE_INVALID = 2;
inline constexpr uint8_t COMMIT_RESULT_FLASH_WRITE_ERROR = 3;
inline constexpr uint8_t COMMIT_RESULT_CORRUPT_BLOB = 4;

// "SUCCESS", "CRC_MISMATCH", "SIZE_INVALID", "FLASH_WRITE_ERROR",
// "CORRUPT_BLOB", or "UNKNOWN(<n>)" for any other value.
QString commitResultName(uint8_t result);

// --- configuration groups ---------------------------------------------------
inline constexpr uint8_t VAREK_CFG_GROUP_MODE = 1;
inline constexpr uint8_t VAREK_CFG_GROUP_NAV = 2;
inline constexpr uint8_t VAREK_CFG_GROUP_TOUCH = 3;
inline constexpr uint8_t VAREK_CFG_GROUP_MODTOUCH = 4;
inline constexpr uint8_t VAREK_CFG_GROUP_CURSOR = 5;

// Opcodes whose notifications are dropped without a log line when no
// exchange claims them.
bool isBleNotifySilentFirst(uint8_t opcode);
extern const std::set<uint8_t> BLE_NOTIFY_SILENT_FIRST;

// --- versions ---------------------------------------------------------------
inline constexpr const char* APP_VERSION = "1.0.5";
inline constexpr const char* FIRMWARE_VERSION_AT_START = "1.0.0";
inline constexpr int EXPECTED_PROTOCOL_VER = 2;
inline constexpr int EXPECTED_CONFIG_VER = 2;
inline constexpr int EXPECTED_COMPACT_DUMP_LEN = 19;

// The firmware version of the connected ring: one process-wide value,
// "1.0.0" until a connection replaces it.
QString FIRMWARE_VERSION();
void setFirmwareVersion(const QString& version);

QString versionBase(const std::optional<QString>& version);
bool isFirmwareCompatible(const std::optional<QString>& firmware_version,
                          const QString& app_version = QString::fromLatin1(APP_VERSION));
QString compatibleFirmwareLabel(const QString& app_version = QString::fromLatin1(APP_VERSION));

// --- limits of the transfer packets -----------------------------------------
inline constexpr int BLE_MAX_PACKET = 20;
inline constexpr int FLASH_DATA_CHUNK_MAX = 17;
inline constexpr int FLASH_READBACK_CHUNK_MAX = 19;

// --- command builders -------------------------------------------------------
// Values are cut to their field width (u8, u16, u32) as the packet demands.
QByteArray buildSetUserName(const QString& name);
QByteArray buildGet(uint8_t get_opcode);                   // [OP]
QByteArray buildSetU8(uint8_t set_opcode, unsigned value); // [OP][value]
QByteArray buildSetLedPowerMode(unsigned mode, unsigned brightness);
QByteArray buildSetFlagGroup(unsigned group, unsigned flags);
QByteArray buildGetFlagGroup(unsigned group);
QByteArray buildKeepalive();
QByteArray buildFlashBegin(unsigned size, uint32_t crc32);
QByteArray buildFlashData(unsigned offset, const QByteArray& chunk);
QByteArray buildFlashCommit();
QByteArray buildFlashReadback(unsigned offset, unsigned length);

// --- reply decoders ---------------------------------------------------------
std::optional<uint8_t> parseBleGetU8Response(const QByteArray& data, uint8_t get_opcode);

// A SET exchange reply succeeds when it has 2+ bytes and byte 1 is OK.
bool isSetReplyOk(const QByteArray& data);

// Readback: exactly 2 bytes with byte 1 in {1,2,3,4,255} is an error status;
// anything else is data (all bytes after the opcode).
struct ReadbackReply {
    bool isError = false;
    uint8_t status = VAREK_STATUS_OK; // set when isError
    QByteArray data;                  // set when !isError
};
ReadbackReply classifyReadbackReply(const QByteArray& data);

// Keepalive notification [120][battery][-][mode]: at least 4 bytes.
struct KeepaliveStatus {
    uint8_t battery = 0;
    uint8_t mode = 0;
};
std::optional<KeepaliveStatus> parseKeepalive(const QByteArray& data);
// "None", "Cursor", "Navigation", "Touch", "Air", or nothing for any other value.
std::optional<QString> keepaliveModeName(uint8_t mode);

// Pointer report [code][buttons][dx i8][dy i8][scroll i8][pan i8]: 6 bytes.
struct PointerReport {
    uint8_t code = 0;
    uint8_t buttons = 0;
    int8_t dx = 0;
    int8_t dy = 0;
    int8_t scroll = 0;
    int8_t pan = 0;
};
std::optional<PointerReport> parsePointerReport(const QByteArray& data);

// Flag group reply [118][group][flags u16]: at least 4 bytes.
struct FlagGroupReply {
    uint8_t group = 0;
    uint16_t flags = 0;
};
std::optional<FlagGroupReply> parseFlagGroupReply(const QByteArray& data);

// Replies read only in the doubled form [OP][OP]...:
// protocol information [119][119][b2][b3][b4] (5+ bytes) gives b2, b3, b4
// unchanged; long-hold Modstrip mode [125][125][mode] (3+ bytes) gives mode.
std::optional<std::array<uint8_t, 3>> parseProtocolInfoReply(const QByteArray& data);
std::optional<uint8_t> parseLongHoldModstripReply(const QByteArray& data);

// User name reply [102][name...]: bytes up to the first 0x00, as UTF-8.
std::optional<QString> parseUserNameReply(const QByteArray& data);

// Little-endian helpers.
inline void putU16le(QByteArray& out, unsigned v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}
inline void putU32le(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}
inline uint8_t byteAt(const QByteArray& d, int i) {
    return static_cast<uint8_t>(d.at(i));
}
inline uint16_t u16leAt(const QByteArray& d, int i) {
    return static_cast<uint16_t>(byteAt(d, i) | (byteAt(d, i + 1) << 8));
}

} // namespace varek

// The gesture catalogue and the behaviour flag words belong to the same
// vocabulary; including this header brings them in as well.
#include "protocol/flags.h"
#include "protocol/gestures.h"
