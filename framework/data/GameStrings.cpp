/*
 * Keeps the loaded string categories in one process-wide list and turns a tag into finished text.
 * Find searches the tables in load order; Get then runs the text through the plural rules written
 * into it. PlanRules does that work by recording which pieces of the text to keep;
 * ParseLanguageRules copies these into a new string, while ApplyRules shifts them together inside
 * the string it was given. The list has no lock, and pointers from Find last only until their
 * table is unloaded or reset.
 */
#include "framework/data/GameStrings.h"

#include "framework/app/ApplicationMgr.h"
#include "framework/data/Localization.h"
#include "framework/diagnostics/Log.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Basalt {

namespace {

constexpr std::string_view ALREADY_LOADED = "LoadCategory() - {0} is already loaded";
constexpr std::string_view FAILED_TO_LOAD = "LoadCategory() - {0} failed to load";
constexpr std::string_view TAG_CONFLICT = "CheckConflicts() - Tag {0} is used in {1} and {2}. All tags must be unique.";
constexpr std::string_view NEVER_LOADED = "UnloadCategory() - {0} was never loaded";
constexpr std::string_view NO_OPENING
    = "ParseLanguageRuleArgs() - failed to parse '(' for rule at index {0} in string {1}";
constexpr std::string_view NO_CLOSING
    = "ParseLanguageRuleArgs() - failed to parse ')' for rule at index {0} in string {1}";
constexpr std::string_view NO_NUMBER = "ParseLanguageRule4() - failed to parse a number in substring \"{0}\" "
                                       "(indexes {1}-{2}) for rule {3} in string \"{4}\"";
constexpr std::string_view TOO_FEW_ARGUMENTS = "ParseLanguageRule4() - not enough arguments for rule {0} in string \"{1}\"";

constexpr std::string_view RULE_MARKER = "|4";
// Numbers of up to this many digits are read exactly; longer ones keep their last digits below
// a leading 1, which leaves every property a plural rule looks at as it was.
constexpr std::size_t EXACT_DIGITS = 18;
// One less than EXACT_DIGITS, since the leading 1 takes a place: a shortened number has 18 digits
// and stays below 2 * 10^17, well inside int64_t.
constexpr std::size_t KEPT_DIGITS = 17;

// Categories in load order. A handful at most, so a list beats a map.
struct CategoryList {
    // Each table sits behind its own pointer because a web fetch holds the table's address;
    // growing the vector or erasing from it moves the pointers, not the tables.
    std::vector<std::pair<std::string, std::unique_ptr<GameStringTable>>> m_tables;

