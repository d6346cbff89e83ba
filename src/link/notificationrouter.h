#pragma once
// Every notification of the command characteristic passes here, in a fixed
// order: the waiting exchange, the quiet drop of late advanced replies, the
// keepalive status, the device-settings replies, the user name, the
// transfer replies, gesture codes and pointer reports.  What the windows
// show is emitted as signals; host actions go to the runner interfaces.

#include <QObject>

namespace varek {

class GestureActionRunner;
class PointerReportHandler;
class RingLink;

class NotificationRouter : public QObject {
    Q_OBJECT
public:
    // Installs itself as the link's notification handler.  `runner` and
    // `pointer` may be null (then gestures and reports only update labels).
    NotificationRouter(RingLink& link, GestureActionRunner* runner, PointerReportHandler* pointer,
                       QObject* parent = nullptr);

    void setGestureActionRunner(GestureActionRunner* runner) { m_runner = runner; }
    void setPointerReportHandler(PointerReportHandler* pointer) { m_pointer = pointer; }

    // The callback; never lets a failure escape.
    void notificationHandler(const QByteArray& data);

    // Which branch took a notification (for tools that list them).
    enum class Route {
        Exchange,
        Silent,
        Keepalive,
        DeviceSetting,
        UserName,
        Transfer,
        Gesture,
        Pointer,
        Unknown,
        Error,
    };
    Q_ENUM(Route)

signals:
    void routed(varek::NotificationRouter::Route route, const QByteArray& data);

    // Main window labels.
    void batteryText(const QString& text);     // labelBatteryPro, e.g. "87%"
    void batteryLevelReported(int percent);    // the same level as a number
    void currentModeText(const QString& text); // labelCurrentMode
    void lastGestureText(const QString& text); // labelLastGestureReceived

    // General page of the settings window.
    void trackpadReported(int value); // sliderTracepad (signals live)
    // 255: hide the slider and its labels, uncheck chkNever; otherwise set
    // the slider and show them.
    void autoSleepReported(int value);
    void leftHandedReported(bool checked);
    void extendedRangeReported(bool checked);
    void multiTapReported(bool checked);
    // LED radios (0 all on, 1 system only, other all off) and brightness,
    // set with their signals blocked.
    void ledReported(int mode, int brightness);
    void userNameReported(const QString& name); // after "Username" is stored
    void settingsReloadRequested();             // loadSettingToUi

private:
    void route(const QByteArray& data);
    void reportFailure(const QString& description, const QByteArray& data);

    RingLink& m_link;
    GestureActionRunner* m_runner = nullptr;
    PointerReportHandler* m_pointer = nullptr;
};

} // namespace varek
