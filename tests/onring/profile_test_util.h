#pragma once
// Small builders for binary profile images in tests.

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <QMetaType>

Q_DECLARE_METATYPE(nlohmann::ordered_json)

namespace profiletest {

// "01 03 04" -> bytes; spaces ignored.
inline QByteArray hx(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// One gesture entry: [code][steps][len u16][payload].
inline QByteArray entry(int code, int steps, const QByteArray& payload, int lengthOverride = -1) {
    QByteArray e;
    e.append(char(code));
    e.append(char(steps));
    const int len = lengthOverride >= 0 ? lengthOverride : int(payload.size());
    e.append(char(len & 0xFF));
    e.append(char((len >> 8) & 0xFF));
    e.append(payload);
    return e;
}

// Header [1][0][count][0] then the entries; count defaults to their number.
inline QByteArray image(const QList<QByteArray>& entries, int countOverride = -1) {
    QByteArray img;
    img.append(char(1));
    img.append(char(0));
    img.append(char(countOverride >= 0 ? countOverride : int(entries.size())));
    img.append(char(0));
    for (const QByteArray& e : entries)
        img.append(e);
    return img;
}

inline QString dump(const nlohmann::ordered_json& j) {
    return QString::fromStdString(j.dump(1));
}

} // namespace profiletest
