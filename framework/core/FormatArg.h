#pragma once

// FormatArg: one argument of a composite format ("{0}", see SafeFormat.h).
//
// Every argument a caller hands to SafeFormat or a logger becomes a FormatArg implicitly:
//   integers of every width, signed or unsigned  -> a number ("{0:N0}", "{0:X}" apply)
//   float, double                                -> a number
//   bool                                         -> "True" / "False"
//   char, char8_t                                -> that character (one UTF-8 byte as it is)
//   char16_t, char32_t, wchar_t                  -> that code point in UTF-8 (U+FFFD when invalid)
//   const char*, std::string, std::string_view   -> the text (a null pointer prints nothing)
//   nullptr, std::nullopt, an empty std::optional -> nothing
//   std::optional<T> with a value                -> as T
//   std::exception and derived                   -> its what()
//   an enumeration                               -> its underlying integer
//   any T with `std::string ToString() const`    -> the text ToString() returns
//
// int8_t and uint8_t are numbers, not characters: (uint8_t)65 prints "65".
//
// Lifetime: a FormatArg is a view, like std::string_view. Texts given as std::string lvalues,
// string views, C strings and exceptions are not copied; the FormatArg refers to them and must not
// outlive them. Build FormatArgs inside the call that formats them (the variadic SafeFormat does).
// Numbers, characters, std::string rvalues and ToString() results are held by value, so those
// FormatArgs are safe to keep.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Basalt {

class FormatArg;

template <class T>
concept HasToString = requires(const T& value) {
    { value.ToString() } -> std::convertible_to<std::string>;
};

template <class T>
concept Enumeration = std::is_enum_v<T>;

// What SafeFormat and the loggers accept as an argument.
template <class T>
concept Formattable = std::is_constructible_v<FormatArg, const T&>;

class FormatArg {
public:
    enum class Kind : std::uint8_t {
        None, // prints nothing
        Bool,
        Signed, // GetSigned(); IntegerBytes() gives the width it came from
        Unsigned,
        Float, // GetFloat()
        Double, // GetDouble()
        Text // GetText(): strings, characters, exceptions, ToString() results
    };

    FormatArg() noexcept = default;
    FormatArg(std::nullptr_t) noexcept
        : FormatArg()
    { }
    FormatArg(std::nullopt_t) noexcept
        : FormatArg()
    { }

    template <std::integral T> FormatArg(T value) noexcept
    {
        if constexpr (std::is_same_v<T, bool>) {
            m_kind = Kind::Bool;
            m_value.m_bool = value;
        } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char8_t>) {
            m_kind = Kind::Text;
            m_store = Store::Inline;
            m_value.m_inline[0] = static_cast<char>(value);
            m_size = 1;
        } else if constexpr (std::is_same_v<T,
                                 char16_t> || std::is_same_v<T, char32_t> || std::is_same_v<T, wchar_t>) {
            m_kind = Kind::Text;
            m_store = Store::Inline;
            m_size = EncodeUtf8(static_cast<std::uint32_t>(value), m_value.m_inline);
        } else if constexpr (std::is_signed_v<T>) {
            m_kind = Kind::Signed;
            m_value.m_signed = value;
            m_size = sizeof(T);
        } else {
            m_kind = Kind::Unsigned;
            m_value.m_unsigned = value;
            m_size = sizeof(T);
        }
    }

    template <std::floating_point T> FormatArg(T value) noexcept
    {
        if constexpr (std::is_same_v<T, float>) {
            m_kind = Kind::Float;
            m_value.m_float = value;
        } else {
            m_kind = Kind::Double;
            m_value.m_double = static_cast<double>(value);
        }
    }

    template <Enumeration T>
    FormatArg(T value) noexcept
        : FormatArg(static_cast<std::underlying_type_t<T>>(value))
    { }

    FormatArg(const char* text) noexcept
    {
        if (text != nullptr)
            SetView(std::string_view(text));
    }
    FormatArg(std::string_view text) noexcept { SetView(text); }
    FormatArg(const std::string& text) noexcept { SetView(text); }
    FormatArg(std::string&& text) noexcept
        : m_owned(std::move(text))
    {
        m_kind = Kind::Text;
        m_store = Store::Owned;
    }
    FormatArg(const std::exception& error) noexcept
        : FormatArg(error.what())
    { }

    template <HasToString T>
    FormatArg(const T& value)
        : m_owned(value.ToString())
    {
        m_kind = Kind::Text;
        m_store = Store::Owned;
    }

    template <Formattable T>
    FormatArg(const std::optional<T>& value)
        : FormatArg(value ? FormatArg(*value) : FormatArg())
    { }

    Kind GetKind() const noexcept { return m_kind; }
    bool GetBool() const noexcept { return m_value.m_bool; }
    std::int64_t GetSigned() const noexcept { return m_value.m_signed; }
    std::uint64_t GetUnsigned() const noexcept { return m_value.m_unsigned; }
    float GetFloat() const noexcept { return m_value.m_float; }
    double GetDouble() const noexcept { return m_value.m_double; }
    // Size in bytes of the integer type the value came from (hexadecimal output uses it: -1 of an
    // int32_t is "FFFFFFFF").
    std::size_t IntegerBytes() const noexcept { return m_size; }
    std::string_view GetText() const noexcept
    {
        switch (m_store) {
        case Store::View:
            return std::string_view(m_value.m_view.m_data, m_value.m_view.m_size);
        case Store::Inline:
            return std::string_view(m_value.m_inline, m_size);
        case Store::Owned:
            return m_owned;
        }
        return {};
    }

private:
    enum class Store : std::uint8_t { View, Inline, Owned };

    void SetView(std::string_view text) noexcept
    {
        m_kind = Kind::Text;
        m_store = Store::View;
        m_value.m_view.m_data = text.data();
        m_value.m_view.m_size = text.size();
    }

    static std::uint8_t EncodeUtf8(std::uint32_t cp, char* out) noexcept
    {
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        if (cp < 0x80) {
            out[0] = static_cast<char>(cp);
            return 1;
        }
        if (cp < 0x800) {
            out[0] = static_cast<char>(0xC0 | (cp >> 6));
            out[1] = static_cast<char>(0x80 | (cp & 0x3F));
            return 2;
        }
        if (cp < 0x10000) {
            out[0] = static_cast<char>(0xE0 | (cp >> 12));
            out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (cp & 0x3F));
            return 3;
        }
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
        return 4;
    }

    struct View {
        const char* m_data;
        std::size_t m_size;
    };
    union Value {
        View m_view; // first, so that Value {} clears every byte
        bool m_bool;
        std::int64_t m_signed;
        std::uint64_t m_unsigned;
        float m_float;
        double m_double;
        char m_inline[4];
    };

    Value m_value {};
    std::string m_owned; // empty, and so free of heap, unless the FormatArg owns its text
    Kind m_kind = Kind::None;
    Store m_store = Store::View;
    std::uint8_t m_size = 0;
};

} // namespace Basalt
