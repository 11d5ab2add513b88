#pragma once

// EnumUtils: enumeration values by name or display text.
//
// C++ cannot list an enumeration's values, so every enumeration that is looked up by text
// describes itself once, next to its declaration, with a specialization of EnumInfo:
//
//   template <> struct Basalt::EnumInfo<Basalt::LogLevel> {
//       static constexpr std::string_view FULL_NAME = "Basalt.LogLevel";   // used in error texts
//       static constexpr std::pair<std::string_view, Basalt::LogLevel> VALUES[] = {
//           { "Debug", Basalt::LogLevel::Debug }, { "Info", Basalt::LogLevel::Info }, ...
//       };
//       // Optional: description texts. The first one given for a value is its display text;
//       // look-ups by text also accept every further one.
//       static constexpr std::pair<Basalt::LogLevel, std::string_view> DISPLAY[] = {
//           { Basalt::LogLevel::Debug, "Verbose" }, ...
//       };
//   };
//
// VALUES is in declaration order; that order decides which value wins when two share a text.
//
// Use:
//   EnumUtils::GetEnum<LogLevel>("warning", true)   -> LogLevel::Warning (ignoring case)
//   EnumUtils::GetEnum<LogLevel>("warning")         -> throws std::invalid_argument: "GetEnum() -
//                                                       \"warning\" has no matching value in enum
//                                                       Basalt.LogLevel"
//   EnumUtils::TryGetEnum<LogLevel>("Info", level)  -> true, level Info
//   EnumUtils::GetName(LogLevel::Off)               -> "Off"
//   EnumUtils::GetString(value)                     -> the display text (description, else name)
//   EnumUtils::SafeParse<LogLevel>("Nope")          -> none, the error printed on the System logger
//
// Look-ups by text match a value when its display text equals the text, or any of its
// description texts does (exactly, or ignoring ASCII case). Successful look-ups are cached per
// enumeration, under the text exactly as given and the kind of comparison: "warning" and
// "Warning" are cached separately, and an ignore-case hit never answers an exact look-up.
// Thread-safe: the cache is guarded by a lock.
//
// What it won't do: flag combinations written as "A, B", numeric texts, case folding beyond
// ASCII.

#include "framework/core/SafeFormat.h"

#include <any>
#include <concepts>
#include <cstddef>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Basalt {

// Specialized once per enumeration that is used by name (see above).
template <class E> struct EnumInfo;

// clang-format off
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
    { EnumInfo<E>::FULL_NAME } -> std::convertible_to<std::string_view>;
    { EnumInfo<E>::VALUES[0].first } -> std::convertible_to<std::string_view>;
    { EnumInfo<E>::VALUES[0].second } -> std::convertible_to<E>;
};

template <class E>
concept EnumWithDisplayTexts = NamedEnum<E> && requires {
    { EnumInfo<E>::DISPLAY[0].first } -> std::convertible_to<E>;
    { EnumInfo<E>::DISPLAY[0].second } -> std::convertible_to<std::string_view>;
};
// clang-format on

namespace Detail {
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) noexcept;
// Printing lives in the .cpp so that this header does not pull in the loggers.
void ReportEnumException(const std::exception& error);
void ReportFlagTypeMismatch();
} // namespace Detail

class EnumUtils final {
public:
    EnumUtils() = delete;

    // The format of the error GetEnum raises: text, then the enumeration's FULL_NAME.
    static constexpr std::string_view GET_ENUM_ERROR
        = "GetEnum() - \"{0}\" has no matching value in enum {1}";

    // The declared name of a value; the number as text for a value that has no name.
    template <NamedEnum E> static std::string GetName(E value)
    {
        for (const auto& [name, v] : EnumInfo<E>::VALUES)
            if (v == value)
                return std::string(name);
        return SafeFormat("{0}", static_cast<std::underlying_type_t<E>>(value));
    }

    // The display text: the first description text when the value has one, else its name.
    template <NamedEnum E> static std::string GetString(E value)
    {
        if constexpr (EnumWithDisplayTexts<E>) {
            for (const auto& [v, text] : EnumInfo<E>::DISPLAY)
                if (v == value)
                    return std::string(text);
        }
        return GetName(value);
    }

    // The display text equals text, ignoring case.
    template <NamedEnum E> static bool IsEqual(std::string_view text, E value)
    {
        return Detail::EqualsIgnoreAsciiCase(GetString(value), text);
    }

