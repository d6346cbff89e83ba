/*
 * Plays the ring's side of the protocol: it takes written packets, keeps settings, flags and a
 * profile image in memory, and answers through the notification signal. receiveWrite() records the
 * packet, lets an armed fault alter the outcome, and otherwise passes it to handle(), whose
 * result, if any, is emitted as the reply. A profile is transferred in the order begin, data,
 * commit; the session between them collects bytes, and the stored image is replaced only when
 * commit accepts them. Gestures and pointer reports are emitted directly, without passing through
 * the faults.
 */
#include "link/virtualring_firmware.h"

#include "protocol/flags.h"
#include "protocol/opcodes.h"

#include <QPointer>
#include <QTimer>

#include <zlib.h>

namespace varek {

// --- faults -------------------------------------------------------------------

VirtualRingFault VirtualRingFault::dropReply(int opcode, int skip) {
    // These factories fill in the fields that receiveWrite() reads for the kind. A negative opcode
    // matches every command, and `skip` is the number of matching writes to let pass before the
    // fault strikes.
    VirtualRingFault f;
    f.kind = Kind::DropReply;
    f.opcode = opcode;
    f.skip = skip;
    return f;
}

// The command itself still runs at once; the delay applies to its reply.
VirtualRingFault VirtualRingFault::delayReply(int opcode, int delayMs, int skip) {
    VirtualRingFault f;
    f.kind = Kind::DelayReply;
    f.opcode = opcode;
    f.delayMs = delayMs;
    f.skip = skip;
    return f;
}

VirtualRingFault VirtualRingFault::replyStatus(int opcode, uint8_t status, int skip) {
    VirtualRingFault f;
    f.kind = Kind::ReplyStatus;
    f.opcode = opcode;
    f.status = status;
    f.skip = skip;
    return f;
}

VirtualRingFault VirtualRingFault::replaceReply(int opcode, const QByteArray& reply, int skip) {
    VirtualRingFault f;
    f.kind = Kind::ReplaceReply;
    f.opcode = opcode;
    f.reply = reply;
    f.skip = skip;
    return f;
}

VirtualRingFault VirtualRingFault::dropLink(int opcode, int skip) {
    VirtualRingFault f;
    f.kind = Kind::DropLink;
    f.opcode = opcode;
    f.skip = skip;
    return f;
}

VirtualRingFault VirtualRingFault::refuseWrite(int opcode, const QString& error, int skip) {
    VirtualRingFault f;
    f.kind = Kind::RefuseWrite;
    f.opcode = opcode;
    // An empty text is replaced so that the refusal carries a description.
    f.error = error.isEmpty() ? QStringLiteral("Write refused by peripheral") : error;
    f.skip = skip;
    return f;
}

// --- firmware -------------------------------------------------------------------

namespace {

// Factory flag words of groups 1..5.
constexpr std::array<uint16_t, 5> FACTORY_FLAGS = {DEFAULT_ADVANCED_MODE_FLAGS, DEFAULT_ADVANCED_NAV_FLAGS,
                                                   DEFAULT_ADVANCED_TOUCH_FLAGS, DEFAULT_ADVANCED_MODTOUCH_FLAGS,
                                                   DEFAULT_ADVANCED_CURSOR_FLAGS};

// Limits for a single profile entry, applied by imageLooksValid() at commit.
constexpr int MAX_ENTRY_STEPS = 16;
constexpr int MAX_ENTRY_PAYLOAD = 200;

// The shape shared by status replies and single-value answers: the opcode, then one byte.
QByteArray twoBytes(uint8_t op, uint8_t value) {
    QByteArray out;
    out.append(char(op));
    out.append(char(value));
    return out;
}

uint32_t crc32Of(const QByteArray& data) {
    return static_cast<uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
}

} // namespace

VirtualRingFirmware::VirtualRingFirmware(QObject* parent)
    : QObject(parent), m_name(QString::fromLatin1(DEFAULT_NAME)), m_address(QString::fromLatin1(DEFAULT_ADDRESS)),
      m_firmware(QByteArray(DEFAULT_FIRMWARE)), m_flags(FACTORY_FLAGS), m_image(factoryImage()) {}

QByteArray VirtualRingFirmware::factoryImage() {
    // Version 1, one entry: Touch > Swipe Up (21) sends Ctrl+C.
    static const char bytes[] = {1, 0, 1, 0, 21, 1, 3, 0, 1, 1, 6};
    // The size is passed because the array contains zero bytes; without it QByteArray would stop
    // at the first one.
    return QByteArray(bytes, sizeof(bytes));
}

// No value means the ring has no revision to read, which readCharacteristic() reports as a failed
// read; an empty string is still a readable value.
std::optional<QString> VirtualRingFirmware::firmwareRevision() const {
    if (!m_firmware)
        return std::nullopt;
    return QString::fromUtf8(*m_firmware);
}

void VirtualRingFirmware::setFirmwareRevision(const std::optional<QString>& revision) {
    if (revision)
        m_firmware = revision->toUtf8();
    else
        m_firmware.reset();
}

// Groups count from 1 and the array from 0, so group 5 is element 4. An unknown group reads as 0
// and is ignored by setFlagWord().
uint16_t VirtualRingFirmware::flagWord(int group) const {
    if (group < 1 || group > 5)
        return 0;
    return m_flags[size_t(group - 1)];
}

void VirtualRingFirmware::setFlagWord(int group, uint16_t flags) {
    if (group >= 1 && group <= 5)
        m_flags[size_t(group - 1)] = flags;
}

std::optional<QByteArray> VirtualRingFirmware::readCharacteristic(const QString& charUuid) const {
    if (charUuid.compare(QLatin1String(FIRMWARE_REVISION_CHAR_UUID), Qt::CaseInsensitive) == 0) {
        return m_firmware;
    }
    return std::nullopt;
}

// Includes packets that were refused or hit by a fault, because receiveWrite() records them before
// deciding.
QList<QByteArray> VirtualRingFirmware::commandPackets() const {
    QList<QByteArray> out;
    for (const auto& w : m_writes) {
        if (w.charUuid.compare(QLatin1String(GESTURE_CHAR_UUID), Qt::CaseInsensitive) == 0)
            out.append(w.data);
    }
    return out;
}

// Returns the first armed fault that is due for this opcode. Each matching fault passed on the way
// counts the write as skipped. With two faults armed for one opcode, the first with one write to
// skip and the second with none, the first write triggers the second fault and the next write
// triggers the first.
std::optional<VirtualRingFault> VirtualRingFirmware::takeFault(uint8_t opcode) {
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        ArmedFault& armed = m_faults[i];
        if (armed.fault.opcode >= 0 && armed.fault.opcode != opcode)
            continue;
        if (armed.toSkip > 0) {
            --armed.toSkip;
            continue;
        }
        // Copied because `armed` refers into the list and is no longer valid after removeAt(). A
        // persistent fault stays, with nothing left to skip, and can strike again.
        VirtualRingFault fault = armed.fault;
        if (!fault.persistent)
            m_faults.removeAt(i);
        return fault;
    }
    return std::nullopt;
}

