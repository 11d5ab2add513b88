// Input layout: byte 0 picks the plural rule (low two bits) and how many caller numbers follow
// (bits 2-3); each caller number takes six bytes (rule index, four bytes of number, flags); the
// rest is the text.
//
// Beyond not crashing, two properties hold for every input: a text without a rule marker comes
// back unchanged, and applying rules only ever removes text (the markers, parentheses and the
// forms not chosen), so the result is never longer than the text.
#include "framework/data/GameStrings.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto rule = static_cast<Basalt::PluralRule>(data[0] & 0x3);
    const std::size_t numberCount = (data[0] >> 2) & 0x3;
    std::size_t at = 1;
    std::vector<Basalt::PluralNumber> numbers;
    for (std::size_t i = 0; i < numberCount && at + 6 <= size; ++i, at += 6) {
        Basalt::PluralNumber number;
        number.m_index = static_cast<int8_t>(data[at]);
        std::memcpy(&number.m_number, data + at + 1, sizeof number.m_number);
        number.m_useForOnlyThisIndex = (data[at + 5] & 1) != 0;
        numbers.push_back(number);
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + std::min(at, size), size - std::min(at, size));

    const std::string result = Basalt::GameStrings::ParseLanguageRules(text, numbers, rule);
    if (text.find("|4") == std::string_view::npos && result != text)
        std::abort();
    if (result.size() > text.size())
        std::abort();
    return 0;
}
