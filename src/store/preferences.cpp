/*
 * Reads and writes the application's preferences through QSettings. Each access opens its own
 * settings object, so no state is kept here between calls. Typed getters fetch a raw QVariant with
 * value() and pass it to a converter that supplies a fallback, because the storage format may not
 * preserve the original type. Setters go through setValue(), except for clearing the device, which
 * groups its writes.
 */
#include "store/preferences.h"

namespace varek::prefs {

std::unique_ptr<QSettings> open() {
    return std::make_unique<QSettings>(QString::fromLatin1(ORGANIZATION), QString::fromLatin1(APPLICATION));
}

QVariant value(const QString& key, const QVariant& fallback) {
    return open()->value(key, fallback);
}

void setValue(const QString& key, const QVariant& v) {
    auto s = open();
    s->setValue(key, v);
    // Writes the change out before returning, and also picks up changes other processes have made
    // to the store.
    s->sync();
}

int toInt(const QVariant& v, int fallback) {
    if (!v.isValid() || v.isNull())
        return fallback;
    bool ok = false;
    int n = 0;
    // Text is trimmed and read as decimal: " 15 " gives 15, while "0x10" or "abc" gives the
    // fallback.
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
        n = v.toString().trimmed().toInt(&ok, 10);
    else
        n = v.toInt(&ok);
    return ok ? n : fallback;
}

// The fallback stands in for a missing, null or unconvertible value. A stored empty string is
// returned as it is.
QString toString(const QVariant& v, const QString& fallback) {
    if (!v.isValid() || v.isNull())
        return fallback;
    if (v.canConvert<QString>())
        return v.toString();
    return fallback;
}

QStringList toStringList(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {};
    // Native formats give a one-element list back as a plain string.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        // An empty string means an empty list, not a list holding one empty entry.
        return s.isEmpty() ? QStringList() : QStringList{s};
    }
    return v.toStringList();
}

QString readString(const QString& key, const QString& fallback) {
    return toString(value(key), fallback);
}

int readInt(const QString& key, int fallback) {
    return toInt(value(key), fallback);
}

QString deviceName() {
    return readString(KEY_DEVICE_NAME);
}
QString deviceSerial() {
    return readString(KEY_DEVICE_SERIAL);
}
QString deviceFirmware() {
    return readString(KEY_DEVICE_FIRMWARE);
}
QString deviceAddress() {
    return readString(KEY_DEVICE_ADDRESS);
}
QString username() {
    return readString(KEY_USERNAME);
}
void setDeviceName(const QString& v) {
    setValue(KEY_DEVICE_NAME, v);
}
void setDeviceSerial(const QString& v) {
    setValue(KEY_DEVICE_SERIAL, v);
}
void setDeviceFirmware(const QString& v) {
    setValue(KEY_DEVICE_FIRMWARE, v);
}
void setDeviceAddress(const QString& v) {
    setValue(KEY_DEVICE_ADDRESS, v);
}
void setUsername(const QString& v) {
    setValue(KEY_USERNAME, v);
}

// The name alone decides. The serial, firmware and address are not looked at, so storing an empty
// name is enough to unregister the ring.
bool isRingRegistered() {
    return !deviceName().isEmpty();
}

// Stores empty strings and does not remove the keys, which makes isRingRegistered() false. The
// user name is cleared along with the device. One settings object and one sync serve all five
// writes.
void clearRegisteredDevice() {
    auto s = open();
    for (const char* key : {KEY_DEVICE_NAME, KEY_DEVICE_SERIAL, KEY_DEVICE_FIRMWARE, KEY_DEVICE_ADDRESS, KEY_USERNAME})
        s->setValue(QLatin1String(key), QString());
    s->sync();
}

// Goes through toStringList() because a list with a single path may come back from the store as a
// plain string.
QStringList apps() {
    return toStringList(value(KEY_APPS));
}
void setApps(const QStringList& paths) {
    setValue(KEY_APPS, paths);
}

// The default applies to a missing key and also to a stored value that does not convert to a
// number.
int advancedModStripMode() {
    return readInt(KEY_ADVANCED_MODSTRIP_MODE, DEFAULT_ADVANCED_MODSTRIP_MODE);
}
void setAdvancedModStripMode(int v) {
    setValue(KEY_ADVANCED_MODSTRIP_MODE, v);
}
int advancedLongHoldModstripMode() {
    return readInt(KEY_ADVANCED_LONG_HOLD_MODSTRIP_MODE, DEFAULT_ADVANCED_LONG_HOLD_MODSTRIP_MODE);
}
void setAdvancedLongHoldModstripMode(int v) {
    setValue(KEY_ADVANCED_LONG_HOLD_MODSTRIP_MODE, v);
}
QString advancedCustomizationV1() {
    return readString(KEY_ADVANCED_CUSTOMIZATION_V1);
}
void setAdvancedCustomizationV1(const QString& v) {
    setValue(KEY_ADVANCED_CUSTOMIZATION_V1, v);
}

} // namespace varek::prefs
