#include "store/settings_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace varek {

namespace {

using Json = nlohmann::ordered_json;

// Deeper documents than this are refused when reading, so that writing
// (which recurses) can never run out of stack.
constexpr int MAX_NESTING = 512;

void appendHex4(std::string& out, unsigned v) {
    static const char digits[] = "0123456789abcdef";
    out += "\\u";
    out += digits[(v >> 12) & 0xF];
    out += digits[(v >> 8) & 0xF];
    out += digits[(v >> 4) & 0xF];
    out += digits[v & 0xF];
}

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances
// i.  The strings of a parsed document are valid UTF-8; an invalid byte in
// a string built in code is written as U+FFFD.
char32_t nextCodePoint(const std::string& s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

void writeString(std::string& out, const std::string& s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const char32_t cp = nextCodePoint(s, i);
        switch (cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (cp >= 0x20 && cp <= 0x7E) {
                out += static_cast<char>(cp);
            } else if (cp < 0x10000) {
                appendHex4(out, static_cast<unsigned>(cp));
            } else {
                const char32_t v = cp - 0x10000;
                appendHex4(out, static_cast<unsigned>(0xD800 + (v >> 10)));
                appendHex4(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
            }
        }
    }
    out += '"';
}

// Shortest round-trip digits, laid out as plain decimals for decimal
// exponents from -4 to 16 and in exponent form otherwise ("1e-05",
// "1e+16", "1.5e+300"); a plain integral value gets ".0".
void writeFloat(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null"; // not representable in JSON
        return;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    std::string sign;
    if (!sci.empty() && sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const auto epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    const int exp10 = std::stoi(sci.substr(epos + 1));
    std::string digits;
    for (char c : mant)
        if (c != '.')
            digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int n = exp10 + 1; // position of the decimal point
    out += sign;
    if (n > -4 && n <= 16) {
        const int k = static_cast<int>(digits.size());
        if (n <= 0) {
            out += "0.";
            out.append(static_cast<size_t>(-n), '0');
            out += digits;
        } else if (n >= k) {
            out += digits;
            out.append(static_cast<size_t>(n - k), '0');
            out += ".0";
        } else {
            out += digits.substr(0, static_cast<size_t>(n));
            out += '.';
            out += digits.substr(static_cast<size_t>(n));
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        char ebuf[16];
        std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
        out += ebuf;
    }
}

void writeValue(std::string& out, const Json& v, int level) {
    switch (v.type()) {
    case Json::value_t::object: {
        if (v.empty()) {
            out += "{}";
            return;
        }
        const std::string inner(static_cast<size_t>(level + 1) * 4, ' ');
        out += "{\n";
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                out += ",\n";
            first = false;
            out += inner;
            writeString(out, it.key());
            out += ": ";
            writeValue(out, it.value(), level + 1);
        }
        out += '\n';
        out.append(static_cast<size_t>(level) * 4, ' ');
        out += '}';
        return;
    }
    case Json::value_t::array: {
        if (v.empty()) {
            out += "[]";
            return;
        }
        const std::string inner(static_cast<size_t>(level + 1) * 4, ' ');
        out += "[\n";
        bool first = true;
        for (const auto& e : v) {
            if (!first)
                out += ",\n";
            first = false;
            out += inner;
            writeValue(out, e, level + 1);
        }
        out += '\n';
        out.append(static_cast<size_t>(level) * 4, ' ');
        out += ']';
        return;
    }
    case Json::value_t::string:
        writeString(out, v.get_ref<const std::string&>());
        return;
    case Json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        out += std::to_string(v.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        out += std::to_string(v.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        writeFloat(out, v.get<double>());
        return;
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        out += "null";
        return;
    }
}

// Builds the ordered document straight from the parser's events.  The
// library's own builder looks every new member name up in the members read
// so far, which makes an object of n members cost n*n/2 comparisons (a
// 200,000-member object took half a minute).  Here each object being built
// keeps an index of its member names once it has more than a few, so reading
// takes time in proportion to the text.  Duplicate names behave as in the
// library: the member keeps its first place and takes the last value.
// Containers deeper than MAX_NESTING end the parse.
class OrderedDocumentBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
    bool string(string_t& v) { return put(Json(std::move(v))); }
    bool binary(binary_t&) { return false; } // never produced by JSON text

    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(string_t& name) {
        m_stack.back().key = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    Json take() { return std::move(m_root); }

private:
    using Members = Json::object_t::Container; // the vector under the ordered map

    // Objects up to this many members are searched directly.
    static constexpr std::size_t INDEX_FROM = 16;

    struct Frame {
        Json value;
        std::string key;
        std::unordered_map<std::string, std::size_t> index; // built from INDEX_FROM members on
    };

    bool open(Json container) {
        if (m_stack.size() >= static_cast<std::size_t>(MAX_NESTING))
            return false;
        m_stack.push_back(Frame{std::move(container), {}, {}});
        return true;
    }

    bool close() {
        Json done = std::move(m_stack.back().value);
        m_stack.pop_back();
        return put(std::move(done));
    }

    bool put(Json v) {
        if (m_stack.empty()) {
            m_root = std::move(v);
            return true;
        }
        Frame& f = m_stack.back();
        if (f.value.is_array()) {
            f.value.get_ref<Json::array_t&>().push_back(std::move(v));
            return true;
        }
        Members& members = f.value.get_ref<Json::object_t&>();
        if (members.size() < INDEX_FROM) {
            for (auto& member : members) {
                if (member.first == f.key) {
                    member.second = std::move(v);
                    return true;
                }
            }
            members.emplace_back(std::move(f.key), std::move(v));
            if (members.size() == INDEX_FROM) {
                f.index.reserve(2 * INDEX_FROM);
                for (std::size_t i = 0; i < members.size(); ++i)
                    f.index.emplace(members[i].first, i);
            }
            return true;
        }
        const auto [it, added] = f.index.try_emplace(f.key, members.size());
        if (added)
            members.emplace_back(std::move(f.key), std::move(v));
        else
            members[it->second].second = std::move(v);
        return true;
    }

    std::vector<Frame> m_stack;
    Json m_root;
};

} // namespace

QByteArray dump_settings_json(const nlohmann::ordered_json& doc) {
    std::string out;
    writeValue(out, doc, 0);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

std::optional<nlohmann::ordered_json> parse_json_text(const QByteArray& text) {
    // A byte-order mark is not JSON (the parser would skip it).
    if (text.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    // The parser takes a NUL byte for the end of the input and would ignore
    // whatever follows it.  A NUL is never valid JSON text (inside a string
    // it must be escaped), so refuse it outright: nothing but white space may
    // follow the value.
    if (text.contains('\0'))
        return std::nullopt;
    // The parser checks UTF-8 inside strings; outside strings any non-ASCII
    // byte is a syntax error anyway.
    OrderedDocumentBuilder builder;
    if (!Json::sax_parse(text.constBegin(), text.constEnd(), &builder, nlohmann::json::input_format_t::json,
                         /*strict=*/true, /*ignore_comments=*/false))
        return std::nullopt;
    Json doc = builder.take();
    return doc;
}

QString json_string(const nlohmann::ordered_json& obj, const char* key, const QString& fallback) {
    if (!obj.is_object())
        return fallback;
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return fallback;
    return QString::fromStdString(it->get_ref<const std::string&>());
}

} // namespace varek
