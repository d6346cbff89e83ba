/*
 * Runs the profile commands against the ring as coroutines, one request at a time. Every command
 * goes through requestReply(), which arms the link's single flash response slot, writes the
 * packet, waits for the answer and disarms the slot again; since that slot is shared, two requests
 * must not overlap. flashProfileFull() compiles JSON and hands the image to flashImage(), which
 * sends BEGIN, the DATA chunks and COMMIT in that order and stops at the first failure.
 * flashProfileReadFull() works the other way, collecting READBACK chunks until the image is
 * complete, then decoding it, storing the snapshot and signalling the views.
 */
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

const QString GESTURE_CHAR = QString::fromLatin1(GESTURE_CHAR_UUID);

// At least two upper-case hex digits, zero-padded: 5 gives "05" and 0xAB gives "AB".
QString hex2(unsigned v) {
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}
// Eight upper-case hex digits, zero-padded: 0x1A2B gives "00001A2B".
QString hex8(uint32_t v) {
    return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

// Status names of the BEGIN and DATA replies.
QString stepStatusName(uint8_t status) {
    // Only the codes listed here are passed on to statusName(); any other byte prints as UNKNOWN.
    switch (status) {
    case VAREK_STATUS_ERR:
    case VAREK_STATUS_BAD_LENGTH:
    case VAREK_STATUS_BAD_VALUE:
    case VAREK_STATUS_BUSY:
    case VAREK_STATUS_UNSUPPORTED:
        return statusName(status);
    default:
        return QStringLiteral("UNKNOWN");
    }
}

// Prints `line` and gives it as the step's failure.
template <typename T> Result<T> printedFailure(const QString& line) {
    // The line is printed and returned unchanged, whereas stepFailure() prints an "ERROR: " mark
    // that the returned reason lacks.
    logLine(line);
    return Result<T>::failure(line);
}

// Prints `reason` as an error line and gives it as the step's failure.
template <typename T> Result<T> stepFailure(const QString& reason) {
    logLine(QStringLiteral("ERROR: ") + reason);
    return Result<T>::failure(reason);
}

// The status a BEGIN or DATA step was answered with: OK, or the failure it
// printed.
Result<void> stepStatus(const QString& step, uint8_t status) {
    if (status == VAREK_STATUS_OK)
        return Result<void>::success();
    return printedFailure<void>(
        QStringLiteral("%1: Failed with status 0x%2 (%3)").arg(step, hex2(status), stepStatusName(status)));
}

} // namespace

uint32_t profileCrc32(const QByteArray& image) {
    // Starts from zlib's initial value 0 and covers the image in one call, so the result can go
    // straight into BEGIN.
    return static_cast<uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(image.constData()), static_cast<uInt>(image.size())));
}

ProfileTransfer::ProfileTransfer(RingLink& link, SettingsDocument* document, QObject* parent)
    : QObject(parent), m_link(link), m_document(document) {}

// COMMIT has its own limit; BEGIN, DATA and READBACK share the other one. The values are read from
// m_timings at each call, so a change made through timings() applies from the next request.
double ProfileTransfer::stepTimeout(bool commit) const {
    if (isDarwin())
        return commit ? m_timings.darwinCommitTimeout : m_timings.darwinTimeout;
    return commit ? m_timings.commitTimeout : m_timings.timeout;
}

