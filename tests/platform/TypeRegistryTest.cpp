/*
 * Registers two small component types by name and checks what can be done through that
 * registration: finding and creating them, reading and writing fields as JSON, calling methods,
 * and removing a module's types. The fixture registers the base type and then the derived one
 * before each test. A field's set takes a JSON value and a resolver for object references and
 * tells whether the value fitted, while get gives the current value back as JSON.
 */
#include "EngineFixture.h"

#include "platform/TypeRegistry.h"

#include <nlohmann/json.hpp>

#include <limits>

using namespace Platform;

namespace {

enum class Mode { A = 0, B = 7 };

class Base : public Component {
public:
    int baseValue = 1;
    // Shared by all tests and not owning, so a test that sets it must clear it again before its
    // object goes.
    static Base* s_instance;
};
Base* Base::s_instance = nullptr;

class Derived : public Base {
public:
    float speed = 2.5f;
    std::string label = "x";
    Vector3 offset;
    Mode mode = Mode::A;
    Ref<GameObject> target;
    std::vector<std::string> names;
    void Ping() { ++pings; }
    void Add(int v) { pings += v; }
    void Fail() { throw std::runtime_error("inner failure"); }
    int pings = 0;
};

// Turns a reference such as {"ref": 2} into the object stored under 2. Any other shape or an
// unknown number gives null.
struct MapResolver : RefResolver {
    std::map<int, Object*> objects;
    Object* Resolve(const nlohmann::json& ref) const override
    {
        // The order matters: on a const JSON object, operator[] may only be used with a key that
        // is present.
        if (!ref.is_object() || !ref.contains("ref") || !ref["ref"].is_number_integer())
            return nullptr;
        auto it = objects.find(ref["ref"].get<int>());
        return it == objects.end() ? nullptr : it->second;
    }
};

class TypeRegistryTest : public TestSupport::EngineTest {
protected:
    void SetUp() override
    {
        // The getter runs at each request, so it sees an instance that is set after registration.
        TypeRegistry::Register<Base, Component>("Tests.Base")
            .Field("baseValue", &Base::baseValue)
            .StaticProperty("Instance", [] { return std::any(Base::s_instance); });
        TypeRegistry::Register<Derived, Base>("Tests.Derived")
            .Field("speed", &Derived::speed)
            .Field("label", &Derived::label)
            .Field("offset", &Derived::offset)
            .Field("mode", &Derived::mode)
            .Field("target", &Derived::target)
            .Field("names", &Derived::names)
            .Method("Ping", &Derived::Ping)
            .Method("Add", &Derived::Add)
            .Method("Fail", &Derived::Fail);
    }
};

} // namespace

TEST_F(TypeRegistryTest, FindsTypesByNameWithBasesAndFactories)
{
    const TypeInfo* d = TypeRegistry::Find("Tests.Derived");
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->base, nullptr);
    EXPECT_EQ(d->base->name, "Tests.Base");
    EXPECT_TRUE(d->IsA(*TypeRegistry::Find("Tests.Base")));
    EXPECT_EQ(TypeRegistry::Find("Tests.Missing"), nullptr);
    auto* go = GameObject::Create("g");
    Component* c = d->Create(*go);
    ASSERT_NE(dynamic_cast<Derived*>(c), nullptr);
    // The registry looks at the object's real type: the reference is to a Component, yet the
    // Derived entry comes back.
    EXPECT_EQ(TypeRegistry::OfObject(*c), d);
    // Inherited static property.
    Base::s_instance = static_cast<Base*>(c);
    auto* prop = d->FindStaticProperty("Instance");
    ASSERT_NE(prop, nullptr);
    // any_cast needs the exact type stored, Base*, and throws for any other, Derived* included.
    EXPECT_EQ(std::any_cast<Base*>((*prop)()), c);
    EXPECT_EQ(d->FindStaticProperty("Nope"), nullptr);
    Base::s_instance = nullptr;
}

