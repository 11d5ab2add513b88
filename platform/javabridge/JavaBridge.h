#pragma once
// JavaBridge — the seam through which code reaches the Java side of an Android build.
//
// On a phone the engine hosts a Java VM and code calls static methods of named Java classes,
// makes Java objects and calls their methods. This machine has no VM, so the engine layer offers
// one small interface with two implementations besides the real one:
//
//   DesktopJavaBridge    the default: every call raises JavaException, as a call into a missing
//                        class would on a phone. Callers that turn failures into a neutral result
//                        (the launcher's JavaClassManager) therefore follow their failure path.
//   ScriptedJavaBridge   for tests: answers the static methods and object methods it was given,
//                        raises for everything else, and records every call.
//
//     auto bridge = std::make_shared<Platform::ScriptedJavaBridge>();
//     bridge->SetPropertiesValue("QD_CHANNEL_ID", "1001");
//     Platform::JavaBridge::Install(bridge);                   // until Install(nullptr)
//     Platform::JavaValue v = Platform::JavaBridge::Current().CallStatic(
//         Platform::ScriptedJavaBridge::PELICAN_API_CLASS, "getPropertiesValue", {
//         Platform::JavaValue("QD_CHANNEL_ID") });
//
// Values crossing the bridge are JavaValue: none (Java null), bool, int, long, float, double,
// text, or a reference to a Java object or class (JavaObject, owned by the bridge that made it).
// Failures on the Java side arrive as JavaException, carrying the Java stack trace.
//
// What it will not do: arrays other than through java.lang.reflect.Array, fields, callbacks from
// Java into native code. Main thread only, like the engine's own interop layer.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Platform {

// A Java object or class reference. Identity is the reference: two handles to the same object
// are the same shared pointer.
class JavaObject {
public:
    virtual ~JavaObject() = default;
    JavaObject(const JavaObject&) = delete;
    JavaObject& operator=(const JavaObject&) = delete;

    // "java.util.HashMap"; for a class reference the class it names.
    const std::string& ClassName() const { return m_className; }
    // True for a class reference (what FindClass answers), false for an instance.
    bool IsClass() const { return m_isClass; }

protected:
    JavaObject(std::string className, bool isClass)
        : m_className(std::move(className))
        , m_isClass(isClass)
    { }

private:
    std::string m_className;
    bool m_isClass;
};

using JavaObjectPtr = std::shared_ptr<JavaObject>;

// std::monostate is Java null.
using JavaValue
    = std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string, JavaObjectPtr>;

// A readable form for messages: texts as they are, numbers in decimal, "null", an object as its
// class name, a class reference as "class " and the name.
std::string JavaValueText(const JavaValue& value);
// The values joined with ", ".
std::string JavaValuesText(std::span<const JavaValue> values);

// A failure on the Java side (a missing class or method, a raised Java exception).
class JavaException : public std::runtime_error {
public:
    JavaException(std::string message, std::string javaStackTrace)
        : std::runtime_error(message)
        , m_stackTrace(std::move(javaStackTrace))
    { }
    // The Java stack trace, or the native one where no Java code ran.
    const std::string& JavaStackTrace() const { return m_stackTrace; }

private:
    std::string m_stackTrace;
};

class IJavaBridge {
public:
    virtual ~IJavaBridge() = default;

    // A reference to the named class. Raises JavaException when there is no such class.
    virtual JavaObjectPtr FindClass(std::string_view className) = 0;
    // Calls a static method; the answer is none for a void method.
    virtual JavaValue CallStatic(
        std::string_view className, std::string_view method, std::span<const JavaValue> args)
        = 0;
    // Makes an object with the constructor that fits the arguments.
    virtual JavaObjectPtr NewObject(std::string_view className, std::span<const JavaValue> args) = 0;
    // Calls a method of an object (or a static one through a class reference).
    virtual JavaValue CallMethod(
        const JavaObjectPtr& object, std::string_view method, std::span<const JavaValue> args)
        = 0;
    // The engine's current Android activity.
    virtual JavaObjectPtr CurrentActivity() = 0;
};

