#include "store/settings_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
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
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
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

// Builds the ordered document straight from the reader's events.  A
// generic builder looks every new member name up in the members read so
// far, which makes an object of n members cost n*n/2 comparisons (a
// 200,000-member object took half a minute).  Here each object being built
// keeps an index of its member names once it has more than a few, so reading
// takes time in proportion to the text.  A repeated name keeps its first
// place and takes the last value.  Containers deeper than MAX_NESTING end
// the parse.
//
// The members of each open container gather in scratch space kept per
// nesting level and reused by the containers that follow at that level; a
// container gets its own storage once, at its exact size, when it closes.
// So building costs one allocation per container (and per string value)
// beside the library's own bookkeeping, instead of a chain of growing
// copies per container.
class OrderedDocumentBuilder {
public:
    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(std::int64_t v) { return put(Json(v)); }
    bool number_unsigned(std::uint64_t v) { return put(Json(v)); }
    bool number_float(double v) { return put(Json(v)); }
    bool string(std::string&& v) { return put(Json(std::move(v))); }

    bool start_object() { return open(true); }
    // The name of the member whose value comes next.
    std::string& key() { return m_levels[m_depth - 1].key; }
    bool end_object() { return close(); }
    bool start_array() { return open(false); }
    bool end_array() { return close(); }

    Json take() { return std::move(m_root); }

private:
    using Members = Json::object_t::Container; // the vector under the ordered map

    // Objects up to this many members are searched directly.
    static constexpr std::size_t INDEX_FROM = 16;

    struct Level {
        bool object = false;
        std::string key;
        std::vector<std::pair<std::string, Json>> members; // of an object
        std::vector<Json> items;                           // of an array
        // From INDEX_FROM members on: an open-addressing table of member
        // positions plus one (0: free), at most half full.
        std::vector<std::uint32_t> table;
    };

    static std::size_t hashOf(const std::string& name) { return std::hash<std::string_view>()(name); }

    bool open(bool object) {
        if (m_depth >= static_cast<std::size_t>(MAX_NESTING))
            return false;
        if (m_depth == m_levels.size())
            m_levels.emplace_back();
        Level& l = m_levels[m_depth++];
        l.object = object;
        return true;
    }

    bool close() {
        Level& l = m_levels[--m_depth];
        Json done;
        if (l.object) {
            done = Json::object();
            Members& members = done.get_ref<Json::object_t&>();
            members.reserve(l.members.size());
            for (auto& [name, value] : l.members)
                members.emplace_back(std::move(name), std::move(value));
            l.members.clear();
            l.table.clear();
        } else {
            done = Json::array();
            auto& items = done.get_ref<Json::array_t&>();
            items.reserve(l.items.size());
            std::move(l.items.begin(), l.items.end(), std::back_inserter(items));
            l.items.clear();
        }
        return put(std::move(done));
    }

    // Room for twice the members, in a power of two, every member placed.
    static void rebuildIndex(Level& l) {
        std::size_t size = 64;
        while (size < 2 * l.members.size() + 2)
            size *= 2;
        l.table.assign(size, 0);
        const std::size_t mask = size - 1;
        for (std::size_t k = 0; k < l.members.size(); ++k) {
            std::size_t i = hashOf(l.members[k].first) & mask;
            while (l.table[i] != 0)
                i = (i + 1) & mask;
            l.table[i] = static_cast<std::uint32_t>(k + 1);
        }
    }

    bool put(Json&& v) {
        if (m_depth == 0) {
            m_root = std::move(v);
            return true;
        }
        Level& l = m_levels[m_depth - 1];
        if (!l.object) {
            l.items.push_back(std::move(v));
            return true;
        }
        auto& members = l.members;
        if (members.size() < INDEX_FROM) {
            for (auto& member : members) {
                if (member.first == l.key) {
                    member.second = std::move(v);
                    return true;
                }
            }
            members.emplace_back(std::move(l.key), std::move(v));
            if (members.size() == INDEX_FROM)
                rebuildIndex(l);
            return true;
        }
        const std::size_t mask = l.table.size() - 1;
        for (std::size_t i = hashOf(l.key) & mask;; i = (i + 1) & mask) {
            const std::uint32_t at = l.table[i];
            if (at == 0) {
                members.emplace_back(std::move(l.key), std::move(v));
                l.table[i] = static_cast<std::uint32_t>(members.size());
                if (2 * members.size() + 2 > l.table.size())
                    rebuildIndex(l);
                return true;
            }
            if (members[at - 1].first == l.key) {
                members[at - 1].second = std::move(v);
                return true;
            }
        }
    }

