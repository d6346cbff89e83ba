#pragma once
// The host output volume: the Core Audio endpoint on Windows, pactl (or
// amixer when pactl is missing) on Linux, osascript on macOS.  Created once
// by the main window; every failure is printed as one line and swallowed.

#include "actions/hostinput.h"

#include <QString>

#include <memory>

namespace varek {

class VolumeController {
public:
    // Reads the platform name and prepares the platform's access.
    VolumeController();
    // Windows: use this endpoint (or its failure) instead of the system's.
    explicit VolumeController(EndpointVolumeOpen endpoint);
    ~VolumeController();
    VolumeController(const VolumeController&) = delete;
    VolumeController& operator=(const VolumeController&) = delete;

    void volumeUp();
    void volumeDown();
    void toggleMute();

    bool hasPactl() const { return m_hasPactl; }
    bool hasAmixer() const { return m_hasAmixer; }

private:
    void prepare(EndpointVolumeOpen endpoint);
    void step(int direction);

    QString m_platform;
    std::unique_ptr<EndpointVolume> m_endpoint;
    bool m_hasPactl = false;
    bool m_hasAmixer = false;
};

} // namespace varek