    GameStringTable* Find(std::string_view cat)
    {
        for (auto& [name, table] : m_tables)
            if (name == cat)
                return table.get();
        return nullptr;
    }
};

CategoryList& Tables()
{
    static CategoryList s_tables;
    return s_tables;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A NUMBER_PATTERN match: where it starts and ends.
struct NumberMatch {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The leftmost longest match of (?:[0-9]+,)*[0-9]+ at or after `from`.
std::optional<NumberMatch> NextNumber(std::string_view text, std::size_t from)
{
    std::size_t i = from;
    while (i < text.size() && !IsDigit(text[i]))
        ++i;
    if (i >= text.size())
        return std::nullopt;
    NumberMatch match { i, i };
    std::size_t j = i;
    for (;;) {
        while (j < text.size() && IsDigit(text[j]))
            ++j;
        // A comma is taken in only when a digit follows, so "1,234, 5" matches "1,234" and leaves
        // the next comma out. Group sizes are not checked: "1,2" is one number.
        if (j + 1 < text.size() && text[j] == ',' && IsDigit(text[j + 1])) {
            ++j;
            continue;
        }
        break;
    }
    match.end = j;
    return match;
}

std::optional<NumberMatch> FirstNumber(std::string_view text)
{
    return NextNumber(text, 0);
}

std::optional<NumberMatch> LastNumber(std::string_view text)
{
    std::optional<NumberMatch> last;
    std::size_t from = 0;
    while (const std::optional<NumberMatch> match = NextNumber(text, from)) {
        last = match;
        from = match->end;
    }
    return last;
}

// The value of a match, commas being group separators.
int64_t ReadNumber(std::string_view match)
{
    std::size_t significant = 0;
    bool leading = true;
    for (const char c : match) {
        if (c == ',' || (leading && c == '0'))
            continue;
        leading = false;
        ++significant;
    }
    int64_t value = 0;
    std::size_t skip = significant > EXACT_DIGITS ? significant - KEPT_DIGITS : 0;
    leading = true;
    for (const char c : match) {
        if (c == ',' || (leading && c == '0'))
            continue;
        leading = false;
        if (skip > 0) {
            --skip;
            continue;
        }
        value = value * 10 + (c - '0');
    }
    // For the twenty digits 12345678901234567890 the first 3 are skipped, the last 17 give
    // 45678901234567890, and adding 10^17 makes 145678901234567890. The added 1 keeps a huge
    // number from looking small when its kept digits are mostly zeros.
    if (significant > EXACT_DIGITS) {
        int64_t lead = 1;
        for (std::size_t k = 0; k < KEPT_DIGITS; ++k)
            lead *= 10;
        value += lead;
    }
    return value;
}

std::string_view TrimBlanks(std::string_view text)
{
    constexpr std::string_view BLANKS = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos)
        return std::string_view();
    const std::size_t last = text.find_last_not_of(BLANKS);
    return text.substr(first, last - first + 1);
}

// Most rules have two or three forms; beyond that the list grows on the heap.
class RuleArguments {
public:
    // With a comma as the delimiter, "1,234 item, items" gives "1,234 item" and "items", since a
    // delimiter between two digits does not split. There is at least one argument, if only an
    // empty one, so PlanRules may read arguments[0] unchecked. The arguments are views into the
    // text.
    void Split(std::string_view inner)
    {
        m_count = 0;
        m_more.clear();
        std::size_t start = 0;
        for (std::size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] != GameStrings::LANGUAGE_RULE_ARG_DELIMITERS)
                continue;
            if (i > 0 && i + 1 < inner.size() && IsDigit(inner[i - 1]) && IsDigit(inner[i + 1]))
                continue; // inside a grouped number
            Add(TrimBlanks(inner.substr(start, i - start)));
            start = i + 1;
        }
        Add(TrimBlanks(inner.substr(start)));
    }
    std::size_t Size() const { return m_count; }
    std::string_view operator[](std::size_t i) const { return i < INLINE ? m_inline[i] : m_more[i - INLINE]; }

private:
    static constexpr std::size_t INLINE = 4;

    void Add(std::string_view argument)
    {
        if (m_count < INLINE)
            m_inline[m_count] = argument;
        else
            m_more.push_back(argument);
        ++m_count;
    }

    std::string_view m_inline[INLINE];
    std::vector<std::string_view> m_more;
    std::size_t m_count = 0;
};

// Rules are counted from 1 but m_index from 0, so index 0 belongs to the first rule. If two
// entries carry the same index, the first one wins.
const PluralNumber* CallerNumberFor(std::span<const PluralNumber> numbers, int ruleCount)
{
    for (const PluralNumber& number : numbers)
        if (static_cast<int64_t>(number.m_index) + 1 == ruleCount)
            return &number;
    return nullptr;
}

// What applying the rules keeps of a text: pieces of it, in order. Planning first and writing
// afterwards lets a text the caller gives up be compacted in place (every piece lies at or
// after where it goes), while warnings still quote the text as it was.
class Plan {
public:
    struct Piece {
        std::size_t begin;
        std::size_t size;
    };

    void Add(std::size_t begin, std::size_t size)
    {
        if (size == 0)
            return;
        if (m_count < INLINE)
            m_inline[m_count] = Piece { begin, size };
        else
            m_more.push_back(Piece { begin, size });
        ++m_count;
        m_total += size;
    }
    std::size_t Count() const { return m_count; }
    std::size_t Total() const { return m_total; }
    const Piece& operator[](std::size_t i) const { return i < INLINE ? m_inline[i] : m_more[i - INLINE]; }

private:
    static constexpr std::size_t INLINE = 8;
    Piece m_inline[INLINE] {};
    std::vector<Piece> m_more;
    std::size_t m_count = 0;
    std::size_t m_total = 0;
};

