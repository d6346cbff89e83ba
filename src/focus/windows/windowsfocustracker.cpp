// The focused application on Windows: the foreground window's process image
// name, as the base name application keys use ("firefox.exe" is "firefox").
#include "focus/focustracker.h"
#include "focus/windows/windows_foreground.h"

#include <QFileInfo>

namespace varek {

namespace {

class WindowsFocusTracker final : public FocusTracker {
public:
    WindowsFocusTracker()
        : m_watch([this](const std::wstring& imageName, unsigned long pid) {
              FocusedApp app;
              addFocusName(app.names, QFileInfo(QString::fromStdWString(imageName)).baseName());
              if (!app.isEmpty())
                  app.pid = qint64(pid);
              setCurrent(std::move(app));
          }) {}
    QString backend() const override { return QStringLiteral("windows"); }

private:
    win::ForegroundWatch m_watch;
};

} // namespace

std::unique_ptr<FocusTracker> createPlatformFocusTracker() {
    return std::make_unique<WindowsFocusTracker>();
}

} // namespace varek
