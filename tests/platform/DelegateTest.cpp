/*
 * Checks how delegates compare, when they stop being valid, and how an event treats its
 * subscribers. The tests bind member functions, free functions and lambdas to a callback taking an
 * int, then observe calls through running totals. Component targets live in the engine fixture, so
 * destroying their object shows a delegate losing its target. A separate test compares UserData
 * handles by identity.
 */
#include "EngineFixture.h"

#include "platform/Delegate.h"

#include <thread>

using namespace Platform;

namespace {

// Sums the arguments passed to FreeA rather than counting its calls, so a test that reads it sets
// it to zero first.
int g_freeCalls = 0;
void FreeA(int v) { g_freeCalls += v; }
void FreeB(int) {}

class Target : public Component {
public:
    void Hit(int v) { total += v; }
    void Other(int) {}
    int total = 0;
};

struct Plain {
    void Hit(int v) { total += v; }
    int total = 0;
};

using Callback = Delegate<void(int)>;

class DelegateTest : public TestSupport::EngineTest {};

} // namespace

TEST_F(DelegateTest, EqualityIsSameTargetAndSameFunction)
{
    auto* a = GameObject::Create("a")->AddComponent<Target>();
    auto* b = GameObject::Create("b")->AddComponent<Target>();
    // One lambda delegate is kept so that its copies can be compared. Another Lambda call, even
    // with an identical body, makes a delegate that is unequal to it.
    auto lambda = Callback::Lambda([](int) {});
    struct Case {
        Callback x, y;
        bool equal;
        const char* what;
    };
    const Case cases[] = {
        { Callback(a, &Target::Hit), Callback(a, &Target::Hit), true, "same member, same target" },
        { Callback(a, &Target::Hit), Callback(b, &Target::Hit), false, "same member, other target" },
        { Callback(a, &Target::Hit), Callback(a, &Target::Other), false, "other member, same target" },
        { Callback(&FreeA), Callback(&FreeA), true, "same free function" },
        { Callback(&FreeA), Callback(&FreeB), false, "other free function" },
        { lambda, lambda, true, "copies of one callable" },
        { lambda, Callback::Lambda([](int) {}), false, "two callables" },
        { Callback(), Callback(), true, "both empty" },
        { Callback(), Callback(&FreeA), false, "empty and set" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.x == c.y, c.equal) << c.what;
}

TEST_F(DelegateTest, ValidityFollowsTheTargetsLife)
{
    auto* go = GameObject::Create("t");
    auto* t = go->AddComponent<Target>();
    Callback member(t, &Target::Hit);
    // The lambda captures a raw pointer, which says nothing about lifetime. Passing t to Bind as
    // well is what ties the delegate's validity to the component.
    auto bound = Callback::Bind(t, [t](int v) { t->Hit(v); });
    Callback free(&FreeA);
    EXPECT_TRUE(member.IsValid());
    EXPECT_TRUE(bound.IsValid());
    member(2);
    bound(3);
    EXPECT_EQ(t->total, 5);

    Callback copy = member;
    // Destroy is deferred, so the validity checks have to come after the frame that carries it
    // out.
    Destroy(go);
    Frame();
    EXPECT_FALSE(member.IsValid());
    EXPECT_FALSE(copy.IsValid());
    EXPECT_FALSE(bound.IsValid());
    EXPECT_TRUE(free.IsValid()) << "a free function has no target to lose";
    EXPECT_TRUE(member == copy) << "identity stays after the target is gone";
    EXPECT_THROW(member(1), std::bad_function_call);
    EXPECT_FALSE(Callback().IsValid());
}

TEST_F(DelegateTest, SharedTargetsAreTrackedWeakly)
{
    auto p = std::make_shared<Plain>();
    Callback cb(p, &Plain::Hit);
    cb(4);
    EXPECT_EQ(p->total, 4);
    EXPECT_TRUE(cb == Callback(p, &Plain::Hit));
    // The test holds the last strong reference. If the delegate kept its own, the target would
    // outlive this reset and IsValid would stay true.
    p.reset();
    EXPECT_FALSE(cb.IsValid());
}

TEST_F(DelegateTest, EventSkipsInvalidSubscribersAndUnsubscribesByEquality)
{
    Event<int> ev;
    auto* t = GameObject::Create("t")->AddComponent<Target>();
    auto* gone = GameObject::Create("gone")->AddComponent<Target>();
    ev += Callback(t, &Target::Hit);
    ev += Callback(gone, &Target::Hit);
    g_freeCalls = 0;
    ev += Callback(&FreeA);
    // The immediate form is used so that the subscriber is already dead at the next Invoke, with
    // no frame in between. The dead entry sits between two live ones, which shows that skipping it
    // does not cut the round short.
    DestroyImmediate(&gone->GetGameObject());
    ev.Invoke(2);
    EXPECT_EQ(t->total, 2);
    EXPECT_EQ(g_freeCalls, 2);
    // A freshly built delegate is enough to unsubscribe, because equality looks at target and
    // function. The second attempt returns false since no match is left.
    EXPECT_TRUE(ev.Unsubscribe(Callback(t, &Target::Hit)));
    EXPECT_FALSE(ev.Unsubscribe(Callback(t, &Target::Hit)));
    ev.Invoke(1);
    EXPECT_EQ(t->total, 2);
    EXPECT_EQ(g_freeCalls, 3);
}

TEST_F(DelegateTest, SubscriptionFromManyThreadsAtOnceLosesNothing)
{
    Event<int> ev;
    std::atomic<int> calls { 0 };
    constexpr int THREADS = 4, PER_THREAD = 200;
    // The outer vector gets its full size before any thread starts. Each thread then appends just
    // to its own inner vector, so no lock is needed here.
    std::vector<std::vector<Callback>> made(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < PER_THREAD; ++i) {
                auto cb = Callback::Lambda([&calls](int) { calls.fetch_add(1); });
                made[t].push_back(cb);
                ev.Subscribe(cb);
                // Interleave removals so the swap races against itself both ways.
                if (i % 2 == 1) {
                    // Odd rounds remove the delegate added one round earlier: i = 1 removes 0, i =
                    // 3 removes 2. Of 200 additions per thread 100 stay, which gives 400 over four
                    // threads.
                    EXPECT_TRUE(ev.Unsubscribe(made[t][i - 1]));
                }
            }
        });
    // The main thread keeps invoking while the list changes under it.
    for (int i = 0; i < 200; ++i)
        ev.Invoke(0);
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(ev.Count(), static_cast<size_t>(THREADS * PER_THREAD / 2));
    // The main thread's earlier invocations have already raised the counter by an unpredictable
    // amount, so it is cleared before the one call that is measured.
    calls = 0;
    ev.Invoke(0);
    EXPECT_EQ(calls.load(), THREADS * PER_THREAD / 2);
}

TEST(UserData, ComparesByIdentityNotValue)
{
    auto a = UserData::Make(std::string("x"));
    auto b = UserData::Make(std::string("x"));
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == a);
    // Two handles made from the same shared pointer are equal, while two Make calls with equal
    // strings are not.
    auto shared = std::make_shared<int>(5);
    EXPECT_TRUE(UserData::Of(shared) == UserData::Of(shared));
    EXPECT_TRUE(UserData() == UserData(nullptr));
    EXPECT_FALSE(UserData() == a);
    ASSERT_NE(a.As<std::string>(), nullptr);
    EXPECT_EQ(*a.As<std::string>(), "x");
    // Asking for a type other than the stored one gives null instead of a conversion or an
    // exception.
    EXPECT_EQ(a.As<int>(), nullptr);
}