// Plans the rules of the text; false when no rule was applied (the text stands as it is).
bool PlanRules(std::string_view text, std::span<const PluralNumber> numbers, PluralRule rule, Plan& plan)
{
    std::size_t r = text.find(RULE_MARKER);
    if (r == std::string_view::npos)
        return false;

    // Traced on "5 |4(item,items).": the marker is at 2, '(' at 4 and ')' at 15. The first
    // argument has no number, so 5 is read from the lead-in "5 ". If PluralIndex gives 1, the
    // pieces are (0, 2), (10, 5) and (16, 1), and the text becomes "5 items.".
    bool applied = false;
    // Everything before startIndex is already planned. It advances only when a rule is applied, so
    // a rule that fails stays in the output as written and becomes part of the next rule's
    // lead-in.
    std::size_t startIndex = 0;
    // The current number; a plain pair rather than std::optional, which GCC 12 at -O2 takes
    // for uninitialised in the loop below.
    int64_t current = 0;
    bool hasCurrent = false;
    int ruleCount = 0;
    RuleArguments arguments;
    // After an applied rule the search resumes behind its ')', so a marker inside its forms does
    // not count as a rule; after a failed one it goes on just behind the marker.
    for (; r != std::string_view::npos; r = text.find(RULE_MARKER, std::max(r + RULE_MARKER.size(), startIndex))) {
        // Counted before the checks below, so a malformed rule still uses up a number and the
        // caller's indexes keep pointing at the same markers.
        ++ruleCount;
        const std::size_t open = text.find('(', r + RULE_MARKER.size());
        if (open == std::string_view::npos) {
            Log::GameString().Warning(NO_OPENING, r, text);
            continue;
        }
        const std::size_t close = text.find(')', open + 1);
        if (close == std::string_view::npos) {
            Log::GameString().Warning(NO_CLOSING, r, text);
            continue;
        }
        arguments.Split(text.substr(open + 1, close - open - 1));
        const std::string_view leadIn = text.substr(startIndex, r - startIndex);

        // The number comes from the caller, else from the first form, else from the end of the
        // lead-in, else from an earlier rule. In "3 |4(file,files) |4(was,were)" the second rule
        // finds none of its own and reuses 3.
        const PluralNumber* caller = CallerNumberFor(numbers, ruleCount);
        if (caller != nullptr) {
            current = caller->m_number;
            hasCurrent = true;
        } else {
            std::optional<NumberMatch> found = FirstNumber(arguments[0]);
            std::string_view source = arguments[0];
            if (!found) {
                found = LastNumber(leadIn);
                source = leadIn;
            }
            if (found) {
                current = ReadNumber(source.substr(found->begin, found->end - found->begin));
                hasCurrent = true;
            } else if (!hasCurrent) {
                Log::GameString().Warning(NO_NUMBER, leadIn, startIndex, r - startIndex, ruleCount, text);
                continue;
            }
        }

        const auto index = static_cast<std::size_t>(PluralIndex(rule, current));
        if (index < arguments.Size()) {
            const std::string_view chosen = arguments[index];
            plan.Add(startIndex, leadIn.size());
            plan.Add(static_cast<std::size_t>(chosen.data() - text.data()), chosen.size());
            startIndex = close + 1;
            applied = true;
        } else {
            Log::GameString().Warning(TOO_FEW_ARGUMENTS, ruleCount, text);
        }
        // A number meant for this rule alone must not reach later ones; without this, a following
        // rule that finds no number would reuse it instead of logging a warning.
        if (caller != nullptr && caller->m_useForOnlyThisIndex)
            hasCurrent = false;
    }
    if (applied)
        plan.Add(startIndex, text.size() - startIndex);
    return applied;
}

} // namespace

// ---- Categories -----------------------------------------------------------------------------

