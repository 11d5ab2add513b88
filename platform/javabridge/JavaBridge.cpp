/*
 * Routes Java calls to the installed bridge, or to a desktop one whose every operation throws a
 * JavaException. The scripted bridge answers from handler tables instead: it logs a call first,
 * then copies the matching handler or setting under m_mutex, and acts on it after releasing the
 * lock. Failures surface as JavaException with Java-style messages, so calling code can be
 * exercised without a Java VM. The text helpers render values for such messages.
 */
#include "platform/javabridge/JavaBridge.h"

#include "platform/Console.h"

#include <charconv>
#include <system_error>
#include <type_traits>

namespace Platform {

namespace {

// A function-local static is built on first use, so it works even when called during static
// initialisation elsewhere. The reference lets Install assign through it; no lock guards it.
std::shared_ptr<IJavaBridge>& Installed()
{
    static std::shared_ptr<IJavaBridge> s_installed;
    return s_installed;
}

DesktopJavaBridge& Desktop()
{
    static DesktopJavaBridge s_desktop;
    return s_desktop;
}

// The scripted bridge's objects: a class name and nothing else.
class ScriptedObject final : public JavaObject {
public:
    // isClass separates what FindClass returns from an instance: JavaValueText prints "class a.B"
    // for the first and "a.B" for the second.
    ScriptedObject(std::string className, bool isClass)
        : JavaObject(std::move(className), isClass)
    { }
};

// to_chars without a precision writes the shortest text that reads back as the same value. The
// template keeps a float a float: 0.1f gives "0.1", while widened to double it would give
// "0.10000000149011612".
template <class F> std::string ShortestText(F value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("NaN");
}

// [[noreturn]] lets the value-returning methods below end with this call and no return statement.
[[noreturn]] void Unavailable(std::string_view what)
{
    throw JavaException(
        "java.lang.UnsupportedOperationException: Java interop is not available on this platform ("
            + std::string(what) + ")",
        Console::CurrentStackTrace());
}

[[noreturn]] void NoSuchMethod(std::string_view className, std::string_view method)
{
    throw JavaException("java.lang.NoSuchMethodError: " + std::string(className) + "." + std::string(method),
        Console::CurrentStackTrace());
}

} // namespace

// The bool branch must come before the final one, where std::to_string would print true as "1". A
// null object pointer prints "null", just like an empty value.
std::string JavaValueText(const JavaValue& value)
{
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "null";
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "true" : "false";
            else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
                return ShortestText(v);
            else if constexpr (std::is_same_v<T, std::string>)
                return v;
            else if constexpr (std::is_same_v<T, JavaObjectPtr>)
                return !v ? std::string("null") : v->IsClass() ? "class " + v->ClassName() : v->ClassName();
            else
                return std::to_string(v);
        },
        value);
}

// Strings are not quoted, so "a", true and an empty value give "a, true, null". An empty span
// gives an empty string.
std::string JavaValuesText(std::span<const JavaValue> values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += JavaValueText(values[i]);
    }
    return text;
}

// --- JavaBridge ----------------------------------------------------------------------------------

IJavaBridge& JavaBridge::Current()
{
    // The caller gets a plain reference that does not share ownership, so it must not be used
    // after Install has replaced the bridge, unless something else keeps that bridge alive.
    if (const auto& installed = Installed())
        return *installed;
    return Desktop();
}

// A null bridge brings the desktop one back.
void JavaBridge::Install(std::shared_ptr<IJavaBridge> bridge)
{
    Installed() = std::move(bridge);
}

// --- DesktopJavaBridge ---------------------------------------------------------------------------

JavaObjectPtr DesktopJavaBridge::FindClass(std::string_view className)
{
    Unavailable(className);
}

JavaValue DesktopJavaBridge::CallStatic(
    std::string_view className, std::string_view method, std::span<const JavaValue>)
{
    Unavailable(std::string(className) + "." + std::string(method));
}

JavaObjectPtr DesktopJavaBridge::NewObject(std::string_view className, std::span<const JavaValue>)
{
    Unavailable("new " + std::string(className));
}

JavaValue DesktopJavaBridge::CallMethod(
    const JavaObjectPtr& object, std::string_view method, std::span<const JavaValue>)
{
    // A null object is named "null" in the message rather than dereferenced.
    Unavailable((object ? object->ClassName() : std::string("null")) + "." + std::string(method));
}

JavaObjectPtr DesktopJavaBridge::CurrentActivity()
{
    Unavailable("currentActivity");
}

// --- ScriptedJavaBridge --------------------------------------------------------------------------

void ScriptedJavaBridge::OnStatic(std::string className, std::string method, StaticHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_static[{ std::move(className), std::move(method) }] = std::move(handler);
}

void ScriptedJavaBridge::OnMethod(std::string className, std::string method, MethodHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_methods[{ std::move(className), std::move(method) }] = std::move(handler);
}

void ScriptedJavaBridge::ThrowOnStatic(std::string className, std::string method, std::string message)
{
    // Built on OnStatic, so it shares its table: whichever of the two was called last for a method
    // wins. The message "X" comes with the stack trace "\tat X (scripted)".
    OnStatic(std::move(className), std::move(method),
        [message = std::move(message)](std::span<const JavaValue>) -> JavaValue {
            throw JavaException(message, "\tat " + message + " (scripted)");
        });
}

void ScriptedJavaBridge::ThrowOnNew(std::string className, std::string message)
{
    std::lock_guard lock(m_mutex);
    m_throwOnNew[std::move(className)] = std::move(message);
}

