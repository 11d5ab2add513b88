#pragma once
// JavaClassManager: the launcher's calls into the Android side, through the engine layer's Java
// bridge (platform/javabridge/JavaBridge.h).
//
//     auto& java = Singleton<Morrow::JavaClassManager>::Instance();
//     std::optional<std::string> channel = java.CallStatic<std::optional<std::string>>(
//         "com.morrow.library.PelicanAPI", "getPropertiesValue", { std::string("QD_CHANNEL_ID") });
//
// Two kinds of calls:
//   - CallStatic and getEngineContext never let a Java failure out. On failure they write two
//     error lines to the Launcher log and give a neutral result:
//         "CallStatic({class},{method},{arguments})"       or "CallStatic<T>(...)" for the typed form
//         the failure: its message, a line feed and the Java stack trace
//     getEngineContext writes "getEngineContext() - {message}" and the trace, and gives none.
//     The arguments are shown joined with ", " (Platform::JavaValuesText).
//   - createJavaObject, CallObjMethod, dicToMap and JavaArrayFromStrings let a failure of the bridge
//     propagate as Platform::JavaException: their callers build Java structures and must know when
//     that went wrong.
// A typed call gives the default of T when it fails or when Java answers a value of another type:
// false, 0, none for texts (std::optional<std::string>), none for objects. Supported T: bool,
// int32_t, int64_t, float, double, std::optional<std::string>, Platform::JavaObjectPtr.
//
// On this machine the desktop bridge fails every call, so the launcher's reads of the channel and
// media properties give none and the version check leaves those fields out.
// No state; one instance through Singleton (launcher/Singleton.h). Main thread only.
#include "platform/javabridge/JavaBridge.h"

#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Morrow {

// Texts to texts, in the order the caller gives them (a dictionary in insertion order).
using JavaStringDictionary = std::vector<std::pair<std::string, std::string>>;

class JavaClassManager {
public:
    using Args = std::vector<Platform::JavaValue>;

    static constexpr const char* HASH_MAP_CLASS = "java.util.HashMap";
    static constexpr const char* ARRAY_CLASS = "java.lang.reflect.Array";
    static constexpr const char* STRING_CLASS = "java.lang.String";

    void CallStatic(const std::string& className, const std::string& methodName, const Args& args = {});
    template <class T>
    T CallStatic(const std::string& className, const std::string& methodName, const Args& args = {});

    // The engine's current Android activity, or none.
    Platform::JavaObjectPtr getEngineContext();

    Platform::JavaObjectPtr createJavaObject(const std::string& className, const Args& args = {});
    // Nothing happens (the default of T) for a none object.
    void CallObjMethod(
        const Platform::JavaObjectPtr& javaObject, const std::string& methodName, const Args& args = {});
    template <class T>
    T CallObjMethod(
        const Platform::JavaObjectPtr& javaObject, const std::string& methodName, const Args& args = {});

    // None for none; else a new java.util.HashMap with put(key, value) for every entry, in order.
    static Platform::JavaObjectPtr dicToMap(const JavaStringDictionary* dictionary);
    // A java.lang.String[] of the same length made with java.lang.reflect.Array.newInstance and
    // filled with Array.set, each element a new java.lang.String of the text.
    static Platform::JavaObjectPtr JavaArrayFromStrings(std::span<const std::string> values);

private:
    // The answer as T; false when it is of another type.
    template <class T> static bool Convert(const Platform::JavaValue& value, T& out);
    // The two error lines of a failed static call.
    static void LogFailure(const char* form, const std::string& className, const std::string& methodName,
        const Args& args, const std::string& trace);
};

template <class T> bool JavaClassManager::Convert(const Platform::JavaValue& value, T& out)
{
    if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        if (std::holds_alternative<std::monostate>(value)) {
            out = std::nullopt;
            return true;
        }
        if (const auto* text = std::get_if<std::string>(&value)) {
            out = *text;
            return true;
        }
        return false;
    } else if constexpr (std::is_same_v<T, Platform::JavaObjectPtr>) {
        if (std::holds_alternative<std::monostate>(value)) {
            out = nullptr;
            return true;
        }
        if (const auto* object = std::get_if<Platform::JavaObjectPtr>(&value)) {
            out = *object;
            return true;
        }
        return false;
    } else {
        static_assert(
            std::is_same_v<T,
                bool> || std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> || std::is_same_v<T, float> || std::is_same_v<T, double>,
            "CallStatic<T>: T must be bool, int32_t, int64_t, float, double, std::optional<std::string> or "
            "JavaObjectPtr");
        if (const auto* v = std::get_if<T>(&value)) {
            out = *v;
            return true;
        }
        return false;
    }
}

template <class T>
T JavaClassManager::CallStatic(const std::string& className, const std::string& methodName, const Args& args)
{
    try {
        const Platform::JavaValue answer
            = Platform::JavaBridge::Current().CallStatic(className, methodName, args);
        T out {};
        if (Convert(answer, out))
            return out;
        LogFailure("CallStatic<T>", className, methodName, args,
            "the answer " + Platform::JavaValueText(answer) + " is not of the asked type");
    } catch (const Platform::JavaException& e) {
        LogFailure(
            "CallStatic<T>", className, methodName, args, std::string(e.what()) + "\n" + e.JavaStackTrace());
    } catch (const std::exception& e) {
        LogFailure("CallStatic<T>", className, methodName, args, e.what());
    }
    return T {};
}

template <class T>
T JavaClassManager::CallObjMethod(
    const Platform::JavaObjectPtr& javaObject, const std::string& methodName, const Args& args)
{
    if (!javaObject)
        return T {};
    T out {};
    Convert(Platform::JavaBridge::Current().CallMethod(javaObject, methodName, args), out);
    return out;
}

} // namespace Morrow
