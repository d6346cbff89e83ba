/*
 * Works out which registered application's records apply, by matching the tracker's focused names
 * against keys made from the "apps" preference. A focus change, a new tracker,
 * reloadApplications() and refresh() all end in update(), which stores the match and emits only
 * when the active name changes. Nothing here listens to the document, so refresh() has to be
 * called after its members change.
 */
#include "focus/appoverride.h"

#include "store/preferences.h"
#include "store/settings_document.h"

#include <QFileInfo>

namespace varek {

QString matchApplication(const QStringList& appKeys, const FocusedApp& app) {
    for (const QString& key : appKeys)
        if (app.names.contains(key, Qt::CaseInsensitive))
            return key;
    return QString();
}

QStringList applicationKeys(const QStringList& paths) {
    QStringList keys;
    for (const QString& path : paths) {
        // "/opt/foo.tar.gz" gives "foo"; a name that starts with a dot gives "" and is dropped.
        const QString key = QFileInfo(path).baseName();
        if (!key.isEmpty())
            keys.append(key);
    }
    return keys;
}

AppOverride::AppOverride(const SettingsDocument& document, FocusTracker* tracker, QObject* parent)
    : QObject(parent), m_document(document), m_keys(applicationKeys(prefs::apps())) {
    setTracker(tracker);
}

void AppOverride::setTracker(FocusTracker* tracker) {
    if (m_tracker)
        disconnect(m_tracker, nullptr, this, nullptr);
    m_tracker = tracker;
    if (m_tracker)
        connect(m_tracker, &FocusTracker::focusChanged, this, &AppOverride::update);
    update();
}

const nlohmann::ordered_json* AppOverride::member() const {
    if (m_focused.isEmpty())
        return nullptr;
    const nlohmann::ordered_json& doc = m_document.json();
    auto it = doc.find(m_focusedKey);
    return it == doc.end() ? nullptr : &*it;
}

void AppOverride::reloadApplications() {
    m_keys = applicationKeys(prefs::apps());
    update();
}

void AppOverride::refresh() {
    update();
}

void AppOverride::update() {
    m_focused = m_tracker ? matchApplication(m_keys, m_tracker->current()) : QString();
    m_focusedKey = m_focused.toStdString();
    // member() looks up m_focusedKey, so both fields above must be set first.
    const QString active = member() ? m_focused : QString();
    if (active == m_active)
        return;
    m_active = active;
    emit activeAppChanged(m_active);
}

} // namespace varek
