/*
 * Turns launcher requests into calls on whichever bridge JavaBridge::Current() gives at that
 * moment, keeping no bridge or Java object between calls. The static call and the activity lookup
 * end their failures here, in the log. The map and array builders make several bridge calls in a
 * row and stop at the first that throws, so a half-filled result never reaches the caller.
 */
#include "launcher/JavaClassManager.h"

#include "launcher/GameLog.h"
#include "platform/Console.h"

namespace Morrow {

void JavaClassManager::LogFailure(const char* form, const std::string& className,
    const std::string& methodName, const Args& args, const std::string& trace)
{
    Basalt::Logger& log = GameLog::Launcher();
    // Joining only puts the form in front, as in "CallStatic({0},{1},{2})"; the logger fills in
    // the three values.
    log.Error(std::string(form) + "({0},{1},{2})", className, methodName, Platform::JavaValuesText(args));
    log.Error(trace);
}

void JavaClassManager::CallStatic(
    const std::string& className, const std::string& methodName, const Args& args)
{
    try {
        Platform::JavaBridge::Current().CallStatic(className, methodName, args);
    } catch (const Platform::JavaException& e) {
        // JavaException has its own handler ahead of the general one because it alone brings a
        // Java stack trace to append.
        LogFailure(
            "CallStatic", className, methodName, args, std::string(e.what()) + "\n" + e.JavaStackTrace());
    } catch (const std::exception& e) {
        LogFailure("CallStatic", className, methodName, args, e.what());
    }
}

Platform::JavaObjectPtr JavaClassManager::getEngineContext()
{
    try {
        return Platform::JavaBridge::Current().CurrentActivity();
    } catch (const Platform::JavaException& e) {
        GameLog::Launcher().Error("getEngineContext() - {0}", e.what());
        GameLog::Launcher().Error(e.JavaStackTrace());
    } catch (const std::exception& e) {
        GameLog::Launcher().Error("getEngineContext() - {0}", e.what());
    }
    return nullptr;
}

Platform::JavaObjectPtr JavaClassManager::createJavaObject(const std::string& className, const Args& args)
{
    return Platform::JavaBridge::Current().NewObject(className, args);
}

void JavaClassManager::CallObjMethod(
    const Platform::JavaObjectPtr& javaObject, const std::string& methodName, const Args& args)
{
    // For a none object the bridge is not even looked up.
    if (javaObject)
        Platform::JavaBridge::Current().CallMethod(javaObject, methodName, args);
}

Platform::JavaObjectPtr JavaClassManager::dicToMap(const JavaStringDictionary* dictionary)
{
    if (!dictionary)
        return nullptr;
    Platform::IJavaBridge& bridge = Platform::JavaBridge::Current();
    // An empty dictionary still gives a map, an empty one; only a null pointer gives none.
    Platform::JavaObjectPtr map = bridge.NewObject(HASH_MAP_CLASS, {});
    for (const auto& [key, value] : *dictionary) {
        const Platform::JavaValue pair[] = { key, value };
        // HashMap.put replaces the value of a key it already holds, so the pairs (a, 1) and (a, 2)
        // leave a with 2.
        bridge.CallMethod(map, "put", pair);
    }
    return map;
}

Platform::JavaObjectPtr JavaClassManager::JavaArrayFromStrings(std::span<const std::string> values)
{
    Platform::IJavaBridge& bridge = Platform::JavaBridge::Current();
    const Platform::JavaValue create[]
        = { bridge.FindClass(STRING_CLASS), static_cast<int32_t>(values.size()) };
    const Platform::JavaValue made = bridge.CallStatic(ARRAY_CLASS, "newInstance", create);
    const auto* array = std::get_if<Platform::JavaObjectPtr>(&made);
    // An answer of another type and a none object both stop here, before any element is set.
    if (!array || !*array)
        throw Platform::JavaException("java.lang.NullPointerException: " + std::string(ARRAY_CLASS)
                + ".newInstance answered " + Platform::JavaValueText(made),
            Platform::Console::CurrentStackTrace());
    for (size_t i = 0; i < values.size(); ++i) {
        const Platform::JavaValue text[] = { values[i] };
        // Two texts give a length of 2 and the indexes 0 and 1, so each set stays inside the
        // array.
        const Platform::JavaValue element[]
            = { *array, static_cast<int32_t>(i), bridge.NewObject(STRING_CLASS, text) };
        bridge.CallStatic(ARRAY_CLASS, "set", element);
    }
    return *array;
}

} // namespace Morrow