bool GameStrings::LoadCategory(std::string_view cat)
{
    CategoryList& tables = Tables();
    if (tables.Find(cat) != nullptr) {
        Log::GameString().Warning(ALREADY_LOADED, cat);
        return false;
    }
    auto table = std::make_unique<GameStringTable>();
    if (!table->Load(cat)) {
        Log::GameString().Error(FAILED_TO_LOAD, cat);
        return false;
    }
    // Runs before the table joins the list, otherwise each tag would conflict with itself. It only
    // warns: the category is still added, and Find returns the text of the category loaded first.
    if (ApplicationMgr::IsInternal()) {
        for (const auto& [tag, text] : table->GetAll())
            for (const auto& [otherCat, other] : tables.m_tables)
                if (other->Get(tag) != nullptr)
                    Log::GameString().Warning(TAG_CONFLICT, tag, cat, otherCat);
    }
    tables.m_tables.emplace_back(std::string(cat), std::move(table));
    return true;
}

bool GameStrings::IsCategoryLoaded(std::string_view cat)
{
    const GameStringTable* table = Tables().Find(cat);
    // Also false for a table in the list without entries, such as one whose web text is yet to
    // arrive; LoadCategory still refuses that category as already loaded.
    return table != nullptr && table->IsLoaded();
}

bool GameStrings::UnloadCategory(std::string_view cat)
{
    auto& list = Tables().m_tables;
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == cat; });
    if (found == list.end()) {
        Log::GameString().Warning(NEVER_LOADED, cat);
        return false;
    }
    list.erase(found);
    return true;
}

void GameStrings::OnReset()
{
    // The list is emptied first because LoadCategory refuses a category that is still in it.
    // Loading asks for the locale anew, so the texts come back in the language that is current
    // now.
    Tables().m_tables.clear();
    LoadCategory(GlobalName);
}

void GameStrings::ResetForTests()
{
    Tables().m_tables.clear();
}

// ---- Texts ----------------------------------------------------------------------------------

const std::string* GameStrings::Find(std::string_view key)
{
    for (const auto& entry : Tables().m_tables)
        if (const std::string* text = entry.second->Get(key))
            return text;
    return nullptr;
}

bool GameStrings::HasKey(std::string_view key)
{
    return Find(key) != nullptr;
}

std::string GameStrings::Get(std::string_view key)
{
    const std::string* text = Find(key);
    return text != nullptr ? ParseLanguageRules(*text) : std::string(key);
}

std::string GameStrings::ParseLanguageRules(std::string_view text)
{
    return ParseLanguageRules(text, std::span<const PluralNumber>());
}

std::string GameStrings::ParseLanguageRules(std::string_view text, std::span<const PluralNumber> numbers)
{
    return ParseLanguageRules(text, numbers, PluralRuleOf(Localization::GetLocale()));
}

std::string GameStrings::ParseLanguageRules(std::string_view text, std::span<const PluralNumber> numbers, PluralRule rule)
{
    Plan plan;
    if (!PlanRules(text, numbers, rule, plan))
        return std::string(text);
    std::string result;
    result.reserve(plan.Total());
    for (std::size_t i = 0; i < plan.Count(); ++i)
        result.append(text.substr(plan[i].begin, plan[i].size));
    return result;
}

std::string GameStrings::ApplyRules(std::string text, std::span<const PluralNumber> numbers)
{
    Plan plan;
    if (!PlanRules(text, numbers, PluralRuleOf(Localization::GetLocale()), plan))
        return text;
    std::size_t written = 0;
    // Pieces are in text order and do not overlap, so written does not pass the begin of the next
    // piece and no unread text is lost. Source and target may overlap, hence memmove. The pieces
    // (0, 2), (10, 5) and (16, 1) go to 0, 2 and 7.
    for (std::size_t i = 0; i < plan.Count(); ++i) {
        if (plan[i].begin != written)
            std::memmove(text.data() + written, text.data() + plan[i].begin, plan[i].size);
        written += plan[i].size;
    }
    text.resize(written);
    return text;
}

std::string GameStrings::GetAssetPath(Locale locale, std::string_view fileName)
{
    return SafeFormat("Strings/{0}/{1}", LocaleName(locale), fileName);
}

} // namespace Basalt
