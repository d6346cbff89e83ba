#pragma once
// The outcome of an operation: its value, or the text of its failure.
// Plain C++ on purpose, so that code built without Qt (the native host input
// backends) shares it; the rest of the core uses Result<T> (result.h), whose
// text is a QString.
//
//     Result<QByteArray> read = co_await client->readCharacteristic(uuid);
//     if (!read)
//         return Result<void>::failure(read.error());
//     use(*read);
//
// A failure is a failure whatever its text, an empty one included.  Nothing
// here throws: asking a failure for its value is a programming error (an
// assertion).

#include <cassert>
#include <optional>
#include <utility>

namespace varek {

template <typename T, typename Text> class [[nodiscard]] BasicResult {
public:
    using value_type = T;
    using text_type = Text;

    // A failure without a text, for what needs a default (QCoro tasks,
    // containers); operations return success() or failure().
    BasicResult() = default;

    static BasicResult success(T value) { return BasicResult(std::move(value), Text()); }
    static BasicResult failure(Text text) { return BasicResult(std::nullopt, std::move(text)); }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return (assert(ok()), *m_value); }
    T& value() & { return (assert(ok()), *m_value); }
    T&& value() && { return (assert(ok()), std::move(*m_value)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    // The value, or `fallback` after a failure.
    template <typename U> T valueOr(U&& fallback) const& { return m_value.value_or(std::forward<U>(fallback)); }

    // The failure's text; empty after a success.
    const Text& error() const { return m_error; }

private:
    BasicResult(std::optional<T> value, Text text) : m_value(std::move(value)), m_error(std::move(text)) {}

    std::optional<T> m_value; // set exactly on success
    Text m_error;
};

// The outcome of an operation without a value: success, or the failure's text.
template <typename Text> class [[nodiscard]] BasicResult<void, Text> {
public:
    using value_type = void;
    using text_type = Text;

    // A failure without a text, as above.
    BasicResult() = default;

    static BasicResult success() { return BasicResult(true, Text()); }
    static BasicResult failure(Text text) { return BasicResult(false, std::move(text)); }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return ok(); }

    // The failure's text; empty after a success.
    const Text& error() const { return m_error; }

private:
    BasicResult(bool ok, Text text) : m_ok(ok), m_error(std::move(text)) {}

    bool m_ok = false;
    Text m_error;
};

} // namespace varek
