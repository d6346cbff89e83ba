#pragma once
// The "Virtual ring" panel of the demo: makes the in-process virtual ring
// emit any gesture of the catalogue, pointer reports, battery and mode
// reports, a dropped link, and serve an unreadable or old firmware.

#include <QWidget>

namespace varek {

class VirtualRingFirmware;

class DemoPanel : public QWidget {
    Q_OBJECT
public:
    explicit DemoPanel(VirtualRingFirmware& ring, QWidget* parent = nullptr);

private:
    QWidget* buildGestures();
    QWidget* buildPointer();
    QWidget* buildRing();

    VirtualRingFirmware& m_ring;
};

} // namespace varek
