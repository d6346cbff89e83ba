#pragma once
// Copies a binary profile onto the ring (BEGIN, DATA chunks, COMMIT) and
// reads the stored one back (READBACK at increasing offsets), over the ring
// link's command characteristic.  Each step writes one command and waits
// in the link's flash response slot for the reply with the same opcode.
// Nothing throws: each step prints what happened; a failed step gives the
// reason it printed (without the "ERROR: " mark).

#include "link/ringlink.h"

#include <QObject>

#include <nlohmann/json.hpp>

#include <cstdint>

namespace varek {

class SettingsDocument;

inline constexpr int MAX_DATA_CHUNK_SIZE = 17;     // write side
inline constexpr int MAX_READBACK_CHUNK_SIZE = 19; // read side
inline constexpr int PROFILE_MAX_SIZE = 2048;      // largest image read back

// Time values of the transfer, in seconds.  The defaults are the
// product's; tests shorten them.
struct TransferTimings {
    double darwinPostWrite = 0.2;
    double postWrite = 0.1;
    double darwinTimeout = 8.0; // BEGIN, DATA, READBACK on macOS
    double timeout = 5.0;       // BEGIN, DATA, READBACK elsewhere
    double darwinCommitTimeout = 10.0;
    double commitTimeout = 5.0;
    double chunkPause = 0.05; // between DATA chunks and READBACKs
};

// CRC-32 of the whole image (the zlib polynomial).
uint32_t profileCrc32(const QByteArray& image);

class ProfileTransfer : public QObject {
    Q_OBJECT
public:
    // `document` (may be null) receives the decoded "Ring Snapshot" after
    // a full readback; without one the decode is only kept in
    // lastSnapshot().
    explicit ProfileTransfer(RingLink& link, SettingsDocument* document = nullptr, QObject* parent = nullptr);

    TransferTimings& timings() { return m_timings; }
    void setDocument(SettingsDocument* document) { m_document = document; }

    QCoro::Task<Result<void>> flashProfileBegin(unsigned size, uint32_t crc32);
    QCoro::Task<Result<void>> flashProfileData(unsigned offset, QByteArray data);
    QCoro::Task<Result<void>> flashProfileCommit();
    // The stored bytes from `offset`, at most MAX_READBACK_CHUNK_SIZE of
    // them; a failure carries the reason (the ring's status included).
    QCoro::Task<Result<QByteArray>> flashProfileReadback(unsigned offset, unsigned length);

    // Compiles `profile` and runs the whole flash sequence.
    QCoro::Task<Result<void>> flashProfileFull(nlohmann::ordered_json profile);
    // The flash sequence for an image already compiled; a failure carries
    // the reason of the step that failed.
    QCoro::Task<Result<void>> flashImage(QByteArray image);
    // Reads the whole stored image and decodes it into "Ring Snapshot".
    // The image is never empty; when not even its first bytes could be read,
    // the failure carries the reason of the READBACK that failed.
    QCoro::Task<Result<QByteArray>> flashProfileReadFull();

    // The profile the last full readback decoded, if any.
    const std::optional<nlohmann::ordered_json>& lastSnapshot() const { return m_lastSnapshot; }

signals:
    // After a full readback that brought data, once "Ring Snapshot" is
    // stored (when the image could be decoded) and the document reloaded:
    // the ring view selects it, the local view refills its selectors.
    void ringSnapshotUpdated();
    // During a flash, after each DATA chunk the ring accepted: chunk k of
    // n, and the image bytes written so far out of the whole image.
    void flashProgress(int chunk, int chunkCount, int bytesWritten, int totalBytes);

private:
    // The reply to one command, of at least 2 bytes.
    QCoro::Task<Result<QByteArray>> requestReply(QByteArray packet, uint8_t opcode, QString line, double timeout,
                                                 QString stepName);
    double stepTimeout(bool commit) const;

    RingLink& m_link;
    SettingsDocument* m_document = nullptr;
    TransferTimings m_timings;
    std::optional<nlohmann::ordered_json> m_lastSnapshot;
};

} // namespace varek
