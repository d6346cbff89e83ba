/*
 * Builds a window whose widgets stand in for a physical ring: each handler turns a click or a
 * changed value into a call on the VirtualRingFirmware given to the constructor. The constructor
 * sets the style, then has one builder make each tab, and each builder wires its own controls
 * before it returns the page. Nothing listens to the ring in return: its battery and mode are read
 * once to preset the controls and again when a report is put together, so a change made elsewhere
 * does not move the slider or the mode box.
 */
#include "app/demo/demopanel.h"

#include "link/virtualring_firmware.h"
#include "protocol/gestures.h"
#include "protocol/opcodes.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <map>

namespace varek {

namespace {

// The app's dark look (the settings window's colours), for a panel that
// sits beside the main window.
const char* PANEL_STYLE = R"qss(
#demoPanel, #demoPanel QScrollArea, #demoPanel QScrollArea > QWidget > QWidget, #demoPanel QTabWidget > QWidget {
    background-color: #3a3a3a;
}
QWidget { color: #e3dde6; font-family: 'Roboto'; font-size: 13px; }
QTabWidget::pane { border: 1px solid #555555; border-radius: 6px; background-color: #3a3a3a; }
QTabBar::tab { background-color: #2d2d2d; color: #e3dde6; padding: 6px 14px; border: none; }
QTabBar::tab:selected { background-color: #4b4b4b; color: white; font-weight: bold; }
QTabBar::tab:focus { color: white; text-decoration: underline; }
QGroupBox { border: 1px solid #555555; border-radius: 8px; margin-top: 14px; padding-top: 6px; font-weight: bold; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0px 4px; color: white; }
QPushButton { color: white; background-color: #4b4b4b; border: none; border-radius: 6px; padding: 5px 10px; }
QPushButton:hover { background-color: #aa17e8; }
QPushButton:pressed { background-color: #800080; }
QPushButton:focus { border: 1px solid white; }
QComboBox, QSpinBox { background-color: #333333; color: white; border: 1px solid #555555; border-radius: 6px;
                      padding: 3px 8px; }
QComboBox:focus, QSpinBox:focus { border: 1px solid #aa17e8; }
QComboBox QAbstractItemView { background-color: #333333; color: white; selection-background-color: #aa17e8; }
QSlider::groove:horizontal { background: #989898; height: 4px; border-radius: 2px; }
QSlider::handle:horizontal { background: #aa17e8; width: 8px; margin: -6px 0px; border-radius: 3px; }
QSlider:focus { border-bottom: 1px solid #aa17e8; }
QScrollBar:vertical { background: transparent; width: 10px; }
QScrollBar::handle:vertical { background: #555555; border-radius: 4px; min-height: 24px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }
QToolTip { color: white; background-color: #303030; border: 1px solid #555555; padding: 3px; }
)qss";

// The parent owns the button, so callers use the pointer only to connect it and place it in a
// layout.
QPushButton* button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setAccessibleName(text);
    return b;
}

} // namespace

// Qt::Window keeps the panel a top-level window even when it has a parent, which still owns it.
DemoPanel::DemoPanel(VirtualRingFirmware& ring, QWidget* parent) : QWidget(parent, Qt::Window), m_ring(ring) {
    setWindowTitle(QStringLiteral("Virtual ring"));
    // The style sheet's #demoPanel selectors match this object name; under another name the
    // panel's background rules no longer apply.
    setObjectName(QStringLiteral("demoPanel"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    // Must come before the tabs are built, because buildGestures measures its content and the
    // style's font and padding change the result.
    setStyleSheet(QString::fromLatin1(PANEL_STYLE));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Demo mode: this panel plays the ring.  Register \"Varek App Ring\" in "
                                            "Settings \u203a Device Management, then make the ring act."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* tabs = new QTabWidget(this);
    tabs->addTab(buildGestures(), QStringLiteral("Gestures"));
    tabs->addTab(buildPointer(), QStringLiteral("Pointer"));
    tabs->addTab(buildRing(), QStringLiteral("Ring"));
    layout->addWidget(tabs);
    // The width follows the widest tab, while the height is fixed, so a long gesture list scrolls
    // instead of stretching the window.
    resize(sizeHint().width(), 640);
}

QWidget* DemoPanel::buildGestures() {
    auto* scroll = new QScrollArea(this); // measured below with the panel's style
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);

    // Display names read "<Mode> > <Gesture>": one group a mode, in code order.
    std::map<QString, QList<std::pair<uint8_t, QString>>> byMode;
    // The map iterates in alphabetical order, so this list remembers the order in which the modes
    // first appear.
    QStringList modeOrder;
    for (const auto& entry : gestureCodeNames()) {
        const auto name = gestureDisplayName(entry.code);
        // A code without a display name gets no button.
        if (!name)
            continue;
        const QString mode = name->section(QStringLiteral(" > "), 0, 0);
        if (!modeOrder.contains(mode))
            modeOrder << mode;
        // Section 1 runs to the end of the name, so "A > B > C" gives mode "A" and button text "B
        // > C".
        byMode[mode].append({entry.code, name->section(QStringLiteral(" > "), 1)});
    }
    for (const QString& mode : modeOrder) {
        auto* box = new QGroupBox(mode, content);
        auto* grid = new QGridLayout(box);
        int i = 0;
        for (const auto& [code, text] : byMode[mode]) {
            auto* b = button(text, box);
            b->setToolTip(QStringLiteral("Gesture code %1").arg(code));
            // The code is copied into the handler, which runs long after the loop variable is
            // gone.
            connect(b, &QPushButton::clicked, this, [this, c = code] { m_ring.sendGesture(c); });
            // Fills two columns row by row: the sixth button (i = 5) lands in row 2, column 1.
            grid->addWidget(b, i / 2, i % 2);
            ++i;
        }
        layout->addWidget(box);
    }
    auto* modes = new QGroupBox(QStringLiteral("Mode switches"), content);
    auto* modeRow = new QHBoxLayout(modes);
    // The map's key is the code that is sent, its value the button's label.
    for (auto it = gestureMode().cbegin(); it != gestureMode().cend(); ++it) {
        auto* b = button(it.value(), modes);
        connect(b, &QPushButton::clicked, this, [this, c = it.key()] { m_ring.sendGesture(c); });
        modeRow->addWidget(b);
    }
    layout->addWidget(modes);
    layout->addStretch();
    // The content has no parent until here; the scroll area takes ownership, and the content
    // inherits the panel's style, which the measuring below relies on.
    scroll->setWidget(content);
    // As wide as the two columns of buttons: the list scrolls down only.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the horizontal bar off, a narrower area would cut off the right column. Content of 300,
    // a scroll bar of 10 and a frame of 1 need 300 + 10 + 2 = 312.
    scroll->setMinimumWidth(content->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width() +
                            2 * scroll->frameWidth());
    return scroll;
}

QWidget* DemoPanel::buildPointer() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto* step = new QSpinBox(page);
    // The table below uses only -1, 0 and 1 as directions, so a step of at most 127 keeps each
    // product within int8_t.
    step->setRange(1, 127);
    step->setValue(20);
    auto* stepLabel = new QLabel(QStringLiteral("Step"), page);
    stepLabel->setBuddy(step);
    grid->addWidget(stepLabel, 0, 0);
    grid->addWidget(step, 0, 1);

    // The step is read at click time and scales movement only; scroll and pan go out as given.
    // With a step of 20, "Move left" sends dx = -20 and dy = 0.
    auto report = [this, step](uint8_t code, uint8_t buttons, int dx, int dy, int scroll, int pan) {
        const int s = step->value();
        m_ring.sendPointerReport(code, buttons, int8_t(dx * s), int8_t(dy * s), int8_t(scroll), int8_t(pan));
    };
    struct Entry {
        const char* text;
        uint8_t code, buttons;
        int dx, dy, scroll, pan;
        int row, col;
    };
    // Row 0 belongs to the step box. The move buttons form a cross in rows 1 to 3, and the three
    // clicks share code 1 and differ only in their buttons value.
    const Entry entries[] = {
        {"Move up", 3, 0, 0, -1, 0, 0, 1, 1},     {"Move left", 3, 0, -1, 0, 0, 0, 2, 0},
        {"Move right", 3, 0, 1, 0, 0, 0, 2, 2},   {"Move down", 3, 0, 0, 1, 0, 0, 3, 1},
        {"Scroll up", 4, 0, 0, 0, 1, 0, 4, 0},    {"Scroll down", 4, 0, 0, 0, -1, 0, 4, 1},
        {"Pan left", 5, 0, 0, 0, 0, -1, 5, 0},    {"Pan right", 5, 0, 0, 0, 0, 1, 5, 1},
        {"Left click", 1, 1, 0, 0, 0, 0, 6, 0},   {"Right click", 1, 2, 0, 0, 0, 0, 6, 1},
        {"Middle click", 1, 4, 0, 0, 0, 0, 6, 2},
    };
    for (const Entry& e : entries) {
        auto* b = button(QString::fromLatin1(e.text), page);
        // Both the lambda and the entry are captured by value, since they are locals of this
        // function.
        connect(b, &QPushButton::clicked, this,
                [report, e] { report(e.code, e.buttons, e.dx, e.dy, e.scroll, e.pan); });
        grid->addWidget(b, e.row, e.col);
    }
    // Row 7 is empty and takes the spare height, which keeps the buttons together at the top.
    grid->setRowStretch(7, 1);
    return page;
}

QWidget* DemoPanel::buildRing() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);

    auto* battery = new QSlider(Qt::Horizontal, page);
    battery->setRange(0, 100);
    // Preset before the handlers are connected, so building the page writes nothing back to the
    // ring.
    battery->setValue(m_ring.battery());
    battery->setAccessibleName(QStringLiteral("Battery"));
    form->addRow(QStringLiteral("Battery"), battery);

    auto* mode = new QComboBox(page);
    mode->addItems({QStringLiteral("None"), QStringLiteral("Cursor"), QStringLiteral("Navigation"),
                    QStringLiteral("Touch"), QStringLiteral("Air")});
    // The index is used as the ring's mode number, from None = 0 to Air = 4, so reordering the
    // items would change what gets set.
    mode->setCurrentIndex(m_ring.mode());
    mode->setAccessibleName(QStringLiteral("Mode"));
    form->addRow(QStringLiteral("Mode"), mode);

    auto* report = button(QStringLiteral("Report battery and mode now"), page);
    form->addRow(report);
    // The controls are written to the ring first, overriding a value changed elsewhere, and the
    // reply is then filled from the ring. Battery 80 in mode 3 gives the opcode followed by 80, 0,
    // 3.
    auto send = [this, battery, mode] {
        m_ring.setBattery(uint8_t(battery->value()));
        m_ring.setMode(uint8_t(mode->currentIndex()));
        QByteArray reply;
        reply.append(char(OPCODE_PING_KEEPALIVE));
        reply.append(char(m_ring.battery()));
        reply.append(char(0));
        reply.append(char(m_ring.mode()));
        m_ring.sendRaw(reply);
    };
    connect(report, &QPushButton::clicked, this, send);
    // Moving the slider only updates the ring's value; the reply above is built when the report
    // button is clicked.
    connect(battery, &QSlider::valueChanged, this, [this](int v) { m_ring.setBattery(uint8_t(v)); });
    connect(mode, &QComboBox::currentIndexChanged, this, [this](int v) { m_ring.setMode(uint8_t(v)); });

    auto* firmware = new QComboBox(page);
    firmware->addItems({QStringLiteral("1.0.5"), QStringLiteral("1.0.5+7"), QStringLiteral("1.0.4 (older)"),
                        QStringLiteral("Unreadable")});
    firmware->setAccessibleName(QStringLiteral("Firmware at the next connection"));
    form->addRow(QStringLiteral("Firmware at the next connection"), firmware);
    // Connected after the items are added, so the initial selection does not fire and the ring
    // keeps its own revision until the user picks another entry. The index decides rather than the
    // text, because a label such as "1.0.4 (older)" is not the revision itself.
    connect(firmware, &QComboBox::currentIndexChanged, this, [this](int i) {
        switch (i) {
        case 0:
            m_ring.setFirmwareRevision(QStringLiteral("1.0.5"));
            break;
        case 1:
            m_ring.setFirmwareRevision(QStringLiteral("1.0.5+7"));
            break;
        case 2:
            m_ring.setFirmwareRevision(QStringLiteral("1.0.4"));
            break;
        default:
            // "Unreadable" hands over no revision at all, which differs from an empty string.
            m_ring.setFirmwareRevision(std::nullopt);
            break;
        }
    });

    auto* drop = button(QStringLiteral("Drop the link"), page);
    connect(drop, &QPushButton::clicked, this, [this] { m_ring.dropLink(); });
    form->addRow(drop);
    return page;
}

} // namespace varek