class JavaBridge {
public:
    JavaBridge() = delete;
    // The bridge in use: the installed one, else the process's DesktopJavaBridge.
    static IJavaBridge& Current();
    // Installs a bridge for every later call; null goes back to the desktop bridge.
    static void Install(std::shared_ptr<IJavaBridge> bridge);
};

// Every call raises JavaException naming the class and method; the trace is the caller's.
class DesktopJavaBridge final : public IJavaBridge {
public:
    JavaObjectPtr FindClass(std::string_view className) override;
    JavaValue CallStatic(
        std::string_view className, std::string_view method, std::span<const JavaValue> args) override;
    JavaObjectPtr NewObject(std::string_view className, std::span<const JavaValue> args) override;
    JavaValue CallMethod(
        const JavaObjectPtr& object, std::string_view method, std::span<const JavaValue> args) override;
    JavaObjectPtr CurrentActivity() override;
};

// A bridge for tests. Static methods answer through the handlers given to OnStatic; methods of
// objects through OnMethod, keyed by the object's class name. Anything unscripted raises
// JavaException("java.lang.NoSuchMethodError: ..."), so the failure paths are as easy to reach
// as the answers. Classes and objects are always made (unless ThrowOnNew names the class); the
// activity is an object of class "android.app.Activity" unless SetActivity gave another.
class ScriptedJavaBridge final : public IJavaBridge {
public:
    // The maker's Java class the launcher asks for its channel and media properties.
    static constexpr const char* PELICAN_API_CLASS = "com.morrow.library.PelicanAPI";

    using StaticHandler = std::function<JavaValue(std::span<const JavaValue> args)>;
    using MethodHandler
        = std::function<JavaValue(const JavaObjectPtr& self, std::span<const JavaValue> args)>;

    struct Call {
        enum class Kind { FindClass, Static, New, Method, Activity };
        Kind kind = Kind::Static;
        std::string className; // of the call, or of the target object for Method
        std::string method; // empty for FindClass, New and Activity
        std::vector<JavaValue> args;
        JavaObjectPtr target; // Method only
    };

    void OnStatic(std::string className, std::string method, StaticHandler handler);
    void OnMethod(std::string className, std::string method, MethodHandler handler);
    // The static method raises a Java exception with this message.
    void ThrowOnStatic(std::string className, std::string method, std::string message);
    // Constructing an object of this class raises.
    void ThrowOnNew(std::string className, std::string message);
    // CurrentActivity answers this object; null makes it raise.
    void SetActivity(JavaObjectPtr activity);
    // Scripts PELICAN_API_CLASS.getPropertiesValue(name): names given here answer their value
    // (none: Java null); any other name raises, as a missing property does on a broken build.
    void SetPropertiesValue(std::string name, std::optional<std::string> value);

    // Every call so far, in order.
    std::vector<Call> Calls() const;
    // Makes an object of a class without recording a call (for handlers and tests).
    JavaObjectPtr MakeObject(std::string className);

    JavaObjectPtr FindClass(std::string_view className) override;
    JavaValue CallStatic(
        std::string_view className, std::string_view method, std::span<const JavaValue> args) override;
    JavaObjectPtr NewObject(std::string_view className, std::span<const JavaValue> args) override;
    JavaValue CallMethod(
        const JavaObjectPtr& object, std::string_view method, std::span<const JavaValue> args) override;
    JavaObjectPtr CurrentActivity() override;

private:
    using Key = std::pair<std::string, std::string>;
    void Record(Call call);

    mutable std::mutex m_mutex; // handlers may run on a test's helper thread; guards the call list
    std::vector<Call> m_calls;
    std::map<Key, StaticHandler, std::less<>> m_static;
    std::map<Key, MethodHandler, std::less<>> m_methods;
    std::map<std::string, std::string, std::less<>> m_throwOnNew;
    std::map<std::string, std::optional<std::string>, std::less<>> m_properties;
    bool m_propertiesScripted = false;
    JavaObjectPtr m_activity;
    bool m_activitySet = false;
};

} // namespace Platform