// Sends one packet and returns the raw reply, status byte included; judging that byte is left to
// the caller. The arguments are taken by value because the coroutine is suspended several times
// and needs its own copies. Each way out after arming the slot disarms it first.
QCoro::Task<Result<QByteArray>> ProfileTransfer::requestReply(QByteArray packet, uint8_t opcode, QString line,
                                                              double timeout, QString stepName) {
    // Checked before the slot is touched, so a call without a connection leaves the slot as it
    // was.
    if (!m_link.isConnected())
        co_return stepFailure<QByteArray>(QStringLiteral("Not connected"));
    logLine(line);

    // Arm the slot before writing, so an early answer is kept.
    FlashResponseSlot& slot = m_link.flashSlot();
    // Bytes left from an earlier request must not be taken for the answer to this one.
    slot.flash_response_data.clear();
    // Each request gets a new event, so a signal meant for an earlier one cannot wake this wait.
    // The local pointer keeps the event alive while waiting, even if the slot lets go of its own.
    std::shared_ptr<AsyncEvent> event = std::make_shared<AsyncEvent>();
    slot.flash_response_event = event;
    slot.flash_expected_opcode = opcode;

    const bool darwin = isDarwin();
    // On macOS the write is acknowledged by the peer; elsewhere it is sent without an
    // acknowledgement, so success there says nothing about arrival and only the reply does.
    const BleWriteType type = darwin ? BleWriteType::WithResponse : BleWriteType::WithoutResponse;
    // A share of the client is held here so that it outlives the suspended write.
    std::shared_ptr<BleClient> client = m_link.client();
    const Result<void> written = co_await client->writeCharacteristic(GESTURE_CHAR, packet, type);
    if (!written.ok()) {
        // No reply will be waited for, so the slot is disarmed before returning.
        slot.flash_expected_opcode.reset();
        slot.flash_response_event.reset();
        co_return stepFailure<QByteArray>(QStringLiteral("Write failed: ") + written.error());
    }

    const std::chrono::milliseconds pause = secondsToMs(darwin ? m_timings.darwinPostWrite : m_timings.postWrite);
    co_await pauseAtLeast(pause);

    // The timeout starts only after the write and the pause. With the defaults, a DATA step on
    // macOS can take 0.2 s plus 8.0 s, besides the write itself, before it gives up.
    const bool answered = co_await event->wait(secondsToMs(timeout));
    QByteArray response;
    // After a timeout the response stays empty and so fails the length check below, which gives
    // timeouts and truncated replies one common failure path.
    if (!answered)
        logLine(QStringLiteral("Timeout waiting for opcode 0x%1 (waited %2s)")
                    .arg(hex2(opcode), QString::number(timeout, 'f', 1)));
    else
        response = slot.flash_response_data;
    // Disarmed before the reply is judged, so the failing and the successful return both leave the
    // slot free.
    slot.flash_expected_opcode.reset();
    slot.flash_response_event.reset();

    // The callers read the status from byte 1, so a reply of 0 or 1 bytes is refused here and they
    // need no length check of their own.
    if (response.size() < 2) {
        // Built before the next line is printed, so the error appears in the log above the bytes
        // it refers to.
        Result<QByteArray> failed = stepFailure<QByteArray>(QStringLiteral("No valid response to ") + stepName);
        if (!response.isEmpty())
            logLine(QStringLiteral("  Received: ") + hexOf(response));
        co_return failed;
    }
    co_return Result<QByteArray>::success(response);
}

// Announces the size and checksum of the image that the DATA chunks will carry. It fails when no
// usable reply came or when the status byte is not OK.
QCoro::Task<Result<void>> ProfileTransfer::flashProfileBegin(unsigned size, uint32_t crc32) {
    const QByteArray packet = buildFlashBegin(size, crc32);
    const QString line = QStringLiteral("BEGIN: size=%1, crc32=0x%2").arg(size).arg(hex8(crc32));
    const Result<QByteArray> r =
        co_await requestReply(packet, OPCODE_FLASH_PROFILE_BEGIN, line, stepTimeout(false), QStringLiteral("BEGIN"));
    // requestReply() has already printed the reason, so it is only passed on.
    if (!r)
        co_return Result<void>::failure(r.error());
    const Result<void> status = stepStatus(QStringLiteral("BEGIN"), byteAt(*r, 1));
    if (!status)
        co_return status;
    logLine(QStringLiteral("BEGIN: Success"));
    co_return Result<void>::success();
}

QCoro::Task<Result<void>> ProfileTransfer::flashProfileData(unsigned offset, QByteArray data) {
    const int n = int(data.size());
    // The packet is counted as 3 bytes ahead of the data, so a full chunk of 17 makes 3 + 17 = 20
    // bytes, the limit named in the message below.
    const int packetSize = 3 + n;
    // Both size checks come before the write, so an oversized chunk is refused without anything
    // being sent.
    if (n > MAX_DATA_CHUNK_SIZE)
        co_return stepFailure<void>(QStringLiteral("Data chunk too large (%1 > %2)").arg(n).arg(MAX_DATA_CHUNK_SIZE));
    if (packetSize > BLE_MAX_PACKET)
        co_return stepFailure<void>(QStringLiteral("Packet too large (%1 > 20 bytes MTU)").arg(packetSize));
    const QByteArray packet = buildFlashData(offset, data);
    const QString line =
        QStringLiteral("DATA: offset=%1, data_length=%2, packet_size=%3").arg(offset).arg(n).arg(packetSize);
    const Result<QByteArray> r =
        co_await requestReply(packet, OPCODE_FLASH_PROFILE_DATA, line, stepTimeout(false), QStringLiteral("DATA"));
    if (!r)
        co_return Result<void>::failure(r.error());
    // Success prints nothing here; flashImage() logs and counts the chunks.
    co_return stepStatus(QStringLiteral("DATA"), byteAt(*r, 1));
}