    template <NamedEnum E> static bool TryGetEnum(std::string_view text, bool ignoreCase, E& value)
    {
        Cache<E>& cache = CacheOf<E>();
        const std::pair<bool, std::string> key(ignoreCase, std::string(text));
        {
            std::lock_guard lock(cache.mutex);
            if (auto it = cache.values.find(key); it != cache.values.end()) {
                value = it->second;
                return true;
            }
        }
        for (const auto& entry : EnumInfo<E>::VALUES) {
            if (Matches<E>(entry.first, entry.second, text, ignoreCase)) {
                std::lock_guard lock(cache.mutex);
                cache.values.emplace(key, entry.second);
                value = entry.second;
                return true;
            }
        }
        value = E {};
        return false;
    }
    template <NamedEnum E> static bool TryGetEnum(std::string_view text, E& value)
    {
        return TryGetEnum(text, false, value);
    }

    // Throws std::invalid_argument with GET_ENUM_ERROR when nothing matches.
    template <NamedEnum E> static E GetEnum(std::string_view text, bool ignoreCase = false)
    {
        E value {};
        if (!TryGetEnum(text, ignoreCase, value))
            throw std::invalid_argument(SafeFormat(GET_ENUM_ERROR, text, EnumInfo<E>::FULL_NAME));
        return value;
    }

    // By declared name only, exactly; throws std::invalid_argument for an unknown name.
    template <NamedEnum E> static E Parse(std::string_view text)
    {
        for (const auto& [name, v] : EnumInfo<E>::VALUES)
            if (name == text)
                return v;
        throw std::invalid_argument(
            SafeFormat("Requested value \"{0}\" was not found in enum {1}.", text, EnumInfo<E>::FULL_NAME));
    }

    // Parse, with the error printed on the System logger (Logger::Exception) instead of raised.
    template <NamedEnum E> static std::optional<E> SafeParse(std::string_view text)
    {
        try {
            return Parse<E>(text);
        } catch (const std::exception& e) {
            Detail::ReportEnumException(e);
            return std::nullopt;
        }
    }

    // The object as E: it must hold an E or E's underlying integer type. A failure is printed on
    // the System logger (Logger::Exception) and gives false.
    template <NamedEnum E> static bool TryCast(const std::any& object, E& value)
    {
        if (const E* e = std::any_cast<E>(&object)) {
            value = *e;
            return true;
        }
        if (const auto* raw = std::any_cast<std::underlying_type_t<E>>(&object)) {
            value = static_cast<E>(*raw);
            return true;
        }
        Detail::ReportEnumException(std::bad_any_cast());
        return false;
    }

    template <NamedEnum E> static constexpr int Length()
    {
        return static_cast<int>(std::size(EnumInfo<E>::VALUES));
    }

    // Every bit of flag is set in variable. Flags of another enumeration type are a mistake
    // worth reporting: printed on System at Error, and false.
    template <class E, class F>
    requires std::is_enum_v<E> && std::is_enum_v<F>
    static bool HasFlag(E variable, F flag)
    {
        if constexpr (!std::is_same_v<E, F>) {
            Detail::ReportFlagTypeMismatch();
            return false;
        } else {
            using U = std::underlying_type_t<E>;
            return (static_cast<U>(variable) & static_cast<U>(flag)) == static_cast<U>(flag);
        }
    }

private:
    template <class E> struct Cache {
        std::mutex mutex;
        // (ignoreCase, text as given) -> value
        std::map<std::pair<bool, std::string>, E> values;
    };

    template <class E> static Cache<E>& CacheOf()
    {
        static Cache<E>* s_cache = new Cache<E>(); // never destroyed: look-ups may run at exit
        return *s_cache;
    }

    static bool TextEquals(std::string_view a, std::string_view b, bool ignoreCase)
    {
        return ignoreCase ? Detail::EqualsIgnoreAsciiCase(a, b) : a == b;
    }

    template <class E>
    static bool Matches(std::string_view name, E value, std::string_view text, bool ignoreCase)
    {
        if constexpr (EnumWithDisplayTexts<E>) {
            bool described = false;
            for (const auto& [v, description] : EnumInfo<E>::DISPLAY) {
                if (v != value)
                    continue;
                described = true;
                if (TextEquals(description, text, ignoreCase))
                    return true;
            }
            if (described)
                return false; // a described value is known by its descriptions
        }
        return TextEquals(name, text, ignoreCase);
    }
};

} // namespace Basalt
