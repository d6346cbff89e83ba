#pragma once
// The per-user preferences store: QSettings("Orbelune", "VarekStudio") in
// the platform's native format, opened afresh at each use.

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace varek {

namespace prefs {

inline constexpr const char* ORGANIZATION = "Orbelune";
inline constexpr const char* APPLICATION = "VarekStudio";

inline constexpr const char* KEY_DEVICE_NAME = "DeviceName";
inline constexpr const char* KEY_DEVICE_SERIAL = "DeviceSerial";
inline constexpr const char* KEY_DEVICE_FIRMWARE = "DeviceFirmware";
inline constexpr const char* KEY_DEVICE_ADDRESS = "DeviceAddress";
inline constexpr const char* KEY_USERNAME = "Username";
inline constexpr const char* KEY_APPS = "apps";
inline constexpr const char* KEY_ADVANCED_MODSTRIP_MODE = "AdvancedModStripMode";
inline constexpr const char* KEY_ADVANCED_LONG_HOLD_MODSTRIP_MODE = "AdvancedLongHoldModstripMode";
inline constexpr const char* KEY_ADVANCED_CUSTOMIZATION_V1 = "AdvancedCustomizationV1";
// The desktop portal's restore token of the last permitted input session.
inline constexpr const char* KEY_PORTAL_RESTORE_TOKEN = "PortalRestoreToken";

inline constexpr int DEFAULT_ADVANCED_MODSTRIP_MODE = 1;
inline constexpr int DEFAULT_ADVANCED_LONG_HOLD_MODSTRIP_MODE = 1;

// A fresh store object.
std::unique_ptr<QSettings> open();

// Generic access, as the store's own value()/setValue().
QVariant value(const QString& key, const QVariant& fallback = QVariant());
void setValue(const QString& key, const QVariant& value);

// Plain conversions used by the typed readers; some native formats give
// integers back as text.
int toInt(const QVariant& v, int fallback);
QString toString(const QVariant& v, const QString& fallback = QString());
QStringList toStringList(const QVariant& v);

QString readString(const QString& key, const QString& fallback = QString());
int readInt(const QString& key, int fallback);

// Device keys.
QString deviceName();
QString deviceSerial();
QString deviceFirmware();
QString deviceAddress();
QString username();
void setDeviceName(const QString& v);
void setDeviceSerial(const QString& v);
void setDeviceFirmware(const QString& v);
void setDeviceAddress(const QString& v);
void setUsername(const QString& v);
// A ring is registered exactly when "DeviceName" is not empty.
bool isRingRegistered();
// Sets DeviceName, DeviceSerial, DeviceFirmware, DeviceAddress and
// Username to "" (ring removed, or firmware found incompatible).
void clearRegisteredDevice();

// Registered applications (full paths, in table order).
QStringList apps();
void setApps(const QStringList& paths);

// Local copy of the advanced customization.
int advancedModStripMode();
void setAdvancedModStripMode(int v);
int advancedLongHoldModstripMode();
void setAdvancedLongHoldModstripMode(int v);
QString advancedCustomizationV1();
void setAdvancedCustomizationV1(const QString& v);

} // namespace prefs

} // namespace varek
