#pragma once
// The JSON text of the settings file and of the exchange files.
//
// Writing rules (kept to the byte, since other installations and external
// tools read the same files):
//   - 4 spaces of indentation per level, members in document order;
//   - "," directly at the end of a continued line, ": " between key and value;
//   - ASCII only: every other character is a \u escape with four lower-case
//     hex digits (a surrogate pair beyond the Basic Multilingual Plane);
//   - empty objects and arrays as {} and [];
//   - no line break at the end.
// Numbers keep their type: integers are written as integers, floating-point
// values always with a fraction or an exponent.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace varek {

// Serialises `doc` with the rules above.  The result is pure ASCII.
[[nodiscard]] QByteArray dumpSettingsJson(const nlohmann::ordered_json& doc);

// Parses JSON text (UTF-8, strict).  Returns nothing for invalid JSON,
// invalid UTF-8, a leading byte-order mark, anything but white space after
// the value (a NUL byte included) or nesting deeper than 512 levels.  Takes
// time in proportion to the text, however many members an object has.  Any
// top-level value is returned; callers check for an object themselves.
// Integers stay integers, floats stay floats; member order is kept.
[[nodiscard]] std::optional<nlohmann::ordered_json> parseJsonText(const QByteArray& text);

// Convenience: the UTF-8 text of a string member, or `fallback` when the
// value is absent or not a string.
[[nodiscard]] QString jsonString(const nlohmann::ordered_json& obj, const char* key,
                                 const QString& fallback = QString());

inline std::string toJsonKey(const QString& s) {
    return s.toStdString();
}
inline QString fromJsonKey(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace varek