// The result tells whether the write itself was accepted. A command the ring rejects still returns
// success here, and its error status arrives as a notification.
Result<void> VirtualRingFirmware::receiveWrite(const QString& charUuid, const QByteArray& data, bool withResponse) {
    // Recorded ahead of all checks, so the list also shows writes to a wrong characteristic and
    // empty ones.
    m_writes.append({charUuid.toLower(), data, withResponse, std::chrono::steady_clock::now()});
    if (charUuid.compare(QLatin1String(GESTURE_CHAR_UUID), Qt::CaseInsensitive) != 0)
        return Result<void>::failure(QStringLiteral("Characteristic %1 is not writable").arg(charUuid));
    if (data.isEmpty())
        return Result<void>::success(); // nothing to act on; the ring ignores it

    const uint8_t op = byteAt(data, 0);
    const std::optional<VirtualRingFault> fault = takeFault(op);
    if (fault) {
        switch (fault->kind) {
        case VirtualRingFault::Kind::RefuseWrite:
            return Result<void>::failure(fault->error);
        // The writer sees success although the command is never run; the loss shows through
        // linkDropped().
        case VirtualRingFault::Kind::DropLink:
            dropLink();
            return Result<void>::success();
        // The command is not executed, so settings and transfer session stay as they were, even
        // when the injected status is the OK one.
        case VirtualRingFault::Kind::ReplyStatus:
            emitLater(twoBytes(op, fault->status), 0);
            return Result<void>::success();
        case VirtualRingFault::Kind::ReplaceReply:
            emitLater(fault->reply, 0);
            return Result<void>::success();
        // The command takes effect but its answer is thrown away, as when a notification is lost.
        // The sender has to cope with a ring whose state has already changed.
        case VirtualRingFault::Kind::DropReply:
            handle(data);
            return Result<void>::success();
        case VirtualRingFault::Kind::DelayReply:
            // Write-only settings return no reply, so there is nothing to delay for them.
            if (const auto reply = handle(data))
                emitLater(*reply, fault->delayMs);
            return Result<void>::success();
        }
    }
    if (const auto reply = handle(data))
        emitLater(*reply, 0);
    return Result<void>::success();
}

