#pragma once
// Media action names: the texts stored in the "action" member of a media
// record or a "Media Controls" macro step.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace varek {

inline constexpr const char MEDIA_PLAY_PAUSE[] = "Play/Pause";
inline constexpr const char MEDIA_NEXT_TRACK[] = "Next Track";
inline constexpr const char MEDIA_PREVIOUS_TRACK[] = "Previous Track";
inline constexpr const char MEDIA_VOLUME_UP[] = "Volume Up";
inline constexpr const char MEDIA_VOLUME_DOWN[] = "Volume Down";
inline constexpr const char MEDIA_TOGGLE_MUTE[] = "Toggle Mute";
inline constexpr const char MEDIA_FAST_FWD[] = "Fast Fwd";
inline constexpr const char MEDIA_BACK[] = "Back";
inline constexpr const char MEDIA_HOME[] = "Home";
inline constexpr const char MEDIA_MENU[] = "Menu";

// The names in the order the editor's choosers list them.
inline const QStringList MEDIA_ACTION_NAMES = {
    QString::fromUtf8(MEDIA_PLAY_PAUSE), QString::fromUtf8(MEDIA_NEXT_TRACK),  QString::fromUtf8(MEDIA_PREVIOUS_TRACK),
    QString::fromUtf8(MEDIA_VOLUME_UP),  QString::fromUtf8(MEDIA_VOLUME_DOWN), QString::fromUtf8(MEDIA_TOGGLE_MUTE),
    QString::fromUtf8(MEDIA_FAST_FWD),   QString::fromUtf8(MEDIA_BACK),        QString::fromUtf8(MEDIA_HOME),
    QString::fromUtf8(MEDIA_MENU),
};

// Older names rewritten when the settings document is loaded.
inline const std::vector<std::pair<QString, QString>> LEGACY_MEDIA_ACTION_NAME_MAP = {
    {QStringLiteral("Rewind"), QString::fromUtf8(MEDIA_BACK)},
    {QStringLiteral("BACK"), QString::fromUtf8(MEDIA_BACK)},
    {QStringLiteral("Forward"), QString::fromUtf8(MEDIA_FAST_FWD)},
};

// The current name of a media action: a legacy name replaced, any other
// name (current or unknown) unchanged.
[[nodiscard]] QString migrateMediaActionName(const QString& name);

// True for one of the ten current names (exact).
[[nodiscard]] bool isMediaActionName(const QString& name);

} // namespace varek
