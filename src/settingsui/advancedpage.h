#pragma once
// The "Advanced Customizations" page: a draft of the ring's five behaviour
// flag words and its edge-scroll step.  Opening the page loads the draft
// from the ring (or from the copy kept in the preferences without a ring);
// "Save" writes it to the preferences and then to the ring, "Default"
// loads the factory values and "Cancel" goes back to the last loaded or
// saved values.
//
// Refreshes and saves run one at a time: one started while another runs
// waits for it, so each reads and writes its own exchanges and a refresh
// after a Save reads what the Save wrote.  While a refresh is waiting or
// running, the page's controls and its three buttons are disabled: the
// refresh would overwrite an edit made meanwhile, and a Save would then
// report values the user never chose as saved.

#include "settingsui/settingscontext.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace Ui {
class AdvancedPage;
}

namespace varek {

class AsyncEvent;

class AdvancedPage : public QWidget {
    Q_OBJECT
public:
    // The advanced state record: 27 entries in a fixed order.
    using Record = nlohmann::ordered_json;

    static constexpr const char* ADV_QSETTINGS_KEY = "AdvancedCustomizationV1";
    static constexpr int STEP_MIN = 1;
    static constexpr int STEP_MAX = 80;

    AdvancedPage(SettingsContext ctx, Toast& toast, QWidget* parent = nullptr);
    ~AdvancedPage() override;

    Ui::AdvancedPage& form() const { return ui; }

    // The step slider's label and the four mode buttons.
    void connectModeButtons();
    // Range, items, styles, the side and style pairs and the buttons.
    void initAdvancedCustomization();

    QCoro::Task<void> refreshAdvancedTab();
    Record captureAdvancedState() const;
    void applyAdvancedState(const Record& record);
    void persistAdvancedLocal();
    Record loadAdvancedLocal() const;

    void handleModeDefault();
    void handleModeCancel();
    QCoro::Task<void> handleModeSave();
    void handleSliderScrollStep(int value);
    void handleMCursor() {}
    void handleMNavigation() {}
    void handleMTouch() {}
    void handleMAir() {}

    // The side pair (1 left, 0 right) and the style pair (1 continuous,
    // 0 stepped).
    void setEdgeScrollSide(int side);
    void setEdgeScrollStyle(int style);
    int edgeScrollSide() const;
    int edgeScrollStyle() const;
    void updateEnabledStates();

    const Record& snapshot() const { return m_snapshot; }
    void clearSnapshot() { m_snapshot = Record(); }

    // The factory record (what "Default" applies).
    static Record defaultRecord();
    // The four words built from the controls: modes, navigation, touch, ModTouch.
    std::array<uint16_t, 4> buildGroupWords() const;
    // `current` with every field the page edits set from the controls.
    uint32_t buildCursorWord(uint32_t current) const;

    // True while a refresh or a save runs.
    bool busy() const { return m_busy; }

signals:
    // A refresh or save has finished (tests wait for it).
    void refreshFinished();
    void saveFinished(bool savedToRing);

private:
    QCoro::Task<void> acquireTurn();
    void releaseTurn();
    void applyStyles();
    void restyleSegments();
    void takeSnapshot() { m_snapshot = captureAdvancedState(); }
    bool connected() const;

    std::unique_ptr<Ui::AdvancedPage> m_form;
    Ui::AdvancedPage& ui;
    SettingsContext m_ctx;
    Toast& m_toast;
    Record m_snapshot;

    bool m_busy = false;
    int m_loading = 0; // refreshes waiting or running
    std::vector<std::shared_ptr<AsyncEvent>> m_waiting;
};

} // namespace varek