// Without a delay the signal goes out before receiveWrite() returns, so direct listeners must
// expect it during their own write. With one, replies to later commands can overtake this reply.
void VirtualRingFirmware::emitLater(const QByteArray& reply, int delayMs) {
    if (delayMs <= 0) {
        emit notification(reply);
        return;
    }
    QPointer<VirtualRingFirmware> self(this);
    // The ring is the timer's context object, so the timer is dropped if the ring is destroyed
    // first.
    QTimer::singleShot(delayMs, this, [self, reply] {
        if (self)
            emit self->notification(reply);
    });
}

// Carries out one command and returns its reply, or nothing for commands that stay silent. Replies
// differ in form: settings that answer a SET send a status, while the basic settings below give no
// sign of success.
std::optional<QByteArray> VirtualRingFirmware::handle(const QByteArray& p) {
    const uint8_t op = byteAt(p, 0);
    // Gives nothing when the packet is too short, so a bare opcode leaves the setting unchanged
    // instead of storing a made-up value.
    const auto arg = [&p](int i) -> std::optional<uint8_t> {
        if (p.size() <= i)
            return std::nullopt;
        return byteAt(p, i);
    };

    switch (op) {
    // Write-only settings: the ring takes them without answering.
    case OPCODE_SET_USER_NAME:
        // A packet with the opcode alone stores an empty name.
        m_settings.userName = QString::fromUtf8(p.mid(1));
        return std::nullopt;
    case OPCODE_SET_SENSITIVITY:
        if (auto v = arg(1))
            m_settings.sensitivity = *v;
        return std::nullopt;
    case OPCODE_SET_LEFTHAND:
        if (auto v = arg(1))
            m_settings.leftHanded = *v;
        return std::nullopt;
    case OPCODE_SET_TX_POWER_MODE:
        if (auto v = arg(1))
            m_settings.txPower = *v;
        return std::nullopt;
    case OPCODE_SET_LED_POWER_MODE:
        // Mode and brightness are taken separately: a two-byte packet changes the mode and keeps
        // the brightness.
        if (auto v = arg(1))
            m_settings.ledMode = *v;
        if (auto v = arg(2))
            m_settings.ledBrightness = *v;
        return std::nullopt;
    case OPCODE_SET_MULTITAP_MODE:
        if (auto v = arg(1))
            m_settings.multiTap = *v;
        return std::nullopt;
    case OPCODE_SET_AUTO_SLEEP_TIMEOUT:
        if (auto v = arg(1))
            m_settings.autoSleep = *v;
        return std::nullopt;

    // Device-settings GETs: single form.
    case OPCODE_GET_SENSITIVITY:
        return twoBytes(op, m_settings.sensitivity);
    case OPCODE_GET_LEFTHAND:
        return twoBytes(op, m_settings.leftHanded);
    case OPCODE_GET_TX_POWER_MODE:
        return twoBytes(op, m_settings.txPower);
    case OPCODE_GET_MULTITAP_MODE:
        return twoBytes(op, m_settings.multiTap);
    case OPCODE_GET_AUTO_SLEEP_TIMEOUT:
        return twoBytes(op, m_settings.autoSleep);
    case OPCODE_GET_LED_POWER_MODE: {
        QByteArray out = twoBytes(op, m_settings.ledMode);
        out.append(char(m_settings.ledBrightness));
        return out;
    }
    case OPCODE_GET_USER_NAME: {
        QByteArray out(1, char(op));
        out.append(m_settings.userName.toUtf8());
        return out;
    }

    case OPCODE_PING_KEEPALIVE: {
        QByteArray out;
        out.append(char(op));
        out.append(char(m_battery));
        out.append(char(0));
        out.append(char(m_mode));
        return out;
    }

    // Advanced settings.
    case OPCODE_SET_EDGE_SCROLL_WIDTH:
        // The length must match exactly, so a longer packet is refused as well and the old width
        // stays.
        if (p.size() != 2)
            return twoBytes(op, VAREK_STATUS_BAD_LENGTH);
        m_edgeScrollWidth = byteAt(p, 1);
        return twoBytes(op, VAREK_STATUS_OK);
    case OPCODE_GET_EDGE_SCROLL_WIDTH:
    case OPCODE_GET_EDGE_SCROLL_STEP: {
        const uint8_t value = op == OPCODE_GET_EDGE_SCROLL_WIDTH ? m_edgeScrollWidth : m_edgeScrollStep;
        QByteArray out(1, char(op));
        // The switch selects between two reply forms. A value of 5 is sent as opcode, 5 or as
        // opcode, opcode, 5, so readers must locate the value by the reply's length.
        if (m_edgeGetDoubled)
            out.append(char(op));
        out.append(char(value));
        return out;
    }
    case OPCODE_SET_EDGE_SCROLL_STEP:
        if (p.size() != 2)
            return twoBytes(op, VAREK_STATUS_BAD_LENGTH);
        m_edgeScrollStep = byteAt(p, 1);
        return twoBytes(op, VAREK_STATUS_OK);
    case OPCODE_SET_FLAG_GROUP: {
        if (p.size() != 4)
            return twoBytes(op, VAREK_STATUS_BAD_LENGTH);
        const int group = byteAt(p, 1);
        // Checked here because setFlagWord() ignores a bad group silently, and the reply would
        // then claim success.
        if (group < 1 || group > 5)
            return twoBytes(op, VAREK_STATUS_BAD_VALUE);
        // The word travels low byte first: 0x1234 arrives as 0x34, 0x12.
        setFlagWord(group, u16leAt(p, 2));
        return twoBytes(op, VAREK_STATUS_OK);
    }
    case OPCODE_GET_FLAG_GROUP: {
        if (p.size() != 2)
            return twoBytes(op, VAREK_STATUS_BAD_LENGTH);
        const int group = byteAt(p, 1);
        if (group < 1 || group > 5)
            return twoBytes(op, VAREK_STATUS_BAD_VALUE);
        // A good answer has four bytes, opcode, group and the word, while the error answers above
        // have two.
        QByteArray out;
        out.append(char(op));
        out.append(char(group));
        putU16le(out, flagWord(group));
        return out;
    }
    case OPCODE_GET_PROTOCOL_INFO: {
        QByteArray out;
        // The opcode is sent twice here regardless of m_edgeGetDoubled, which affects the edge
        // scroll replies alone.
        out.append(char(op));
        out.append(char(op));
        for (uint8_t b : m_protocolInfo)
            out.append(char(b));
        return out;
    }
    case OPCODE_GET_LONG_HOLD_MODSTRIP_MODE: {
        QByteArray out;
        out.append(char(op));
        out.append(char(op));
        out.append(char(m_longHoldMode));
        return out;
    }
    case OPCODE_SET_LONG_HOLD_MODSTRIP_MODE:
        if (p.size() != 2)
            return twoBytes(op, VAREK_STATUS_BAD_LENGTH);
        m_longHoldMode = byteAt(p, 1);
        return twoBytes(op, VAREK_STATUS_OK);

    // Profile transfer.
    case OPCODE_FLASH_PROFILE_BEGIN:
        return handleFlashBegin(p);
    case OPCODE_FLASH_PROFILE_DATA:
        return handleFlashData(p);
    case OPCODE_FLASH_PROFILE_COMMIT:
        return handleFlashCommit();
    case OPCODE_FLASH_PROFILE_READBACK:
        return handleReadback(p);

    // Opcodes below 100 that are not listed get no reply at all, so a sender waiting for one runs
    // into its own timeout.
    default:
        // Commands this firmware does not offer.
        if (op >= 100)
            return twoBytes(op, VAREK_STATUS_UNSUPPORTED);
        return std::nullopt;
    }
}

