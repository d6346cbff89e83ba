#include "transfer/transfer.h"

#include "onring/profile_compiler.h"
#include "onring/profile_decoder.h"
#include "onring/profile_format.h"
#include "protocol/log.h"
#include "protocol/opcodes.h"
#include "protocol/platform.h"
#include "store/settings_document.h"

#include <zlib.h>

// These coroutines keep lambdas, awaiters and other temporaries with
// destructors out of co_await expressions, and locals with destructors at
// function scope: this compiler mishandles both.

namespace varek {

namespace {

const QString kGestureChar = QString::fromLatin1(GESTURE_CHAR_UUID);

QString hex2(unsigned v) {
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}
QString hex8(uint32_t v) {
    return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

// Status names of the BEGIN and DATA replies.
QString stepStatusName(uint8_t status) {
    switch (status) {
    case VAREK_STATUS_ERR:
    case VAREK_STATUS_BAD_LENGTH:
    case VAREK_STATUS_BAD_VALUE:
    case VAREK_STATUS_BUSY:
    case VAREK_STATUS_UNSUPPORTED:
        return status_name(status);
    default:
        return QStringLiteral("UNKNOWN");
    }
}

} // namespace

uint32_t profile_crc32(const QByteArray& image) {
    return static_cast<uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(image.constData()), static_cast<uInt>(image.size())));
}

ProfileTransfer::ProfileTransfer(RingLink& link, SettingsDocument* document, QObject* parent)
    : QObject(parent), m_link(link), m_document(document) {}

double ProfileTransfer::stepTimeout(bool commit) const {
    if (is_darwin())
        return commit ? m_timings.darwinCommitTimeout : m_timings.darwinTimeout;
    return commit ? m_timings.commitTimeout : m_timings.timeout;
}

QCoro::Task<ProfileTransfer::StepResult> ProfileTransfer::requestReply(QByteArray packet, uint8_t opcode, QString line,
                                                                       double timeout, QString stepName) {
    StepResult result;
    if (!m_link.isConnected()) {
        log_line(QStringLiteral("ERROR: Not connected"));
        co_return result;
    }
    log_line(line);

    // Arm the slot before writing, so an early answer is kept.
    FlashResponseSlot& slot = m_link.flashSlot();
    slot.flash_response_data.clear();
    std::shared_ptr<AsyncEvent> event = std::make_shared<AsyncEvent>();
    slot.flash_response_event = event;
    slot.flash_expected_opcode = opcode;

    const bool darwin = is_darwin();
    const BleWriteType type = darwin ? BleWriteType::WithResponse : BleWriteType::WithoutResponse;
    std::shared_ptr<BleClient> client = m_link.client();
    const Result<void> written = co_await client->writeCharacteristic(kGestureChar, packet, type);
    if (!written.ok()) {
        log_line(QStringLiteral("ERROR: Write failed: ") + written.error());
        slot.flash_expected_opcode.reset();
        slot.flash_response_event.reset();
        co_return result;
    }
    result.sent = true;

    const std::chrono::milliseconds pause = seconds_to_ms(darwin ? m_timings.darwinPostWrite : m_timings.postWrite);
    co_await pause_at_least(pause);

    const bool answered = co_await event->wait(seconds_to_ms(timeout));
    if (!answered)
        log_line(QStringLiteral("Timeout waiting for opcode 0x%1 (waited %2s)")
                     .arg(hex2(opcode), QString::number(timeout, 'f', 1)));
    else
        result.response = slot.flash_response_data;
    slot.flash_expected_opcode.reset();
    slot.flash_response_event.reset();

    if (result.response.size() < 2) {
        log_line(QStringLiteral("ERROR: No valid response to ") + stepName);
        if (!result.response.isEmpty())
            log_line(QStringLiteral("  Received: ") + hex_of(result.response));
        result.response.clear();
    }
    co_return result;
}

