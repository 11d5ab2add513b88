/*
 * Checks three small containers: a queue that can also be indexed and edited in the middle, a
 * callback paired with a user data object, and a map wrapper that passes reads on and throws on
 * writes. Each test builds its own objects, so the tests can run in whatever order. The listener
 * test takes its callbacks from Owner, bound through the delegate type Cb.
 */
#include "framework/app/EventListener.h"
#include "framework/app/QueueList.h"
#include "framework/app/ReadOnlyDictionary.h"

#include <map>

using namespace Basalt;

TEST(QueueList, FirstInFirstOutWithIndexedAccess)
{
    QueueList<std::string> q;
    EXPECT_EQ(q.Enqueue("a"), 0u);
    EXPECT_EQ(q.Enqueue("b"), 1u);
    EXPECT_EQ(q.Enqueue("c"), 2u);
    EXPECT_EQ(q.ToString(), "Count=3");
    std::vector<std::string> seen(q.begin(), q.end());
    EXPECT_EQ(seen, (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ(q.Peek(), "a");
    EXPECT_EQ(q.Dequeue(), "a");
    // Indexes count from the current front: "a" has left, so index 0 is now the old "b".
    q[0] = "B";
    EXPECT_EQ(q.GetItem(0), "B");
    EXPECT_TRUE(q.Contains("c"));
    EXPECT_TRUE(q.Remove("c"));
    EXPECT_FALSE(q.Remove("c"));
    EXPECT_EQ(&q.GetList(), &q.GetList()) << "the list itself, not a copy";
    // The push bypasses Enqueue and still counts: "B" alone was left after "c" went, so the count
    // becomes 2.
    q.GetList().push_back("z");
    EXPECT_EQ(q.Count(), 2u);
}

TEST(QueueList, EmptyAndOutOfRange)
{
    QueueList<int> q;
    EXPECT_EQ(q.begin(), q.end());
    EXPECT_THROW(q.Dequeue(), std::out_of_range);
    EXPECT_THROW(q.Peek(), std::out_of_range);
    EXPECT_THROW(q[0], std::out_of_range);
    q.Enqueue(7);
    EXPECT_EQ(q.RemoveAt(1), 0) << "position == count gives the empty value";
    // The tolerated position one past the end removes nothing; the 7 is still there for the next
    // call.
    EXPECT_EQ(q.Count(), 1u);
    EXPECT_EQ(q.RemoveAt(0), 7);
    EXPECT_EQ(q.Count(), 0u);
}

TEST(QueueList, EnumerationReadsThroughTheIndexerAsItGoes)
{
    QueueList<int> q;
    for (int i = 0; i < 3; ++i)
        q.Enqueue(i);
    std::vector<int> seen;
    for (int v : q) {
        seen.push_back(v);
        if (v == 0)
            q[2] = 42; // changed before it is reached: the walk sees the new value
    }
    EXPECT_EQ(seen, (std::vector<int> { 0, 1, 42 }));
    // Shrinking during a walk fails cleanly instead of reading past the end.
    EXPECT_THROW(
        {
            for (int v : q)
                if (v == 0)
                    q.Clear();
        },
        std::out_of_range);
}

namespace {
using Cb = Platform::Delegate<void(const Platform::UserData&)>;
// Two methods of the same signature, so two delegates on one owner can differ in the method alone.
struct Owner {
    void Handle(const Platform::UserData&) {}
    void Other(const Platform::UserData&) {}
};
} // namespace

TEST(EventListener, EqualityIsSameCallbackAndSameUserDataObject)
{
    auto owner = std::make_shared<Owner>();
    auto data = Platform::UserData::Make(std::string("x"));
    auto sameLooking = Platform::UserData::Make(std::string("x"));
    EventListener<Cb> a(Cb(owner, &Owner::Handle), data);
    EventListener<Cb> b(Cb(owner, &Owner::Handle), data);
    EventListener<Cb> c(Cb(owner, &Owner::Handle), sameLooking);
    EventListener<Cb> d(Cb(owner, &Owner::Other), data);
    EventListener<Cb> none1, none2;
    EXPECT_TRUE(a.Equals(b));
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
    EXPECT_FALSE(a.Equals(c)) << "equal-looking but different user data objects";
    EXPECT_FALSE(a.Equals(d));
    EXPECT_FALSE(none1.Equals(none2)) << "a listener without a callback equals no other listener";
    EXPECT_TRUE(none1.Equals(none1));
    EXPECT_EQ(none1.GetHashCode(), 23u);
}

TEST(ReadOnlyDictionary, ForwardsReadsAndRefusesWrites)
{
    std::map<std::string, int> table { { "a", 1 } };
    ReadOnlyDictionary view(table);
    EXPECT_TRUE(view.IsReadOnly());
    table["b"] = 2;
    EXPECT_TRUE(view.ContainsKey("b")) << "changes show through at once";
    int v = 0;
    EXPECT_TRUE(view.TryGetValue("b", v));
    EXPECT_EQ(v, 2);
    EXPECT_EQ(view.Count(), 2u);
    EXPECT_TRUE(view.Contains({ "a", 1 }));
    EXPECT_FALSE(view.Contains({ "a", 2 }));
    EXPECT_EQ(view.Keys(), (std::vector<std::string> { "a", "b" }));
    std::vector<std::pair<std::string, int>> out(3);
    // Two entries written from index 1 fill slots 1 and 2 of the three. Starting at 2 would need a
    // slot 3, hence the throw below.
    view.CopyTo(out, 1);
    EXPECT_EQ(out[2].first, "b");
    EXPECT_THROW(view.CopyTo(out, 2), std::out_of_range);
    // Caught by hand, because the message is checked along with the type.
    try {
        view.Add("c", 3);
        FAIL();
    } catch (const NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "This dictionary is read-only");
    }
    EXPECT_THROW(view.Remove("a"), NotSupportedException);
    EXPECT_THROW(view.Clear(), NotSupportedException);
    EXPECT_THROW(view.Set("a", 5), NotSupportedException);
    // The refused calls must leave the table behind the view as it was, with "a" and "b".
    EXPECT_EQ(table.size(), 2u);
}