// Opens a transfer from a seven-byte packet: opcode, image size in two bytes, CRC-32 in four. A
// valid begin replaces any session in progress, whereas a rejected one leaves that session alone.
QByteArray VirtualRingFirmware::handleFlashBegin(const QByteArray& p) {
    const uint8_t op = OPCODE_FLASH_PROFILE_BEGIN;
    if (p.size() != 7)
        return twoBytes(op, VAREK_STATUS_BAD_LENGTH);
    const int size = u16leAt(p, 1);
    if (size == 0 || size > MAX_IMAGE_SIZE)
        return twoBytes(op, VAREK_STATUS_BAD_VALUE);
    Session s;
    s.size = size;
    // The checksum comes as two words, low word first: 0x12345678 is read as 0x5678 and 0x1234.
    // The cast before the shift matters, because a high word of 0x8000 or more would overflow a
    // signed int.
    s.crc = static_cast<uint32_t>(u16leAt(p, 3)) | (static_cast<uint32_t>(u16leAt(p, 5)) << 16);
    s.buffer = QByteArray(size, '\0');
    // One mark per image byte, set as data arrives, so that commit can tell a missing byte from
    // one that is really zero.
    s.written = QByteArray(size, '\0');
    m_session = s;
    return twoBytes(op, VAREK_STATUS_OK);
}