QCoro::Task<Result<void>> ProfileTransfer::flashProfileCommit() {
    const QByteArray packet = buildFlashCommit();
    const Result<QByteArray> r =
        co_await requestReply(packet, OPCODE_FLASH_PROFILE_COMMIT, QStringLiteral("COMMIT: Sending commit command"),
                              stepTimeout(true), QStringLiteral("COMMIT"));
    if (!r)
        co_return Result<void>::failure(r.error());
    // Byte 1 of a COMMIT reply is read as a commit result, with its own success value and names,
    // and so does not go through stepStatus().
    const uint8_t result = byteAt(*r, 1);
    if (result != COMMIT_RESULT_SUCCESS)
        co_return printedFailure<void>(
            QStringLiteral("COMMIT: Failed with result %1 (%2)").arg(result).arg(commitResultName(result)));
    logLine(QStringLiteral("COMMIT: Success"));
    co_return Result<void>::success();
}

QCoro::Task<Result<QByteArray>> ProfileTransfer::flashProfileReadback(unsigned offset, unsigned length) {
    // A longer request is cut without an error: asking for 40 bytes requests 19. Callers must
    // therefore advance by the size they received, not by the length they asked for.
    const unsigned wanted = std::min<unsigned>(length, MAX_READBACK_CHUNK_SIZE);
    const QByteArray packet = buildFlashReadback(offset, wanted);
    const QString line = QStringLiteral("READBACK: offset=%1, length=%2").arg(offset).arg(wanted);
    const Result<QByteArray> r = co_await requestReply(packet, OPCODE_FLASH_PROFILE_READBACK, line, stepTimeout(false),
                                                       QStringLiteral("READBACK"));
    if (!r)
        co_return r;
    // The same reply may carry profile bytes or an error status; only the classified result tells
    // which, so the raw bytes are not returned.
    const ReadbackReply reply = classifyReadbackReply(*r);
    if (reply.isError)
        co_return stepFailure<QByteArray>(
            QStringLiteral("READBACK returned status 0x%1 (%2)").arg(hex2(reply.status), statusName(reply.status)));
    logLine(QStringLiteral("READBACK: Received %1 bytes").arg(reply.data.size()));
    co_return Result<QByteArray>::success(reply.data);
}

QCoro::Task<Result<void>> ProfileTransfer::flashProfileFull(nlohmann::ordered_json profile) {
    logLine(QStringLiteral("=== Converting JSON to Binary Profile ==="));
    const QByteArray image = jsonToBinaryProfile(profile);
    // A conversion that yields nothing is caught by the empty check in flashImage(), before any
    // command is sent.
    co_return co_await flashImage(image);
}

QCoro::Task<Result<void>> ProfileTransfer::flashImage(QByteArray image) {
    if (image.isEmpty())
        co_return stepFailure<void>(QStringLiteral("Failed to convert profile to binary"));
    // Lives in the coroutine frame until the sequence returns, so it covers every step, the pauses
    // between them and each early failure.
    const LinkBusyScope busy(m_link);
    // Computed over the whole image before the first command, because BEGIN carries the checksum
    // ahead of the data.
    const uint32_t crc = profileCrc32(image);
    logLine(QStringLiteral("Profile size: %1 bytes").arg(image.size()));
    logLine(QStringLiteral("CRC32: 0x%1").arg(hex8(crc)));

    logLine(QStringLiteral("=== Step 1: BEGIN ==="));
    const Result<void> begun = co_await flashProfileBegin(unsigned(image.size()), crc);
    if (!begun) {
        logLine(QStringLiteral("ERROR: BEGIN failed"));
        co_return begun;
    }

    logLine(QStringLiteral("=== Step 2: DATA ==="));
    const std::chrono::milliseconds chunkPause = secondsToMs(m_timings.chunkPause);
    int k = 0;
    const int total = int(image.size());
    // Division rounded up. For 100 bytes, (100 + 16) / 17 = 6: five chunks of 17 bytes and one of
    // 15.
    const int chunkCount = (total + MAX_DATA_CHUNK_SIZE - 1) / MAX_DATA_CHUNK_SIZE;
    // An opening report with nothing written yet, so a listener learns both totals before the
    // first chunk is answered.
    emit flashProgress(0, chunkCount, 0, total);
    QByteArray chunk;
    for (int offset = 0; offset < image.size(); offset += MAX_DATA_CHUNK_SIZE) {
        ++k;
        // mid() returns what is left when fewer than 17 bytes remain, so for 100 bytes the chunk
        // at offset 85 holds 15.
        chunk = image.mid(offset, MAX_DATA_CHUNK_SIZE);
        logLine(QStringLiteral("Sending chunk %1: offset=%2, size=%3").arg(k).arg(offset).arg(chunk.size()));
        const Result<void> sent = co_await flashProfileData(unsigned(offset), chunk);
        // A refused chunk ends the sequence without a COMMIT; there is no retry.
        if (!sent) {
            logLine(QStringLiteral("ERROR: DATA chunk %1 failed").arg(k));
            co_return sent;
        }
        // Counts the real chunk size, so the last report reaches the total exactly: chunk 6 of 6,
        // 85 + 15 = 100 of 100 bytes.
        emit flashProgress(k, chunkCount, offset + int(chunk.size()), total);
        // Also runs after the last chunk, which leaves the same gap before COMMIT.
        co_await pauseAtLeast(chunkPause);
    }
    logLine(QStringLiteral("Sent %1 data chunks").arg(k));

    logLine(QStringLiteral("=== Step 3: COMMIT ==="));
    const Result<void> committed = co_await flashProfileCommit();
    if (!committed) {
        logLine(QStringLiteral("ERROR: COMMIT failed"));
        co_return committed;
    }
    logLine(QStringLiteral("✓ Flash completed successfully"));
    co_return Result<void>::success();
}

