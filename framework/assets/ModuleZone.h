/*
 * Gives each module a fixed 32-bit number and pairs the enumeration with an EnumInfo
 * specialisation holding its full name and a name-to-value table. The table is constexpr, so names
 * and values can be read at compile time without any registration call.
 */
#pragma once
// ModuleZone — the game's modules, declared for the game's code (the framework does not use it).
#include "framework/core/EnumUtils.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace Basalt {

enum class ModuleZone : int32_t {
    Sim = 0,
    MainLine = 1,
    Story = 2,
    Battle = 3,
    Activity = 4,
    Shop = 5,
    DrawCard = 6,
    NormalOrder = 7,
    SpecialOrder = 8,
    CardInfo = 9,
    Guild = 10,
    MorePlay = 11,
    BossCard = 12,
    Function = 13,
};

} // namespace Basalt

// The rows are written by hand: an enumerator added above needs its own row here, spelled the
// same, or a lookup through VALUES will not find it.
template <> struct Basalt::EnumInfo<Basalt::ModuleZone> {
    static constexpr std::string_view FULL_NAME = "Basalt.ModuleZone";
    static constexpr std::pair<std::string_view, Basalt::ModuleZone> VALUES[] = {
        { "Sim", Basalt::ModuleZone::Sim },
        { "MainLine", Basalt::ModuleZone::MainLine },
        { "Story", Basalt::ModuleZone::Story },
        { "Battle", Basalt::ModuleZone::Battle },
        { "Activity", Basalt::ModuleZone::Activity },
        { "Shop", Basalt::ModuleZone::Shop },
        { "DrawCard", Basalt::ModuleZone::DrawCard },
        { "NormalOrder", Basalt::ModuleZone::NormalOrder },
        { "SpecialOrder", Basalt::ModuleZone::SpecialOrder },
        { "CardInfo", Basalt::ModuleZone::CardInfo },
        { "Guild", Basalt::ModuleZone::Guild },
        { "MorePlay", Basalt::ModuleZone::MorePlay },
        { "BossCard", Basalt::ModuleZone::BossCard },
        { "Function", Basalt::ModuleZone::Function },
    };
};