QCoro::Task<bool> ProfileTransfer::flash_profile_begin(unsigned size, uint32_t crc32) {
    const QByteArray packet = build_flash_begin(size, crc32);
    const QString line = QStringLiteral("BEGIN: size=%1, crc32=0x%2").arg(size).arg(hex8(crc32));
    const StepResult r =
        co_await requestReply(packet, OPCODE_FLASH_PROFILE_BEGIN, line, stepTimeout(false), QStringLiteral("BEGIN"));
    if (r.response.isEmpty())
        co_return false;
    const uint8_t status = byte_at(r.response, 1);
    if (status != VAREK_STATUS_OK) {
        log_line(QStringLiteral("BEGIN: Failed with status 0x%1 (%2)").arg(hex2(status), stepStatusName(status)));
        co_return false;
    }
    log_line(QStringLiteral("BEGIN: Success"));
    co_return true;
}

QCoro::Task<bool> ProfileTransfer::flash_profile_data(unsigned offset, QByteArray data) {
    const int n = int(data.size());
    const int packetSize = 3 + n;
    if (n > MAX_DATA_CHUNK_SIZE) {
        log_line(QStringLiteral("ERROR: Data chunk too large (%1 > %2)").arg(n).arg(MAX_DATA_CHUNK_SIZE));
        co_return false;
    }
    if (packetSize > BLE_MAX_PACKET) {
        log_line(QStringLiteral("ERROR: Packet too large (%1 > 20 bytes MTU)").arg(packetSize));
        co_return false;
    }
    const QByteArray packet = build_flash_data(offset, data);
    const QString line =
        QStringLiteral("DATA: offset=%1, data_length=%2, packet_size=%3").arg(offset).arg(n).arg(packetSize);
    const StepResult r =
        co_await requestReply(packet, OPCODE_FLASH_PROFILE_DATA, line, stepTimeout(false), QStringLiteral("DATA"));
    if (r.response.isEmpty())
        co_return false;
    const uint8_t status = byte_at(r.response, 1);
    if (status != VAREK_STATUS_OK) {
        log_line(QStringLiteral("DATA: Failed with status 0x%1 (%2)").arg(hex2(status), stepStatusName(status)));
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> ProfileTransfer::flash_profile_commit() {
    const QByteArray packet = build_flash_commit();
    const StepResult r =
        co_await requestReply(packet, OPCODE_FLASH_PROFILE_COMMIT, QStringLiteral("COMMIT: Sending commit command"),
                              stepTimeout(true), QStringLiteral("COMMIT"));
    if (r.response.isEmpty())
        co_return false;
    const uint8_t result = byte_at(r.response, 1);
    if (result != COMMIT_RESULT_SUCCESS) {
        log_line(QStringLiteral("COMMIT: Failed with result %1 (%2)").arg(result).arg(commit_result_name(result)));
        co_return false;
    }
    log_line(QStringLiteral("COMMIT: Success"));
    co_return true;
}

QCoro::Task<QByteArray> ProfileTransfer::flash_profile_readback(unsigned offset, unsigned length) {
    const unsigned wanted = std::min<unsigned>(length, MAX_READBACK_CHUNK_SIZE);
    const QByteArray packet = build_flash_readback(offset, wanted);
    const QString line = QStringLiteral("READBACK: offset=%1, length=%2").arg(offset).arg(wanted);
    const StepResult r = co_await requestReply(packet, OPCODE_FLASH_PROFILE_READBACK, line, stepTimeout(false),
                                               QStringLiteral("READBACK"));
    if (r.response.isEmpty())
        co_return QByteArray();
    const ReadbackReply reply = classify_readback_reply(r.response);
    if (reply.isError) {
        log_line(QStringLiteral("ERROR: READBACK returned status 0x%1 (%2)")
                     .arg(hex2(reply.status), status_name(reply.status)));
        co_return QByteArray();
    }
    log_line(QStringLiteral("READBACK: Received %1 bytes").arg(reply.data.size()));
    co_return reply.data;
}

QCoro::Task<bool> ProfileTransfer::flash_profile_full(nlohmann::ordered_json profile) {
    log_line(QStringLiteral("=== Converting JSON to Binary Profile ==="));
    const QByteArray image = _json_to_binary_profile(profile);
    co_return co_await flash_image(image);
}

QCoro::Task<bool> ProfileTransfer::flash_image(QByteArray image) {
    if (image.isEmpty()) {
        log_line(QStringLiteral("ERROR: Failed to convert profile to binary"));
        co_return false;
    }
    const LinkBusyScope busy(m_link);
    const uint32_t crc = profile_crc32(image);
    log_line(QStringLiteral("Profile size: %1 bytes").arg(image.size()));
    log_line(QStringLiteral("CRC32: 0x%1").arg(hex8(crc)));

    log_line(QStringLiteral("=== Step 1: BEGIN ==="));
    const bool begun = co_await flash_profile_begin(unsigned(image.size()), crc);
    if (!begun) {
        log_line(QStringLiteral("ERROR: BEGIN failed"));
        co_return false;
    }

    log_line(QStringLiteral("=== Step 2: DATA ==="));
    const std::chrono::milliseconds chunkPause = seconds_to_ms(m_timings.chunkPause);
    int k = 0;
    const int total = int(image.size());
    const int chunkCount = (total + MAX_DATA_CHUNK_SIZE - 1) / MAX_DATA_CHUNK_SIZE;
    emit flashProgress(0, chunkCount, 0, total);
    QByteArray chunk;
    for (int offset = 0; offset < image.size(); offset += MAX_DATA_CHUNK_SIZE) {
        ++k;
        chunk = image.mid(offset, MAX_DATA_CHUNK_SIZE);
        log_line(QStringLiteral("Sending chunk %1: offset=%2, size=%3").arg(k).arg(offset).arg(chunk.size()));
        const bool sent = co_await flash_profile_data(unsigned(offset), chunk);
        if (!sent) {
            log_line(QStringLiteral("ERROR: DATA chunk %1 failed").arg(k));
            co_return false;
        }
        emit flashProgress(k, chunkCount, offset + int(chunk.size()), total);
        co_await pause_at_least(chunkPause);
    }
    log_line(QStringLiteral("Sent %1 data chunks").arg(k));

    log_line(QStringLiteral("=== Step 3: COMMIT ==="));
    const bool committed = co_await flash_profile_commit();
    if (!committed) {
        log_line(QStringLiteral("ERROR: COMMIT failed"));
        co_return false;
    }
    log_line(QStringLiteral("✓ Flash completed successfully"));
    co_return true;
}

QCoro::Task<QByteArray> ProfileTransfer::flash_profile_read_full() {
    const LinkBusyScope busy(m_link);
    log_line(QStringLiteral("Starting profile readback..."));
    const std::chrono::milliseconds chunkPause = seconds_to_ms(m_timings.chunkPause);
    QByteArray buffer;
    QByteArray chunk;
    int offset = 0;
    int k = 0;
    bool headerKnown = false;
    int entryCount = 0;
    bool exactKnown = false;

    while (offset < PROFILE_MAX_SIZE) {
        ++k;
        const int start = offset;
        chunk = co_await flash_profile_readback(unsigned(offset), MAX_READBACK_CHUNK_SIZE);
        if (chunk.isEmpty()) {
            if (!buffer.isEmpty()) {
                log_line(QStringLiteral("Request #%1: BAD_VALUE at offset %2 (end of profile)").arg(k).arg(offset));
                log_line(QStringLiteral("Total data read: %1 bytes in %2 requests").arg(buffer.size()).arg(k - 1));
                break;
            }
            log_line(QStringLiteral("ERROR: Received BAD_VALUE at offset %1 with no data").arg(offset));
            co_return QByteArray();
        }
        buffer.append(chunk);
        offset += int(chunk.size());
        log_line(QStringLiteral("Request #%1: offset=%2, received %3 bytes, total=%4 bytes")
                     .arg(k)
                     .arg(start)
                     .arg(chunk.size())
                     .arg(buffer.size()));

        if (!headerKnown && buffer.size() >= PROFILE_HEADER_SIZE) {
            headerKnown = true;
            entryCount = byte_at(buffer, 2);
            log_line(QStringLiteral("ProfileHeader: version=%1, flags=0x%2, entry_count=%3, reserved=0x%4")
                         .arg(byte_at(buffer, 0))
                         .arg(hex2(byte_at(buffer, 1)))
                         .arg(entryCount)
                         .arg(hex2(byte_at(buffer, 3))));
        }

        if (!exactKnown && headerKnown) {
            int p = PROFILE_HEADER_SIZE;
            int walked = 0;
            bool invalid = false;
            while (walked < entryCount) {
                if (buffer.size() - p < PROFILE_ENTRY_HEADER_SIZE)
                    break;
                const int steps = byte_at(buffer, p + 1);
                const int length = u16le_at(buffer, p + 2);
                if (steps > MAX_PROFILE_MACRO_STEPS || length > PROFILE_MAX_PAYLOAD_LENGTH) {
                    log_line(QStringLiteral("WARNING: Invalid entry at offset %1 (step_count=%2, payload_length=%3)")
                                 .arg(p)
                                 .arg(steps)
                                 .arg(length));
                    invalid = true;
                    break;
                }
                if (p + PROFILE_ENTRY_HEADER_SIZE + length > buffer.size())
                    break;
                p += PROFILE_ENTRY_HEADER_SIZE + length;
                ++walked;
            }
            if (!invalid && walked == entryCount) {
                exactKnown = true;
                const qsizetype total = buffer.size();
                log_line(QStringLiteral("Parsed all %1 entries, exact size: %2 bytes").arg(entryCount).arg(p));
                if (total > p) {
                    log_line(QStringLiteral("Trimmed profile from %1 to %2 bytes").arg(total).arg(p));
                    buffer.truncate(p);
                }
                log_line(QStringLiteral("Read complete profile (%1 >= %2), stopping").arg(total).arg(p));
                break;
            }
        }

        if (chunk.size() < MAX_READBACK_CHUNK_SIZE) {
            log_line(QStringLiteral("Received less than requested (%1 < %2), end of profile")
                         .arg(chunk.size())
                         .arg(MAX_READBACK_CHUNK_SIZE));
            log_line(QStringLiteral("Total data read: %1 bytes in %2 requests").arg(buffer.size()).arg(k));
            break;
        }
        co_await pause_at_least(chunkPause);
    }

    if (buffer.isEmpty()) {
        log_line(QStringLiteral("No profile data read back"));
        co_return QByteArray();
    }
    log_line(QStringLiteral("=== Profile Readback Complete ==="));
    log_line(QStringLiteral("Total bytes read: %1").arg(buffer.size()));
    log_line(QStringLiteral("Total requests: %1").arg(k));

    _print_profile_structure(buffer);
    nlohmann::ordered_json previous = nlohmann::ordered_json::object();
    if (m_document) {
        if (const auto* snapshot = m_document->profile(QString::fromLatin1(RING_SNAPSHOT_KEY)))
            previous = *snapshot;
    }
    std::optional<nlohmann::ordered_json> decoded = _update_settings_from_profile(buffer, previous);
    if (decoded) {
        m_lastSnapshot = decoded;
        if (m_document) {
            const bool saved = m_document->replaceRingSnapshot(*decoded);
            _report_ring_snapshot_saved(saved, qsizetype(decoded->size()));
        }
    }
    // The document is reloaded and the views refreshed after every readback
    // that brought data, also when the image was too short to decode.
    if (m_document)
        m_document->load();
    emit ringSnapshotUpdated();
    co_return buffer;
}

} // namespace varek
