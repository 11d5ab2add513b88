/*
 * Checks how a value turns into a FormatArg: which types are accepted, which kind and integer
 * width they get, and who owns the text. Text from an lvalue or a pointer is borrowed and must
 * outlive the argument, while text from a temporary, a ToString() result or a character is kept by
 * the argument and its copies. The static_asserts fail at compile time, the rest when the tests
 * run.
 */
#include "framework/core/FormatArg.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

using Basalt::FormatArg;

namespace {

// A class becomes formattable by having a ToString() member.
struct Named {
    std::string ToString() const { return "named"; }
};
struct NotFormattable { };

} // namespace

// Pointers other than C strings must not slip in as booleans; types without a text are refused.
static_assert(!std::is_constructible_v<FormatArg, int*>);
static_assert(!std::is_constructible_v<FormatArg, const void*>);
static_assert(!std::is_constructible_v<FormatArg, NotFormattable>);
static_assert(std::is_constructible_v<FormatArg, Named>);
static_assert(std::is_constructible_v<FormatArg, std::optional<Named>>);

TEST(FormatArg, KindsOfBuiltInValues)
{
    struct Expect {
        FormatArg arg;
        FormatArg::Kind kind;
        // Compared for the two integer kinds alone; the 0 or 1 in other rows is not checked.
        std::size_t bytes;
    };
    // A null C string counts as None and not as empty text. The integer width is kept because
    // hexadecimal output of negative numbers depends on it.
    const Expect table[] = {
        { FormatArg(), FormatArg::Kind::None, 0 },
        { FormatArg(nullptr), FormatArg::Kind::None, 0 },
        { FormatArg(static_cast<const char*>(nullptr)), FormatArg::Kind::None, 0 },
        { FormatArg(true), FormatArg::Kind::Bool, 0 },
        { FormatArg('a'), FormatArg::Kind::Text, 1 },
        { FormatArg(static_cast<std::int8_t>(-1)), FormatArg::Kind::Signed, 1 },
        { FormatArg(static_cast<std::uint8_t>(1)), FormatArg::Kind::Unsigned, 1 },
        { FormatArg(static_cast<short>(-1)), FormatArg::Kind::Signed, 2 },
        { FormatArg(1), FormatArg::Kind::Signed, 4 },
        { FormatArg(1u), FormatArg::Kind::Unsigned, 4 },
        { FormatArg(std::int64_t { -1 }), FormatArg::Kind::Signed, 8 },
        { FormatArg(1.0f), FormatArg::Kind::Float, 0 },
        { FormatArg(1.0), FormatArg::Kind::Double, 0 },
        { FormatArg(1.0L), FormatArg::Kind::Double, 0 },
    };
    for (std::size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(table[i].arg.GetKind(), table[i].kind) << "row " << i;
        if (table[i].kind == FormatArg::Kind::Signed || table[i].kind == FormatArg::Kind::Unsigned) {
            EXPECT_EQ(table[i].arg.IntegerBytes(), table[i].bytes) << "row " << i;
        }
    }
    EXPECT_EQ(FormatArg(std::int64_t { -1 }).GetSigned(), -1);
    EXPECT_EQ(FormatArg(0.5f).GetFloat(), 0.5f);
}

TEST(FormatArg, BorrowedTextsAreNotCopied)
{
    const std::string text = "a text long enough to live on the heap, not in the small buffer";
    const std::string_view view = text;
    // Equal data pointers prove that nothing was copied. The text is long because a short one
    // could sit inside the string object.
    EXPECT_EQ(FormatArg(text).GetText().data(), text.data());
    EXPECT_EQ(FormatArg(view).GetText().data(), text.data());
    EXPECT_EQ(FormatArg(text.c_str()).GetText().data(), text.data());
}

TEST(FormatArg, OwnedTextsSurviveTheirSourceAndCopies)
{
    // An optional lets the argument outlive the block below and still be destroyed before its copy
    // is read.
    std::optional<FormatArg> kept;
    {
        std::string temporary = "a text long enough to live on the heap, not in the small buffer";
        kept.emplace(std::move(temporary));
    }
    FormatArg copy = *kept;
    kept.reset();
    EXPECT_EQ(copy.GetText(), "a text long enough to live on the heap, not in the small buffer");

    FormatArg named = Named {};
    FormatArg namedCopy = named;
    // Overwriting the source must leave the copy's text intact, so the copy cannot point into it.
    named = FormatArg(1);
    EXPECT_EQ(namedCopy.GetText(), "named");

    FormatArg character = U'\u20AC';
    const FormatArg characterCopy = character;
    character = FormatArg('z');
    EXPECT_EQ(characterCopy.GetText(), "\u20AC");
}
