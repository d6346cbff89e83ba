#pragma once
// A model of the ring's firmware in APP status: it takes the packets the
// host writes to the command characteristic and answers with notifications,
// as the ring would.  No Bluetooth plumbing lives here: the in-process
// virtual central (virtualcentral.h) and the virtual BlueZ service wrap it.
//
// Replies are emitted synchronously from receiveWrite() through the
// notification() signal unless a fault delays them; whoever carries them to
// the host is responsible for delivering them later and in order.
//
// Tests, and the demo mode, drive it further: they make it send any gesture
// code, pointer report or raw bytes, and inject faults into its answers.

#include "protocol/result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace varek {

// One injected fault.  A fault watches the requests whose opcode matches
// (or every request, with opcode -1), lets `skip` of them pass untouched,
// then applies to the next one; it is used up after that unless
// `persistent` is set, in which case it applies to every later match.
struct VirtualRingFault {
    enum class Kind {
        DropReply,    // handle the request, send no reply
        DelayReply,   // handle the request, send the reply after delayMs
        ReplyStatus,  // do not handle the request; reply [OP][status]
        ReplaceReply, // do not handle the request; send `reply` as is
        DropLink,     // the link goes down as the request arrives
        RefuseWrite,  // the write itself fails with `error`
    };

    Kind kind = Kind::DropReply;
    int opcode = -1;
    int skip = 0;
    bool persistent = false;
    int delayMs = 0;
    uint8_t status = 0;
    QByteArray reply;
    QString error;

    static VirtualRingFault dropReply(int opcode, int skip = 0);
    static VirtualRingFault delayReply(int opcode, int delayMs, int skip = 0);
    static VirtualRingFault replyStatus(int opcode, uint8_t status, int skip = 0);
    static VirtualRingFault replaceReply(int opcode, const QByteArray& reply, int skip = 0);
    static VirtualRingFault dropLink(int opcode, int skip = 0);
    static VirtualRingFault refuseWrite(int opcode, const QString& error = {}, int skip = 0);
};

class VirtualRingFirmware : public QObject {
    Q_OBJECT
public:
    static constexpr const char* DEFAULT_NAME = "VAREK APP RING";
    static constexpr const char* DEFAULT_ADDRESS = "C4:5A:00:00:05:01";
    static constexpr const char* DEFAULT_FIRMWARE = "1.0.5";
    static constexpr int MAX_IMAGE_SIZE = 2048;

    // The ring's own settings (what the GET/SET commands read and change).
    struct DeviceSettings {
        uint8_t sensitivity = 75;
        uint8_t autoSleep = 120; // 255: never sleep
        uint8_t leftHanded = 0;
        uint8_t txPower = 0;
        uint8_t multiTap = 0;
        uint8_t ledMode = 1;
        uint8_t ledBrightness = 50;
        QString userName;
    };

    // One write as it reached the firmware, with the moment it arrived (a
    // monotonic clock), so tests can check the pauses between writes from
    // the ring's side.
    struct Write {
        QString charUuid;
        QByteArray data;
        bool withResponse = false;
        std::chrono::steady_clock::time_point at{};
    };

    explicit VirtualRingFirmware(QObject* parent = nullptr);

    // --- identity -----------------------------------------------------------
    QString name() const { return m_name; } // advertised name
    void setName(const QString& name) { m_name = name; }
    QString address() const { return m_address; }
    void setAddress(const QString& address) { m_address = address; }
    // Firmware Revision String; nullopt makes the characteristic unreadable.
    std::optional<QString> firmwareRevision() const;
    void setFirmwareRevision(const std::optional<QString>& revision);
    // Serves these exact bytes (not necessarily UTF-8).
    void setFirmwareRevisionBytes(const QByteArray& raw) { m_firmware = raw; }

