// The focused application on macOS: the frontmost application's executable
// name, followed through NSWorkspace's activation notification.
#include "focus/focustracker.h"

#import <AppKit/AppKit.h>

#include <QFileInfo>

namespace varek {

namespace {

class MacFocusTracker final : public FocusTracker {
public:
    MacFocusTracker() {
        NSNotificationCenter* center = [[NSWorkspace sharedWorkspace] notificationCenter];
        m_observer = [center addObserverForName:NSWorkspaceDidActivateApplicationNotification
                                         object:nil
                                          queue:[NSOperationQueue mainQueue]
                                     usingBlock:^(NSNotification*) { report(); }];
        report();
    }
    ~MacFocusTracker() override {
        [[[NSWorkspace sharedWorkspace] notificationCenter] removeObserver:m_observer];
    }
    QString backend() const override { return QStringLiteral("macos"); }

private:
    void report() {
        FocusedApp app;
        NSRunningApplication* front = [[NSWorkspace sharedWorkspace] frontmostApplication];
        if (front && front.executableURL) {
            addFocusName(app.names, QFileInfo(QString::fromNSString(front.executableURL.lastPathComponent)).baseName());
            app.pid = front.processIdentifier;
        }
        setCurrent(std::move(app));
    }
    id m_observer = nil;
};

} // namespace

std::unique_ptr<FocusTracker> createPlatformFocusTracker() {
    return std::make_unique<MacFocusTracker>();
}

} // namespace varek