// Reading ends at the first of these: all entries announced in the header are present, a chunk is
// shorter than requested, a READBACK fails after some data, or the offset reaches
// PROFILE_MAX_SIZE. In each case the bytes gathered so far are decoded and returned.
QCoro::Task<Result<QByteArray>> ProfileTransfer::flashProfileReadFull() {
    const LinkBusyScope busy(m_link);
    logLine(QStringLiteral("Starting profile readback..."));
    const std::chrono::milliseconds chunkPause = secondsToMs(m_timings.chunkPause);
    QByteArray buffer;
    Result<QByteArray> chunk;
    int offset = 0;
    int k = 0;
    bool headerKnown = false;
    int entryCount = 0;
    bool exactKnown = false;

    while (offset < PROFILE_MAX_SIZE) {
        ++k;
        // Kept for the log line, since offset has moved on by the time it is printed.
        const int start = offset;
        chunk = co_await flashProfileReadback(unsigned(offset), MAX_READBACK_CHUNK_SIZE);
        // A failed READBACK after data marks the end of the profile; before
        // any, the readback fails for the READBACK's reason.
        if (!chunk) {
            if (!buffer.isEmpty()) {
                logLine(QStringLiteral("Request #%1: BAD_VALUE at offset %2 (end of profile)").arg(k).arg(offset));
                // The request that failed brought nothing, so it is left out of the count.
                logLine(QStringLiteral("Total data read: %1 bytes in %2 requests").arg(buffer.size()).arg(k - 1));
                break;
            }
            logLine(QStringLiteral("ERROR: Received BAD_VALUE at offset %1 with no data").arg(offset));
            co_return Result<QByteArray>::failure(chunk.error());
        }
        buffer.append(*chunk);
        // Advances by what arrived, so buffer.size() and offset stay equal while the loop runs.
        offset += int(chunk->size());
        logLine(QStringLiteral("Request #%1: offset=%2, received %3 bytes, total=%4 bytes")
                    .arg(k)
                    .arg(start)
                    .arg(chunk->size())
                    .arg(buffer.size()));

        // Done once, as soon as enough bytes are there. Byte 2 gives the number of entries that
        // the walk below has to find.
        if (!headerKnown && buffer.size() >= PROFILE_HEADER_SIZE) {
            headerKnown = true;
            entryCount = byteAt(buffer, 2);
            logLine(QStringLiteral("ProfileHeader: version=%1, flags=0x%2, entry_count=%3, reserved=0x%4")
                        .arg(byteAt(buffer, 0))
                        .arg(hex2(byteAt(buffer, 1)))
                        .arg(entryCount)
                        .arg(hex2(byteAt(buffer, 3))));
        }

        // Looks for the end of the image by stepping over the entries, starting again from the
        // first one after each chunk. Byte 1 of an entry is its step count, and bytes 2 and 3 are
        // its payload length, low byte first: 0x14 0x00 means 20 bytes, so the next entry starts
        // 20 bytes after this entry's header.
        if (!exactKnown && headerKnown) {
            int p = PROFILE_HEADER_SIZE;
            int walked = 0;
            bool invalid = false;
            while (walked < entryCount) {
                // The entry header has not fully arrived. This is not an error: the walk is
                // repeated after the next chunk.
                if (buffer.size() - p < PROFILE_ENTRY_HEADER_SIZE)
                    break;
                const int steps = byteAt(buffer, p + 1);
                const int length = u16leAt(buffer, p + 2);
                // With an implausible length the position of the next entry is unknown, so the
                // walk is abandoned. Reading goes on, but this walk can no longer give the exact
                // size, and the data is left untrimmed.
                if (steps > MAX_PROFILE_MACRO_STEPS || length > PROFILE_MAX_PAYLOAD_LENGTH) {
                    logLine(QStringLiteral("WARNING: Invalid entry at offset %1 (step_count=%2, payload_length=%3)")
                                .arg(p)
                                .arg(steps)
                                .arg(length));
                    invalid = true;
                    break;
                }
                // The payload is still incomplete, so the entry is not counted yet.
                if (p + PROFILE_ENTRY_HEADER_SIZE + length > buffer.size())
                    break;
                p += PROFILE_ENTRY_HEADER_SIZE + length;
                ++walked;
            }
            // With an entry count of 0 this holds at once, and the image is the profile header
            // alone.
            if (!invalid && walked == entryCount) {
                exactKnown = true;
                // The size before trimming, needed by the log lines after truncate() has changed
                // the buffer.
                const qsizetype total = buffer.size();
                logLine(QStringLiteral("Parsed all %1 entries, exact size: %2 bytes").arg(entryCount).arg(p));
                // Chunks need not end where the image does: one of 50 bytes may arrive as 19 + 19
                // + 19 = 57, and the last 7 are cut off.
                if (total > p) {
                    logLine(QStringLiteral("Trimmed profile from %1 to %2 bytes").arg(total).arg(p));
                    buffer.truncate(p);
                }
                logLine(QStringLiteral("Read complete profile (%1 >= %2), stopping").arg(total).arg(p));
                break;
            }
        }

        // A successful reply without data also counts as short, so the loop cannot keep asking at
        // the same offset.
        if (chunk->size() < MAX_READBACK_CHUNK_SIZE) {
            logLine(QStringLiteral("Received less than requested (%1 < %2), end of profile")
                        .arg(chunk->size())
                        .arg(MAX_READBACK_CHUNK_SIZE));
            logLine(QStringLiteral("Total data read: %1 bytes in %2 requests").arg(buffer.size()).arg(k));
            break;
        }
        co_await pauseAtLeast(chunkPause);
    }

    // Reached when the first READBACK succeeded but carried no bytes; a failed first one has
    // already returned above.
    if (buffer.isEmpty())
        co_return printedFailure<QByteArray>(QStringLiteral("No profile data read back"));
    logLine(QStringLiteral("=== Profile Readback Complete ==="));
    logLine(QStringLiteral("Total bytes read: %1").arg(buffer.size()));
    logLine(QStringLiteral("Total requests: %1").arg(k));

    printProfileStructure(buffer);
    // The stored snapshot is handed to the decoder along with the new bytes, so it has to be
    // fetched before it is replaced below. Without a document or an earlier snapshot, an empty
    // object is used.
    nlohmann::ordered_json previous = nlohmann::ordered_json::object();
    if (m_document) {
        if (const auto* snapshot = m_document->profile(QString::fromLatin1(RING_SNAPSHOT_KEY)))
            previous = *snapshot;
    }
    std::optional<nlohmann::ordered_json> decoded = updateSettingsFromProfile(buffer, previous);
    if (decoded) {
        // Set before saving and whatever its outcome. A failed save is reported but does not fail
        // the readback.
        m_lastSnapshot = decoded;
        if (m_document) {
            const Result<void> saved = m_document->replaceRingSnapshot(*decoded);
            reportRingSnapshotSaved(saved.ok(), qsizetype(decoded->size()));
        }
    }
    // The document is reloaded and the views refreshed after every readback
    // that brought data, also when the image was too short to decode.
    if (m_document)
        m_document->load();
    // Sent with or without a document, and after load(), so a slot that reads the document sees
    // the reloaded state. Directly connected slots still run inside the busy scope.
    emit ringSnapshotUpdated();
    co_return Result<QByteArray>::success(buffer);
}

} // namespace varek