    // --- state --------------------------------------------------------------
    DeviceSettings& settings() { return m_settings; }
    const DeviceSettings& settings() const { return m_settings; }
    // Flag word of group 1..5 (factory defaults at construction).
    uint16_t flagWord(int group) const;
    void setFlagWord(int group, uint16_t flags);
    uint8_t edgeScrollStep() const { return m_edgeScrollStep; }
    void setEdgeScrollStep(uint8_t v) { m_edgeScrollStep = v; }
    uint8_t edgeScrollWidth() const { return m_edgeScrollWidth; }
    void setEdgeScrollWidth(uint8_t v) { m_edgeScrollWidth = v; }
    uint8_t longHoldMode() const { return m_longHoldMode; }
    void setLongHoldMode(uint8_t v) { m_longHoldMode = v; }
    std::array<uint8_t, 3> protocolInfo() const { return m_protocolInfo; }
    void setProtocolInfo(std::array<uint8_t, 3> info) { m_protocolInfo = info; }
    uint8_t battery() const { return m_battery; }
    void setBattery(uint8_t percent) { m_battery = percent; }
    uint8_t mode() const { return m_mode; } // 0 None .. 4 Air
    void setMode(uint8_t mode) { m_mode = mode; }
    // Edge-scroll GETs (116, 122) answer in the doubled form [OP][OP][v]
    // when set (the default), else in the single form [OP][v].
    bool edgeGetDoubled() const { return m_edgeGetDoubled; }
    void setEdgeGetDoubled(bool doubled) { m_edgeGetDoubled = doubled; }

    // The binary profile stored on the ring (a small factory profile at
    // construction; empty means none).
    QByteArray storedImage() const { return m_image; }
    void setStoredImage(const QByteArray& image) { m_image = image; }
    static QByteArray factoryImage();
    // Whether COMMIT also checks the image's structure (header version and
    // an entry walk that ends exactly at the size); on by default.
    void setValidateImages(bool on) { m_validateImages = on; }

    // --- GATT side ----------------------------------------------------------
    // Value of a readable characteristic, or nullopt when the read fails.
    std::optional<QByteArray> readCharacteristic(const QString& charUuid) const;
    // Takes one write; a refused one fails with the error the write fails
    // with.  Replies go out through notification().
    [[nodiscard]] Result<void> receiveWrite(const QString& charUuid, const QByteArray& data, bool withResponse = false);

    // Every write received so far (accepted or refused).
    const QList<Write>& writes() const { return m_writes; }
    // The packets written to the command characteristic, in order.
    QList<QByteArray> commandPackets() const;
    void clearWrites() { m_writes.clear(); }

    // --- driving it from outside --------------------------------------------
    void addFault(const VirtualRingFault& fault) { m_faults.append({fault, fault.skip}); }
    void clearFaults() { m_faults.clear(); }
    void sendGesture(uint8_t code);
    void sendPointerReport(uint8_t code, uint8_t buttons, int8_t dx, int8_t dy, int8_t scroll = 0, int8_t pan = 0);
    void sendRaw(const QByteArray& data); // any notification, short or malformed included
    void dropLink();                      // the ring leaves
    // Out of range (or asleep): the link drops and connecting fails until
    // it is back in range.
    bool inRange() const { return m_inRange; }
    void setInRange(bool inRange);

signals:
    // One notification on the command characteristic.
    void notification(const QByteArray& data);
    // The ring dropped the link (fault or dropLink()).
    void linkDropped();

private:
    struct ArmedFault {
        VirtualRingFault fault;
        int toSkip = 0;
    };
    std::optional<VirtualRingFault> takeFault(uint8_t opcode);
    std::optional<QByteArray> handle(const QByteArray& packet);
    QByteArray handleFlashBegin(const QByteArray& p);
    QByteArray handleFlashData(const QByteArray& p);
    QByteArray handleFlashCommit();
    QByteArray handleReadback(const QByteArray& p);
    bool imageLooksValid(const QByteArray& image) const;
    void emitLater(const QByteArray& reply, int delayMs);

    QString m_name;
    QString m_address;
    std::optional<QByteArray> m_firmware;
    DeviceSettings m_settings;
    std::array<uint16_t, 5> m_flags{};
    uint8_t m_edgeScrollStep = 32; // the factory edge-scroll step
    uint8_t m_edgeScrollWidth = 10;
    uint8_t m_longHoldMode = 1;
    std::array<uint8_t, 3> m_protocolInfo{2, 2, 19};
    uint8_t m_battery = 87;
    uint8_t m_mode = 1;
    bool m_edgeGetDoubled = true;
    bool m_inRange = true;
    QByteArray m_image;
    bool m_validateImages = true;

    // Flash session between BEGIN and COMMIT.
    struct Session {
        int size = 0;
        uint32_t crc = 0;
        QByteArray buffer;
        QByteArray written; // one byte per image byte: 1 once written
    };
    std::optional<Session> m_session;

    QList<ArmedFault> m_faults;
    QList<Write> m_writes;
};

} // namespace varek