QByteArray VirtualRingFirmware::handleFlashData(const QByteArray& p) {
    const uint8_t op = OPCODE_FLASH_PROFILE_DATA;
    // Opcode and offset take three bytes, so a minimum of four demands at least one byte of data.
    if (p.size() < 4 || p.size() > BLE_MAX_PACKET)
        return twoBytes(op, VAREK_STATUS_BAD_LENGTH);
    if (!m_session)
        return twoBytes(op, VAREK_STATUS_ERR);
    const int offset = u16leAt(p, 1);
    const QByteArray chunk = p.mid(3);
    // For an image of 100 bytes, four bytes at offset 96 just fit and five are refused. A refused
    // chunk writes nothing and the session continues.
    if (offset + chunk.size() > m_session->size)
        return twoBytes(op, VAREK_STATUS_BAD_VALUE);
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        m_session->buffer[offset + i] = chunk[i];
        // Marking instead of counting lets chunks come in any order or be sent again without
        // upsetting the completeness check.
        m_session->written[offset + i] = 1;
    }
    return twoBytes(op, VAREK_STATUS_OK);
}

// Checks completeness, then the checksum, then, if enabled, the structure. m_image is replaced
// only after these pass, so a failed transfer leaves the previous profile readable.
QByteArray VirtualRingFirmware::handleFlashCommit() {
    const uint8_t op = OPCODE_FLASH_PROFILE_COMMIT;
    if (!m_session)
        return twoBytes(op, COMMIT_RESULT_SIZE_INVALID);
    const Session s = *m_session;
    // The session ends whatever the result, so a retry after a failed commit has to start again
    // with begin.
    m_session.reset();
    // One missing byte is enough to fail: 99 marks for a size of 100 give the size error before
    // the checksum is computed.
    if (s.written.count('\1') != s.size)
        return twoBytes(op, COMMIT_RESULT_SIZE_INVALID);
    if (crc32Of(s.buffer) != s.crc)
        return twoBytes(op, COMMIT_RESULT_CRC_MISMATCH);
    if (m_validateImages && !imageLooksValid(s.buffer))
        return twoBytes(op, COMMIT_RESULT_CORRUPT_BLOB);
    m_image = s.buffer;
    return twoBytes(op, COMMIT_RESULT_SUCCESS);
}

