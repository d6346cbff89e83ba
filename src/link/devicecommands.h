#pragma once
// The ring's own settings: the settings read after a connection, the plain
// setters (written without waiting; replies come back through the router),
// renaming, and the advanced commands built on the link's exchange.

#include "link/ringlink.h"

#include <QObject>

#include <array>
#include <optional>
#include <utility>

namespace varek {

class DeviceCommands : public QObject {
    Q_OBJECT
public:
    // Installs handleGetInfo as the link's settings read after connecting.
    explicit DeviceCommands(RingLink& link, QObject* parent = nullptr);

    // Reads the complete profile stored on the ring (the transfer's full
    // readback); the last step of handleGetInfo.
    using ProfileReader = std::function<QCoro::Task<Result<QByteArray>>()>;
    void setProfileReader(ProfileReader reader) { m_readProfile = std::move(reader); }

    QCoro::Task<void> handleGetInfo();
    // The setters and the advanced SETs: success once written (and, for
    // the advanced ones, accepted by the ring); otherwise why not.  The
    // reason is for logs and tools: the windows show texts of their own.
    QCoro::Task<Result<void>> handleSetInfo(int opcode, int value);
    QCoro::Task<Result<void>> handleSetPower(int opcode, int mode, int brightness);
    // Empty text once written; otherwise the failure's description.
    QCoro::Task<Result<void>> handleRenameDevice(QString new_name);

    QCoro::Task<std::optional<uint16_t>> advancedGetFlagGroup(unsigned group_id);
    QCoro::Task<Result<void>> advancedSetFlagGroup(unsigned group_id, unsigned flags_u16);
    QCoro::Task<std::optional<uint8_t>> advancedGetEdgeScrollStep();
    QCoro::Task<Result<void>> advancedSetEdgeScrollStep(unsigned step_px);
    QCoro::Task<std::optional<std::array<uint8_t, 3>>> advancedFetchProtocolInfo();
    QCoro::Task<std::optional<uint8_t>> advancedGetEdgeScrollWidth();
    QCoro::Task<Result<void>> advancedSetEdgeScrollWidth(unsigned percent);
    QCoro::Task<std::optional<uint8_t>> advancedGetLongHoldModstripMode();
    QCoro::Task<Result<void>> advancedSetLongHoldModstripMode(unsigned mode);

signals:
    void flashButtonUpdateRequested(); // updateFlashButtonState

private:
    QCoro::Task<Result<void>> writeValues(QByteArray packet);
    QCoro::Task<Result<void>> setExchange(QByteArray packet, uint8_t opcode);

    RingLink& m_link;
    ProfileReader m_readProfile;
};

} // namespace varek