    std::vector<Level> m_levels; // [0, m_depth) are open
    std::size_t m_depth = 0;
    Json m_root;
};

// A strict JSON reader (RFC 8259) over the whole text at once, feeding the
// builder above: white space is space, tab, line feed and carriage return;
// strings must be valid UTF-8 (no overlong forms, no encoded surrogates,
// nothing beyond U+10FFFF) without raw control characters, and a \u escape
// of a surrogate must be a high one followed by a low one; numbers follow
// the JSON grammar.  An integer is read as a signed (with a minus) or
// unsigned 64-bit integer, or as a double when it does not fit; a number
// whose magnitude is too large for a double is refused.  Nothing but white
// space may follow the value.  Containers are tracked on a stack of its own
// (no recursion), so no text can exhaust the program's stack.
class JsonReader {
public:
    JsonReader(const char* begin, const char* end, OrderedDocumentBuilder& out) : m_p(begin), m_end(end), m_out(out) {}

    bool read() {
        std::string open; // '{' or '[' for each container being read
        skipSpace();
        for (;;) {
            // A value.
            if (m_p == m_end)
                return false;
            switch (*m_p) {
            case '{':
                ++m_p;
                if (!m_out.start_object())
                    return false;
                skipSpace();
                if (m_p != m_end && *m_p == '}') {
                    ++m_p;
                    if (!m_out.end_object())
                        return false;
                    break;
                }
                open += '{';
                if (!memberName())
                    return false;
                continue;
            case '[':
                ++m_p;
                if (!m_out.start_array())
                    return false;
                skipSpace();
                if (m_p != m_end && *m_p == ']') {
                    ++m_p;
                    if (!m_out.end_array())
                        return false;
                    break;
                }
                open += '[';
                continue;
            case '"': {
                std::string text;
                if (!string(text) || !m_out.string(std::move(text)))
                    return false;
                break;
            }
            case 't':
                if (!literal("true") || !m_out.boolean(true))
                    return false;
                break;
            case 'f':
                if (!literal("false") || !m_out.boolean(false))
                    return false;
                break;
            case 'n':
                if (!literal("null") || !m_out.null())
                    return false;
                break;
            default:
                if (!number())
                    return false;
                break;
            }
            // After a value: a separator, or the ends of containers.
            for (;;) {
                skipSpace();
                if (open.empty())
                    return m_p == m_end;
                if (m_p == m_end)
                    return false;
                const char c = *m_p++;
                if (c == ',') {
                    skipSpace();
                    if (open.back() == '{' && !memberName())
                        return false;
                    break;
                }
                if (c != (open.back() == '{' ? '}' : ']'))
                    return false;
                open.pop_back();
                if (!(c == '}' ? m_out.end_object() : m_out.end_array()))
                    return false;
            }
        }
    }

private:
    void skipSpace() {
        static constexpr std::uint64_t SPACES = 0x2020202020202020;
        while (m_p != m_end) {
            const char c = *m_p;
            if (c == ' ') {
                // Indentation comes in runs of spaces: eight at a time.
                std::uint64_t eight;
                while (m_end - m_p >= 8 && (std::memcpy(&eight, m_p, 8), eight == SPACES))
                    m_p += 8;
                while (m_p != m_end && *m_p == ' ')
                    ++m_p;
            } else if (c == '\n' || c == '\r' || c == '\t') {
                ++m_p;
            } else {
                return;
            }
        }
    }

