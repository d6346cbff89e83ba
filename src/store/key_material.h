#pragma once
// Where the passphrase and salt of the settings-file key come from.  They are
// never part of the source and never printed.  In this order:
//   1. the environment variables VAREK_SETTINGS_PASSPHRASE and
//      VAREK_SETTINGS_SALT (both set and non-empty);
//   2. the deployment file "settings-key.conf" in the resource directory,
//      installed by the packager;
//   3. a per-user pair generated on first use from a cryptographic random
//      source and kept in "settings-key.conf" in the user's configuration
//      directory (Orbelune/VarekStudio), readable by its owner only.  It is
//      created complete in one step (temporary file, then linked to its
//      name without replacing), under a lock file beside it, so processes
//      started together all end up with the same pair.
// File format: text lines "passphrase=VALUE" and "salt=VALUE"; blank lines
// and lines starting with '#' are ignored; the value is everything after
// the first '=' up to the end of the line (a trailing CR is dropped).

#include <QByteArray>
#include <QString>

#include <optional>

namespace varek {

struct SettingsKeyMaterial {
    QByteArray passphrase;
    QByteArray salt;
    enum class Source { Environment, DeploymentFile, UserFile } source = Source::Environment;
};

inline constexpr const char* SETTINGS_PASSPHRASE_ENV = "VAREK_SETTINGS_PASSPHRASE";
inline constexpr const char* SETTINGS_SALT_ENV = "VAREK_SETTINGS_SALT";
inline constexpr const char* SETTINGS_KEY_FILE_NAME = "settings-key.conf";

// The pair to use now, or nothing when none can be found or created.
[[nodiscard]] std::optional<SettingsKeyMaterial> settingsKeyMaterial();

// Parses the text of a key file; nothing when it holds no complete pair.
[[nodiscard]] std::optional<SettingsKeyMaterial> parseSettingsKeyText(const QByteArray& text);

// Reads a key file; nothing when unreadable or incomplete.
[[nodiscard]] std::optional<SettingsKeyMaterial> readSettingsKeyFile(const QString& path);

// Path of the per-user generated key file.
[[nodiscard]] QString userSettingsKeyPath();

} // namespace varek
