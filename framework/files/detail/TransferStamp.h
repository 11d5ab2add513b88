#pragma once
// Private to framework/files: the "?t=" value that makes a content address unique, so that no
// cache between the client and the server answers it. It is the binary time stamp of the text
// helpers (UTC ticks of 100 ns since 0001-01-01 with the UTC kind in the top bits), computed here
// because those helpers sit in a library above this one.
#include <chrono>
#include <cstdint>
#include <string>

namespace Basalt::Detail {

inline std::int64_t TransferStamp()
{
    constexpr std::int64_t TICKS_AT_UNIX_EPOCH = 621355968000000000;
    constexpr std::uint64_t KIND_UTC = std::uint64_t(1) << 62;
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(since).count()
        + TICKS_AT_UNIX_EPOCH;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(ticks) | KIND_UTC);
}

inline std::string TransferStampText() { return std::to_string(TransferStamp()); }

} // namespace Basalt::Detail
