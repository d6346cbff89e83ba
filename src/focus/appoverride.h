#pragma once
// The application override in effect: the registered application (the
// "apps" preference) that has the focus.  Worked out when the focus or the
// application list changes, never per gesture; per gesture the runner takes
// member(), one lookup in the settings document.

#include "focus/focustracker.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <string>

namespace varek {

class SettingsDocument;

// The first of `appKeys` that equals one of the focused application's names,
// ignoring letter case; "" when none does.
QString matchApplication(const QStringList& appKeys, const FocusedApp& app);

// The application keys of registered paths: each file's base name (up to
// the first dot), in order, empty ones left out.
QStringList applicationKeys(const QStringList& paths);

class AppOverride : public QObject {
    Q_OBJECT
public:
    // Reads the "apps" preference now.  `tracker` may be null (nothing in
    // focus) and is not owned.
    explicit AppOverride(const SettingsDocument& document, FocusTracker* tracker = nullptr, QObject* parent = nullptr);

    void setTracker(FocusTracker* tracker);

    // The registered application in focus, "" when none.
    const QString& focusedApp() const { return m_focused; }
    // The application whose records apply now: the focused one while the
    // document has a member for it, else "".
    const QString& activeApp() const { return m_active; }
    // The focused application's member of the document, or null.
    const nlohmann::ordered_json* member() const;

    // The application list changed (re-reads "apps").
    void reloadApplications();
    // The document changed (a member may have come or gone).
    void refresh();

signals:
    // activeApp() changed; "" when no override applies any more.
    void activeAppChanged(const QString& app);

private:
    void update();

    const SettingsDocument& m_document;
    QPointer<FocusTracker> m_tracker;
    QStringList m_keys;
    QString m_focused;
    std::string m_focusedKey; // m_focused as the document's key
    QString m_active;
};

} // namespace varek