TEST_F(TypeRegistryTest, FieldsReadAndWriteAsJson)
{
    auto* go = GameObject::Create("g");
    auto* other = GameObject::Create("other");
    auto* d = go->AddComponent<Derived>();
    const TypeInfo* t = TypeRegistry::Of<Derived>();
    MapResolver resolver;
    resolver.objects[2] = other;

    struct Case {
        const char* field;
        nlohmann::json value;
        bool fits;
    };
    // The rows share one object, so their order counts: speed ends at 4 because that row comes
    // after the largest float. The doubled braces make a JSON object, {"ref": 2}, where single
    // ones would make an array.
    const Case cases[] = {
        // A float holds up to its largest finite value; beyond that it would be an infinity,
        // which writes back as null.
        { "speed", static_cast<double>(std::numeric_limits<float>::max()), true },
        { "speed", 1e39, false },
        { "speed", -1e300, false },
        { "offset", { 1, 1e39, 3 }, false },
        { "speed", 4.0, true },
        { "speed", "fast", false },
        { "label", "hello", true },
        { "label", 3, false },
        { "offset", { 1, 2, 3 }, true },
        { "offset", { 1, 2 }, false },
        { "mode", 7, true },
        { "baseValue", 9, true },
        { "baseValue", 1e12, false },
        { "baseValue", 5000000000LL, false },
        { "target", { { "ref", 2 } }, true },
        { "target", { { "ref", 3 } }, false },
        { "names", { "a", "b" }, true },
        { "names", { "a", 1 }, false },
    };
    for (const auto& c : cases) {
        const FieldInfo* f = t->FindField(c.field);
        ASSERT_NE(f, nullptr) << c.field;
        // Taken before the write, so that a refused list such as {1, 1e39, 3} is seen to leave no
        // element half written.
        nlohmann::json before;
        f->get(*d, before);
        EXPECT_EQ(f->set(*d, c.value, &resolver), c.fits) << c.field << " = " << c.value.dump();
        nlohmann::json after;
        f->get(*d, after);
        // get is given no resolver and so cannot know the number 2. The target is checked by its
        // pointer after the loop instead.
        if (c.fits && std::string(c.field) != "target") {
            EXPECT_EQ(after, c.value) << c.field;
        }
        if (!c.fits) {
            EXPECT_EQ(after, before) << c.field << " is left unchanged";
        }
    }
    EXPECT_EQ(d->speed, 4.0f);
    EXPECT_EQ(d->mode, Mode::B);
    EXPECT_EQ(d->target.Get(), other);
    EXPECT_EQ(t->AllFields().front()->name, "baseValue") << "base fields first";

    // The shortest text of the largest float is above it, and reads as it; from the midpoint to
    // the next power of two on, a number would round to an infinity.
    const FieldInfo* speed = t->FindField("speed");
    EXPECT_TRUE(speed->set(*d, 3.4028235e38, &resolver));
    EXPECT_EQ(d->speed, std::numeric_limits<float>::max());
    // This lies just below the midpoint between the largest float and 2^128, so it rounds back to
    // the largest float.
    EXPECT_TRUE(speed->set(*d, -0x1.fffffefffffffp+127, &resolver));
    EXPECT_EQ(d->speed, -std::numeric_limits<float>::max());
    // Exactly the midpoint, where a tie would round up to infinity. The write is refused and the
    // earlier value stays.
    EXPECT_FALSE(speed->set(*d, 0x1.ffffffp+127, &resolver));
    EXPECT_EQ(d->speed, -std::numeric_limits<float>::max());
}

TEST_F(TypeRegistryTest, MethodsByNameAndMessages)
{
    auto* go = GameObject::Create("g");
    auto* d = go->AddComponent<Derived>();
    EXPECT_TRUE(TypeRegistry::Invoke(*d, "Ping"));
    // Ping adds 1 and this adds 10. The two refused calls after it add nothing, so the count is
    // 11.
    EXPECT_TRUE(TypeRegistry::Invoke(*d, "Add", { Value(int64_t(10)) }));
    EXPECT_FALSE(TypeRegistry::Invoke(*d, "Add", { Value(std::string("ten")) })) << "argument does not fit";
    EXPECT_FALSE(TypeRegistry::Invoke(*d, "Missing"));
    EXPECT_EQ(d->pings, 11);
    EXPECT_EQ(go->SendMessage("Ping"), 1);
    EXPECT_EQ(d->pings, 12);
    try {
        // Unlike a message, Invoke lets a method's failure reach the caller, wrapped.
        TypeRegistry::Invoke(*d, "Fail");
        FAIL() << "expected a wrapped error";
    } catch (const TargetInvocationException& e) {
        try {
            // The original exception is held as an exception_ptr, so it has to be thrown again
            // before its type and text can be checked.
            std::rethrow_exception(e.inner());
        } catch (const std::runtime_error& inner) {
            EXPECT_STREQ(inner.what(), "inner failure");
        }
    }
}

TEST_F(TypeRegistryTest, UnregisteringAModuleRemovesItsTypes)
{
    // The module name holds for registrations that follow, so it is set back straight after the
    // one type meant for it.
    TypeRegistry::SetRegisteringModule("game");
    TypeRegistry::Register<Derived, Base>("Tests.ModuleType");
    TypeRegistry::SetRegisteringModule("");
    ASSERT_NE(TypeRegistry::Find("Tests.ModuleType"), nullptr);
    // Removes only what was registered under this module, so the fixture's own types stay.
    TypeRegistry::UnregisterModule("game");
    EXPECT_EQ(TypeRegistry::Find("Tests.ModuleType"), nullptr);
    EXPECT_NE(TypeRegistry::Find("Tests.Base"), nullptr);
}
