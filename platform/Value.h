#pragma once
// A method argument passed by name (TypeRegistry.h): none, a bool, a whole number, a number, a
// text or an engine object.
#include <cstdint>
#include <string>
#include <variant>

namespace Platform {

class Object;

using Value = std::variant<std::monostate, bool, int64_t, double, std::string, Object*>;

} // namespace Platform