void ScriptedJavaBridge::SetActivity(JavaObjectPtr activity)
{
    std::lock_guard lock(m_mutex);
    m_activity = std::move(activity);
    // Tells an activity deliberately set to null, for which CurrentActivity throws, from one never
    // set, for which it makes a default.
    m_activitySet = true;
}

// The first call installs a handler for getPropertiesValue; later calls only change m_properties,
// which that handler reads anew each time. The decision is taken under the lock, so two threads
// cannot both install it.
void ScriptedJavaBridge::SetPropertiesValue(std::string name, std::optional<std::string> value)
{
    bool install = false;
    {
        std::lock_guard lock(m_mutex);
        m_properties[std::move(name)] = std::move(value);
        install = !m_propertiesScripted;
        m_propertiesScripted = true;
    }
    if (!install)
        return;
    // OnStatic takes m_mutex itself, so it is called after the block above has released it. The
    // handler captures `this` and is stored in this bridge's own table.
    OnStatic(PELICAN_API_CLASS, "getPropertiesValue", [this](std::span<const JavaValue> args) -> JavaValue {
        // Anything but exactly one string argument leaves the name null and ends in the "no
        // property" exception.
        const std::string* name = args.size() == 1 ? std::get_if<std::string>(&args[0]) : nullptr;
        std::optional<std::string> value;
        // Kept apart from `value` because a property can be known and null: nullopt returns a Java
        // null, while an unscripted name throws.
        bool known = false;
        if (name) {
            std::lock_guard lock(m_mutex);
            if (auto found = m_properties.find(*name); found != m_properties.end()) {
                known = true;
                value = found->second;
            }
        }
        if (!known)
            throw JavaException("java.lang.IllegalArgumentException: no property " + JavaValuesText(args),
                "\tat com.morrow.library.PelicanAPI.getPropertiesValue (scripted)");
        return value ? JavaValue(*value) : JavaValue();
    });
}

// Returns a copy made under the lock, so the caller can walk it while other threads keep
// recording.
std::vector<ScriptedJavaBridge::Call> ScriptedJavaBridge::Calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

JavaObjectPtr ScriptedJavaBridge::MakeObject(std::string className)
{
    return std::make_shared<ScriptedObject>(std::move(className), false);
}

void ScriptedJavaBridge::Record(Call call)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
}

// Succeeds for any name, and makes a new object each time, so two lookups of one class do not
// compare equal as pointers.
JavaObjectPtr ScriptedJavaBridge::FindClass(std::string_view className)
{
    Record({ Call::Kind::FindClass, std::string(className), {}, {}, {} });
    return std::make_shared<ScriptedObject>(std::string(className), true);
}

JavaValue ScriptedJavaBridge::CallStatic(
    std::string_view className, std::string_view method, std::span<const JavaValue> args)
{
    // Recorded before the lookup, so a call that ends in an exception still shows up in Calls().
    Record({ Call::Kind::Static, std::string(className), std::string(method), { args.begin(), args.end() },
        {} });
    // The handler is copied and run without the lock, because it may use the bridge itself, as the
    // getPropertiesValue handler does when it locks m_mutex. The copy also survives a replacement
    // by another thread.
    StaticHandler handler;
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_static.find(Key(className, method)); found != m_static.end())
            handler = found->second;
    }
    // True both for a method never scripted and for one scripted with an empty function.
    if (!handler)
        NoSuchMethod(className, method);
    return handler(args);
}

JavaObjectPtr ScriptedJavaBridge::NewObject(std::string_view className, std::span<const JavaValue> args)
{
    Record({ Call::Kind::New, std::string(className), {}, { args.begin(), args.end() }, {} });
    std::string failure;
    // A separate flag, since an empty failure message is still a failure.
    bool fails = false;
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_throwOnNew.find(className); found != m_throwOnNew.end()) {
            fails = true;
            failure = found->second;
        }
    }
    if (fails)
        throw JavaException(failure, "\tat " + std::string(className) + ".<init> (scripted)");
    return MakeObject(std::string(className));
}

JavaValue ScriptedJavaBridge::CallMethod(
    const JavaObjectPtr& object, std::string_view method, std::span<const JavaValue> args)
{
    // A null object is logged under the class name "null" before the exception is thrown, so the
    // attempt stays visible in Calls().
    const std::string className = object ? object->ClassName() : std::string("null");
    Record({ Call::Kind::Method, className, std::string(method), { args.begin(), args.end() }, object });
    if (!object)
        throw JavaException("java.lang.NullPointerException", "\tat " + std::string(method) + " (scripted)");
    MethodHandler handler;
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_methods.find(Key(className, method)); found != m_methods.end())
            handler = found->second;
    }
    if (!handler)
        NoSuchMethod(className, method);
    return handler(object, args);
}

JavaObjectPtr ScriptedJavaBridge::CurrentActivity()
{
    Record({ Call::Kind::Activity, {}, {}, {}, {} });
    JavaObjectPtr activity;
    {
        std::lock_guard lock(m_mutex);
        // The default activity is made once and kept, so later calls return the same object until
        // SetActivity replaces it.
        if (!m_activitySet) {
            m_activity = MakeObject("android.app.Activity");
            m_activitySet = true;
        }
        activity = m_activity;
    }
    // Reached with null only after SetActivity was given null.
    if (!activity)
        throw JavaException(
            "java.lang.NullPointerException: no current activity", "\tat currentActivity (scripted)");
    return activity;
}

} // namespace Platform