// Walks the entries by their declared lengths. The header has four bytes, with the version first
// and the entry count at index 2; each entry has four bytes, with the step count at index 1 and
// the payload length at 2, followed by the payload. One entry with a payload of 3 therefore needs
// 4 + 4 + 3 = 11 bytes.
bool VirtualRingFirmware::imageLooksValid(const QByteArray& image) const {
    if (image.size() < 4 || byteAt(image, 0) != 1)
        return false;
    const int count = byteAt(image, 2);
    int pos = 4;
    for (int i = 0; i < count; ++i) {
        // The entry header must lie inside the image before its fields are read.
        if (pos + 4 > image.size())
            return false;
        const int steps = byteAt(image, pos + 1);
        const int payload = u16leAt(image, pos + 2);
        if (steps > MAX_ENTRY_STEPS || payload > MAX_ENTRY_PAYLOAD)
            return false;
        pos += 4 + payload;
        if (pos > image.size())
            return false;
    }
    // Bytes left over after the last entry make the image invalid; with a count of zero it must be
    // exactly four bytes long.
    return pos == image.size();
}

// Returns a piece of the stored image, not of a transfer still in progress. The data follows the
// opcode directly, with no status byte between them.
QByteArray VirtualRingFirmware::handleReadback(const QByteArray& p) {
    const uint8_t op = OPCODE_FLASH_PROFILE_READBACK;
    if (p.size() != 5)
        return twoBytes(op, VAREK_STATUS_BAD_LENGTH);
    const int offset = u16leAt(p, 1);
    int length = u16leAt(p, 3);
    if (length == 0)
        return twoBytes(op, VAREK_STATUS_BAD_LENGTH);
    // Lets a reader step through the image until this status comes back. An empty image gives it
    // at offset 0.
    if (offset >= m_image.size())
        return twoBytes(op, VAREK_STATUS_BAD_VALUE); // end of the stored image
    // A request may ask for more than is left. With 11 bytes stored, asking for 10 at offset 8
    // returns 3, so the reader should advance by the bytes received.
    length = std::min({length, FLASH_READBACK_CHUNK_MAX, int(m_image.size()) - offset});
    QByteArray out(1, char(op));
    out.append(m_image.mid(offset, length));
    return out;
}

// A gesture is a single byte, its code, with no payload.
void VirtualRingFirmware::sendGesture(uint8_t code) {
    emit notification(QByteArray(1, char(code)));
}

// Builds a six-byte report. Movements are signed and travel as two's complement, so a dx of -1 is
// sent as 0xFF.
void VirtualRingFirmware::sendPointerReport(uint8_t code, uint8_t buttons, int8_t dx, int8_t dy, int8_t scroll,
                                            int8_t pan) {
    QByteArray out;
    out.append(char(code));
    out.append(char(buttons));
    out.append(char(dx));
    out.append(char(dy));
    out.append(char(scroll));
    out.append(char(pan));
    emit notification(out);
}

// Sends the bytes unchecked, which allows malformed or unknown notifications to be produced.
void VirtualRingFirmware::sendRaw(const QByteArray& data) {
    emit notification(data);
}

void VirtualRingFirmware::dropLink() {
    // An unfinished transfer does not survive the link: data sent after reconnecting is refused
    // until a new begin. Settings and the stored image are kept.
    m_session.reset();
    emit linkDropped();
}

void VirtualRingFirmware::setInRange(bool inRange) {
    // Set before the link is dropped, so a listener that tries to reconnect from linkDropped()
    // already finds the ring out of range. Coming back into range emits nothing.
    m_inRange = inRange;
    if (!inRange)
        dropLink();
}

} // namespace varek