    // `"name"`, white space, ':', white space.
    bool memberName() {
        if (m_p == m_end || *m_p != '"')
            return false;
        if (!string(m_out.key()))
            return false;
        skipSpace();
        if (m_p == m_end || *m_p != ':')
            return false;
        ++m_p;
        skipSpace();
        return true;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    // A string from its opening quote; leaves m_p after the closing one.
    bool string(std::string& out) {
        const char* p = ++m_p;
        // Plain ASCII up to the closing quote: one copy.
        while (p != m_end) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                out.assign(m_p, p);
                m_p = p + 1;
                return true;
            }
            if (c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++p;
        }
        out.assign(m_p, p);
        m_p = p;
        while (m_p != m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (!escape(out))
                    return false;
            } else if (c >= 0x80) {
                const int len = utf8Length();
                if (len == 0)
                    return false;
                out.append(m_p, static_cast<std::size_t>(len));
                m_p += len;
            } else {
                out += static_cast<char>(c);
                ++m_p;
            }
        }
        return false; // no closing quote
    }

    // The length of the valid UTF-8 sequence of two to four bytes at m_p, or
    // 0 (Unicode's table of well-formed byte sequences).
    int utf8Length() const {
        const auto at = [this](std::ptrdiff_t k) { return static_cast<unsigned char>(m_p[k]); };
        const auto in = [](unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; };
        const std::ptrdiff_t left = m_end - m_p;
        const unsigned char b0 = at(0);
        if (in(b0, 0xC2, 0xDF))
            return left >= 2 && in(at(1), 0x80, 0xBF) ? 2 : 0;
        if (in(b0, 0xE0, 0xEF)) {
            if (left < 3)
                return 0;
            const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
            const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
            return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) ? 3 : 0;
        }
        if (in(b0, 0xF0, 0xF4)) {
            if (left < 4)
                return 0;
            const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
            const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
            return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
        }
        return 0;
    }

    // Four hex digits after "\u" at m_p; -1 when they are not.
    long hex4() {
        if (m_end - m_p < 4)
            return -1;
        long v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = *m_p++;
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return -1;
            v = v << 4 | d;
        }
        return v;
    }

    // An escape from its backslash, appended as UTF-8.
    bool escape(std::string& out) {
        ++m_p;
        if (m_p == m_end)
            return false;
        const char c = *m_p++;
        switch (c) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        long cp = hex4();
        if (cp < 0 || (cp >= 0xDC00 && cp <= 0xDFFF))
            return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                return false;
            m_p += 2;
            const long low = hex4();
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool number() {
        const char* start = m_p;
        const bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        // The place of the first significant digit relative to the decimal
        // point tells an underflow from an overflow below.
        const char* intStart = m_p;
        if (m_p == m_end || !isDigit(*m_p))
            return false;
        if (*m_p == '0')
            ++m_p;
        else
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        const char* intEnd = m_p;
        bool integral = true;
        const char* fracStart = m_p;
        if (m_p != m_end && *m_p == '.') {
            integral = false;
            fracStart = ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return false;
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        const char* fracEnd = m_p;
        long long exponent = 0;
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            bool negativeExp = false;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                negativeExp = *m_p++ == '-';
            if (m_p == m_end || !isDigit(*m_p))
                return false;
            for (; m_p != m_end && isDigit(*m_p); ++m_p)
                exponent = std::min<long long>(exponent * 10 + (*m_p - '0'), 1'000'000'000);
            if (negativeExp)
                exponent = -exponent;
        }
        if (integral) {
            if (negative) {
                std::int64_t v = 0;
                if (std::from_chars(start, m_p, v).ec == std::errc())
                    return m_out.number_integer(v);
            } else {
                std::uint64_t v = 0;
                if (std::from_chars(start, m_p, v).ec == std::errc())
                    return m_out.number_unsigned(v);
            }
            // Too large for an integer: a double.
        }
        double v = 0;
        const auto [end, ec] = std::from_chars(start, m_p, v);
        if (end != m_p)
            return false;
        if (ec == std::errc::result_out_of_range) {
            // Too small for a double reads as zero; too large is refused.
            long long firstDigit = 0; // decimal exponent of the first non-zero digit
            bool found = false;
            for (const char* d = intStart; d != intEnd && !found; ++d)
                if (*d != '0') {
                    firstDigit = intEnd - d - 1;
                    found = true;
                }
            for (const char* d = fracStart; d != fracEnd && !found; ++d)
                if (*d >= '1' && *d <= '9') {
                    firstDigit = -(d - fracStart) - 1;
                    found = true;
                }
            if (found && firstDigit + exponent >= 0)
                return false;
            v = negative ? -0.0 : 0.0;
        } else if (ec != std::errc() || !std::isfinite(v)) {
            return false;
        }
        return m_out.number_float(v);
    }

    const char* m_p;
    const char* const m_end;
    OrderedDocumentBuilder& m_out;
};

} // namespace

QByteArray dumpSettingsJson(const nlohmann::ordered_json& doc) {
    std::string out;
    writeValue(out, doc, 0);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

std::optional<nlohmann::ordered_json> parseJsonText(const QByteArray& text) {
    // A byte-order mark, a NUL byte anywhere (even after the value) and text
    // after the value are all refused by the reader: none is JSON.
    OrderedDocumentBuilder builder;
    if (!JsonReader(text.constBegin(), text.constEnd(), builder).read())
        return std::nullopt;
    return builder.take();
}

QString jsonString(const nlohmann::ordered_json& obj, const char* key, const QString& fallback) {
    if (!obj.is_object())
        return fallback;
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return fallback;
    return QString::fromStdString(it->get_ref<const std::string&>());
}

} // namespace varek
